/*
 * Test doubles for the gaze pipeline's four networks. ScriptedNetwork answers fixed values for
 * each output, zeros until answer() sets them, and RecordingNetwork forwards each run to a real
 * network. Both count every run in a NetworkLog held through shared_ptr, so the test still reads
 * it after the pipeline has taken ownership of the network. The scripted_* factories give each
 * network the tensor names and shapes the pipeline looks up. ScriptedPipeline builds a
 * ProcessOnFrame whose loader picks one of these by the file name's prefix and keeps each
 * network's log. ScratchFolder owns a temporary directory for the life of the object.
 */
#pragma once
// Networks for the gaze pipeline's tests: a scripted one that answers set values and counts its
// runs, and a recording decorator around a real one. Both keep what they were given in a log
// the test holds, since the wrappers own the networks.

#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eye_module/gaze_args.hpp"
#include "eye_module/process_on_frame.hpp"
#include "inference/network.hpp"

namespace vantor::eye::testing {

// Every run of a network: its inputs, copied, in the network's input order.
struct NetworkLog {
    bool keep_inputs = true;  // off where only the runs count (benchmarks)
    int runs = 0;
    // Indexed as inputs[run][input][value]; it grows by one entry per run unless keep_inputs is
    // off.
    std::vector<std::vector<std::vector<float>>> inputs;
};

// Aliases default to none, so a tensor is then found only by its name.
inline inference::TensorInfo tensor(std::string name, std::vector<int> shape,
                                    std::vector<std::string> aliases = {}) {
    return inference::TensorInfo{std::move(name), std::move(shape), std::move(aliases)};
}

class ScriptedNetwork : public inference::Network {
  public:
    ScriptedNetwork(std::vector<inference::TensorInfo> inputs,
                    std::vector<inference::TensorInfo> outputs,
                    std::shared_ptr<NetworkLog> log = std::make_shared<NetworkLog>())
        : Network(std::move(inputs), std::move(outputs)), log_(std::move(log)) {
        // Every output starts as zeros of its declared element count, so a network no test has
        // answered still returns correctly sized outputs.
        for (const inference::TensorInfo& out : this->outputs()) {
            answers_.emplace_back(out.element_count(), 0.0f);
        }
    }

    // The values output `index` gives from now on (as many as it holds).
    void answer(size_t index, std::vector<float> values) {
        // The values are padded with zeros or cut to the output's element count. For example, 7
        // values given to a 1 x 1 x 4 x 7 output fill its first row and leave the other 21 at
        // zero. at() throws for an index with no output.
        values.resize(answers_.at(index).size(), 0.0f);
        answers_.at(index) = std::move(values);
    }
    const std::shared_ptr<NetworkLog>& log() const { return log_; }

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override {
        ++log_->runs;
        if (log_->keep_inputs) {
            std::vector<std::vector<float>> copy;
            for (const auto& in : inputs) copy.emplace_back(in.begin(), in.end());
            log_->inputs.push_back(std::move(copy));
        }
        // The output spans view answers_ directly rather than copying it.
        for (const auto& values : answers_) outputs.emplace_back(values);
    }

  private:
    std::shared_ptr<NetworkLog> log_;
    std::vector<std::vector<float>> answers_;
};

// A real network that logs every run's inputs.
class RecordingNetwork : public inference::Network {
  public:
    // The base is built from the inner network's descriptions so input_index and the shapes match
    // the real graph. Base-first initialisation reads inner before it is moved into inner_.
    RecordingNetwork(std::unique_ptr<inference::Network> inner, std::shared_ptr<NetworkLog> log)
        : Network(inner->inputs(), inner->outputs()),
          inner_(std::move(inner)),
          log_(std::move(log)) {}

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override {
        // Unlike ScriptedNetwork, this ignores keep_inputs and always copies the inputs.
        ++log_->runs;
        std::vector<std::vector<float>> copy;
        for (const auto& in : inputs) copy.emplace_back(in.begin(), in.end());
        log_->inputs.push_back(std::move(copy));
        for (const auto& out : inner_->run(inputs)) outputs.push_back(out);
    }

