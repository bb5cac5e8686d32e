#pragma once
// The four gaze networks in a data folder, laid out as the eye module reads them: the model-zoo
// face, head-pose and gaze files linked in at the FP32 places (the head-pose and gaze fixtures
// are FP16 files), and the landmark graph, which has no published weights here, with weights
// written so that it answers exactly the 70 values a test or benchmark chooses (its last
// convolution's weights are zeros, so its bias is the output).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "eye_module/gaze_args.hpp"
#include "support/fixture_files.hpp"
#include "support/ir_synthetic_weights.hpp"

namespace vantor::testing {

inline const char* const kEyeFaceNet = "face-detection-retail-0004";
inline const char* const kEyeHeadNet = "head-pose-estimation-adas-0001";
inline const char* const kEyeLandmarkNet = "facial-landmarks-35-adas-0002";
inline const char* const kEyeGazeNet = "gaze-estimation-adas-0002";

class GazeModelFolder {
  public:
    // The model-zoo files the folder links or reads: each network's .xml and .bin, but only the
    // landmark graph's .xml (its weights are written here).
    static std::vector<std::filesystem::path> sources() {
        std::vector<std::filesystem::path> files;
        for (const auto& [net, precision] : linked()) {
            files.push_back(omz_network(net, precision));
            files.push_back(omz_network(net, precision).replace_extension(".bin"));
        }
        files.push_back(landmark_graph());
        return files;
    }

    // The first model-zoo file that is absent, as a skip reason; nothing when all are there.
    static std::optional<std::string> missing() {
        for (const auto& file : sources()) {
            if (auto why = missing_fixture(file)) return why;
        }
        return std::nullopt;
    }

    // Lays the networks out below `data_folder`. An ml_models there that is a link (to the
    // checkout's models) becomes a folder of its own first, its entries but "eye" linked.
    GazeModelFolder(const std::filesystem::path& data_folder, const std::vector<float>& landmarks)
        : data_folder_(data_folder) {
        namespace fs = std::filesystem;
        const fs::path models = data_folder / "ml_models";
        if (fs::is_symlink(models)) {
            const fs::path real = fs::read_symlink(models);
            fs::remove(models);
            fs::create_directories(models);
            for (const auto& entry : fs::directory_iterator(real)) {
                if (entry.path().filename() == "eye") continue;
                fs::create_symlink(entry.path(), models / entry.path().filename());
            }
        }
        for (const auto& [net, precision] : linked()) {
            const fs::path xml = omz_network(net, precision);
            const fs::path target = eye::GazeArgs::model_path(data_folder, net);
            fs::create_directories(target.parent_path());
            fs::create_symlink(xml, target);
            fs::create_symlink(fs::path(xml).replace_extension(".bin"),
                               fs::path(target).replace_extension(".bin"));
        }
        const fs::path graph = landmark_graph();
        const fs::path target = eye::GazeArgs::model_path(data_folder, kEyeLandmarkNet);
        fs::create_directories(target.parent_path());
        fs::create_symlink(graph, target);
        weights_file_ = fs::path(target).replace_extension(".bin");
        weights_ = ir_synthetic_weights(graph);
        const auto [fc_offset, fc_size] = ir_const_range(graph, "254");
        std::fill(weights_.begin() + static_cast<std::ptrdiff_t>(fc_offset),
                  weights_.begin() + static_cast<std::ptrdiff_t>(fc_offset + fc_size), 0);
        bias_ = ir_const_range(graph, "align_fc3_new/Dims4633");
        if (bias_.second != 70 * sizeof(float)) throw std::runtime_error("unexpected bias size");
        set_landmarks(landmarks);
    }

    const std::filesystem::path& data_folder() const { return data_folder_; }

    // The landmark network will output exactly these 70 values (read when it is loaded).
    void set_landmarks(const std::vector<float>& values) {
        if (values.size() * sizeof(float) != bias_.second) {
            throw std::runtime_error("the landmark graph answers 70 values");
        }
        std::memcpy(weights_.data() + bias_.first, values.data(), bias_.second);
        std::ofstream out(weights_file_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(weights_.data()),
                  static_cast<std::streamsize>(weights_.size()));
        if (!out) throw std::runtime_error("cannot write " + weights_file_.string());
    }

  private:
    // The networks linked with their own weights, and the precision of their fixture.
    static std::vector<std::pair<std::string, std::string>> linked() {
        return {{kEyeFaceNet, "FP32"}, {kEyeHeadNet, "FP16"}, {kEyeGazeNet, "FP16"}};
    }
    static std::filesystem::path landmark_graph() { return omz_network(kEyeLandmarkNet, "FP32"); }

    std::filesystem::path data_folder_;
    std::filesystem::path weights_file_;
    std::vector<uint8_t> weights_;
    std::pair<std::size_t, std::size_t> bias_;
};

}  // namespace vantor::testing
