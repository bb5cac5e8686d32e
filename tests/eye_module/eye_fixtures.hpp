#pragma once
// The eye module's networks for tests, in a temporary data folder laid out as the module reads
// it: the model-zoo face, head-pose and gaze files linked in at the FP32 places, the landmark
// graph with weights written here so that it answers exactly the 70 values a test chooses (its
// last convolution's weights are zeros, so its bias is the output), and optionally the 3-D pose
// graph with all-zero weights (it then finds nobody). Without the model-zoo files a test skips.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Relative includes: the benchmarks use this header too, without the tests' include folder.
#include "../support/ir_synthetic_weights.hpp"
#include "../support/temp_data.hpp"
#include "support/source_dir.hpp"

namespace vantor::testing {

// shared/ref/omz beside the checkout (a worktree sits one folder deeper), or $VANTOR_OMZ_DIR.
inline std::filesystem::path eye_omz_dir() {
    if (const char* dir = std::getenv("VANTOR_OMZ_DIR")) return dir;
    const std::filesystem::path source(VANTOR_SOURCE_DIR);
    for (const auto& candidate : {source / ".." / "shared" / "ref" / "omz",
                                  source / ".." / ".." / "shared" / "ref" / "omz"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return source / ".." / "shared" / "ref" / "omz";
}

inline bool eye_fixtures_required() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

inline const char* const kEyeFaceNet = "face-detection-retail-0004";
inline const char* const kEyeHeadNet = "head-pose-estimation-adas-0001";
inline const char* const kEyeLandmarkNet = "facial-landmarks-35-adas-0002";
inline const char* const kEyeGazeNet = "gaze-estimation-adas-0002";

// The five face points (fractions of the face box) the landmark graph answers by default:
// the corners of one eye, of the other, and the lip corners; the other 30 points sit mid-box.
inline std::vector<float> eye_landmark_values(std::vector<float> first_ten = {
                                                  0.22f, 0.36f, 0.42f, 0.36f, 0.58f, 0.36f, 0.78f,
                                                  0.36f, 0.36f, 0.78f}) {
    std::vector<float> values(70, 0.5f);
    std::copy(first_ten.begin(), first_ten.end(), values.begin());
    return values;
}

// The byte range of a named Const of an IR graph.
inline std::pair<std::size_t, std::size_t> ir_const_range(const std::filesystem::path& xml_path,
                                                          const std::string& name) {
    std::ifstream in(xml_path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string xml = buffer.str();
    xml.erase(0, xml.find('<'));
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str())) throw std::runtime_error("not XML: " + xml_path.string());
    for (pugi::xml_node layer : doc.child("net").child("layers").children("layer")) {
        if (std::string(layer.attribute("type").as_string()) == "Const" &&
            name == layer.attribute("name").as_string()) {
            const pugi::xml_node data = layer.child("data");
            return {data.attribute("offset").as_ullong(), data.attribute("size").as_ullong()};
        }
    }
    throw std::runtime_error("no Const " + name + " in " + xml_path.string());
}

// The weights of the landmark graph whose output is `values` (70 of them).
inline std::vector<uint8_t> landmark_weights_answering(const std::filesystem::path& xml_path,
                                                       const std::vector<float>& values) {
    std::vector<uint8_t> bytes = ir_synthetic_weights(xml_path);
    const auto [w_offset, w_size] = ir_const_range(xml_path, "254");
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(w_offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(w_offset + w_size), 0);
    const auto [b_offset, b_size] = ir_const_range(xml_path, "align_fc3_new/Dims4633");
    if (b_size != values.size() * sizeof(float)) throw std::runtime_error("bias size differs");
    std::memcpy(bytes.data() + b_offset, values.data(), b_size);
    return bytes;
}

class EyeModelFolder {
  public:
    // Whether the model-zoo files this folder needs are at hand; why not, for the skip.
    static bool available(std::string* why_not = nullptr) {
        for (const auto& p : sources()) {
            if (!std::filesystem::exists(p)) {
                if (why_not) *why_not = p.string() + " missing (the model-zoo IR fixtures)";
                return false;
            }
        }
        return true;
    }

    // Makes the data folder's ml_models a folder of its own (the other models linked), then
    // lays out the four gaze networks, and the 3-D pose graph when `with_pose_graph`.
    explicit EyeModelFolder(const TempDataDir& data,
                            const std::vector<float>& landmarks = eye_landmark_values(),
                            bool with_pose_graph = false) {
        namespace fs = std::filesystem;
        const fs::path models = data.path() / "ml_models";
        const fs::path real = fs::read_symlink(models);
        fs::remove(models);
        fs::create_directories(models);
        for (const auto& entry : fs::directory_iterator(real)) {
            if (entry.path().filename() == "eye") continue;
            fs::create_symlink(entry.path(), models / entry.path().filename());
        }
        const auto place = [&](const char* net, const fs::path& xml, const fs::path& bin) {
            const fs::path dir = models / "eye" / "intel" / net / "FP32";
            fs::create_directories(dir);
            fs::create_symlink(xml, dir / (std::string(net) + ".xml"));
            if (!bin.empty()) fs::create_symlink(bin, dir / (std::string(net) + ".bin"));
            return dir;
        };
        const auto src = sources();
        place(kEyeFaceNet, src[0], src[1]);
        place(kEyeHeadNet, src[2], src[3]);
        place(kEyeGazeNet, src[4], src[5]);
        const fs::path lm = place(kEyeLandmarkNet, src[6], {});
        const auto bytes = landmark_weights_answering(src[6], landmarks);
        std::ofstream(lm / (std::string(kEyeLandmarkNet) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (with_pose_graph) {
            const fs::path dir = models / "eye" / "public" / "human-pose-estimation-3d-0001";
            fs::create_directories(dir);
            const fs::path graph =
                eye_omz_dir() / "human-pose-estimation-3d-0001" / "human-pose-estimation-3d.xml";
            fs::create_symlink(graph, dir / "human-pose-estimation-3d.xml");
            std::vector<uint8_t> zeros = ir_synthetic_weights(graph);
            std::fill(zeros.begin(), zeros.end(), 0);
            std::ofstream(dir / "human-pose-estimation-3d.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(zeros.data()),
                       static_cast<std::streamsize>(zeros.size()));
        }
    }

  private:
    static std::vector<std::filesystem::path> sources() {
        const auto omz_model = [](const std::string& relative) { return eye_omz_dir() / relative; };
        const auto file = [&](const char* net, const char* precision, const char* ext) {
            return omz_model(std::string(net) + "/" + precision + "/" + net + ext);
        };
        return {file(kEyeFaceNet, "FP32", ".xml"),
                file(kEyeFaceNet, "FP32", ".bin"),
                file(kEyeHeadNet, "FP16", ".xml"),
                file(kEyeHeadNet, "FP16", ".bin"),
                file(kEyeGazeNet, "FP16", ".xml"),
                file(kEyeGazeNet, "FP16", ".bin"),
                file(kEyeLandmarkNet, "FP32", ".xml"),
                omz_model("human-pose-estimation-3d-0001/"
                          "human-pose-estimation-3d.xml")};
    }
};

}  // namespace vantor::testing

// Skips the current test when the model-zoo files are absent (fails instead under CI=true).
#define VANTOR_REQUIRE_EYE_MODELS()                                                       \
    do {                                                                                  \
        std::string eye_models_why_not;                                                   \
        if (!::vantor::testing::EyeModelFolder::available(&eye_models_why_not)) {         \
            if (::vantor::testing::eye_fixtures_required()) FAIL() << eye_models_why_not; \
            GTEST_SKIP() << eye_models_why_not;                                           \
        }                                                                                 \
    } while (false)