  private:
    std::unique_ptr<inference::Network> inner_;
    std::shared_ptr<NetworkLog> log_;
};

// A folder of its own, removed with the object.
class ScratchFolder {
  public:
    // The name comes from two random_device draws, so folders made at the same time in parallel
    // tests are unlikely to collide.
    ScratchFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vantor-gaze-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so that only one object ever removes the folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The four networks' descriptions as the model-zoo files give them.
inline std::unique_ptr<ScriptedNetwork> scripted_face_network(int rows = 4) {
    // Each detection is a row of 7 values, and `rows` sets how many rows the single output holds.
    return std::make_unique<ScriptedNetwork>(std::vector{tensor("data", {1, 3, 300, 300})},
                                             std::vector{tensor("detection_out", {1, 1, rows, 7})});
}

// Three 1 x 1 outputs, each also reachable by its angle_*_fc alias.
inline std::unique_ptr<ScriptedNetwork> scripted_head_network() {
    return std::make_unique<ScriptedNetwork>(
        std::vector{tensor("data", {1, 3, 60, 60})},
        std::vector{tensor("fc_y", {1, 1}, {"angle_y_fc"}), tensor("fc_p", {1, 1}, {"angle_p_fc"}),
                    tensor("fc_r", {1, 1}, {"angle_r_fc"})});
}

// By default 70 values, read by the landmark step as 35 (x, y) pairs.
inline std::unique_ptr<ScriptedNetwork> scripted_landmark_network(int values = 70) {
    return std::make_unique<ScriptedNetwork>(std::vector{tensor("data", {1, 3, 60, 60})},
                                             std::vector{tensor("align_fc3", {1, values})});
}

// Three inputs in this order: the left eye, the right eye, then the three head angles.
inline std::unique_ptr<ScriptedNetwork> scripted_gaze_network() {
    return std::make_unique<ScriptedNetwork>(
        std::vector{tensor("left_eye_image", {1, 3, 60, 60}),
                    tensor("right_eye_image", {1, 3, 60, 60}), tensor("head_pose_angles", {1, 3})},
        std::vector{tensor("gaze_vector", {1, 3})});
}

// ProcessOnFrame on scripted networks: a loader hands them out by file.
struct ScriptedPipeline {
    // Each log stays null until the loader has handed out that network.
    std::shared_ptr<NetworkLog> face_log, head_log, landmark_log, gaze_log;
    // This points at the face network, which the pipeline owns; it is valid only while `process`
    // lives.
    ScriptedNetwork* face = nullptr;
    std::vector<std::string> loaded;
    std::vector<int> threads_given;
    std::ostringstream log;
    std::unique_ptr<ProcessOnFrame> process;

    ScriptedPipeline() {
        ProcessOnFrameOptions options;
        options.threads = 2;
        options.log = &log;
        options.loader =
            [this](const std::filesystem::path& path,
                   const inference::NetworkOptions& o) -> std::unique_ptr<inference::Network> {
            // Records the thread count the pipeline passes with each load, one entry per network.
            threads_given.push_back(o.threads);
            const std::string name = path.filename().string();
            loaded.push_back(name);
            // "facial" does not start with "face", so the landmark file falls through to its own
            // check. Any name matching none of the prefixes gets the gaze network.
            if (name.starts_with("face")) {
                auto net = scripted_face_network(3);
                face = net.get();
                face_log = net->log();
                return net;
            }
            if (name.starts_with("head")) {
                auto net = scripted_head_network();
                head_log = net->log();
                return net;
            }
            if (name.starts_with("facial")) {
                auto net = scripted_landmark_network();
                landmark_log = net->log();
                return net;
            }
            auto net = scripted_gaze_network();
            gaze_log = net->log();
            return net;
        };
        process = std::make_unique<ProcessOnFrame>(GazeArgs(), std::move(options));
    }
};

}  // namespace vantor::eye::testing
