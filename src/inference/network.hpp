#pragma once
// A loaded neural network: named float32 inputs and outputs with fixed shapes, run on demand.
// This is the only face of the inference runtime the tracking modules see; the file format and
// the execution backend stay behind it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::inference {

struct TensorInfo {
    std::string name;
    std::vector<int> shape;
    std::vector<std::string> aliases =
        {};  // further names it answers to (an IR port's other names)
    size_t element_count() const;
};

enum class Backend {
    xnnpack,    // the fast executor
    reference,  // plain loops, for checking results
};

struct NetworkOptions {
    Backend backend = Backend::xnnpack;
    int threads = 1;  // threads the fast executor computes on, the calling thread included
    // Fewer threads the network can be switched to between runs (Network::set_threads), on the
    // same weights and buffers: for a module that runs it now alone, now beside another network.
    // Each between 1 and `threads` - 1.
    std::vector<int> fewer_threads = {};
    // Input name -> NCHW shape replacing the one stored in the file. Honoured by IR networks
    // whose every layer can carry the new shape (ValueError naming the layer otherwise); a
    // TensorFlow Lite model refuses any override.
    std::map<std::string, std::vector<int>, std::less<>> input_shapes = {};
};

class Network;

// Where networks come from: a model file and options in, a loaded network out. Modules take one
// in their options; tests and benchmarks put counting, recording or scripted networks there.
using NetworkLoader =
    std::function<std::unique_ptr<Network>(const std::filesystem::path&, const NetworkOptions&)>;

class Network {
  public:
    // Reads, checks and prepares a model, picking the format by extension: ".tflite" is a
    // TensorFlow Lite model, ".xml" an OpenVINO IR network (load_ir). FileNotFoundError when a
    // file is missing; ValueError naming the file when it is damaged, of another extension or
    // needs something unsupported.
    static std::unique_ptr<Network> load(const std::filesystem::path& path,
                                         const NetworkOptions& options = {});

    // Reads an OpenVINO IR network (version 10 or 11) whatever the file's name; its weights are
    // the same path with the last extension replaced by ".bin". Inputs and outputs keep the
    // IR's NCHW shapes and element order; a port's every comma-separated name (else the layer
    // name) finds it through input_index/output_index.
    static std::unique_ptr<Network> load_ir(const std::filesystem::path& path,
                                            const NetworkOptions& options = {});

    virtual ~Network() = default;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    const std::vector<TensorInfo>& inputs() const { return inputs_; }
    const std::vector<TensorInfo>& outputs() const { return outputs_; }
    // KeyError when the model has no tensor of that name.
    size_t input_index(std::string_view name) const;
    size_t output_index(std::string_view name) const;

    // Runs the model once: one input per model input, in order, each holding exactly its
    // element count (ValueError otherwise). Returns the outputs in order; the views stay valid
    // until the next run. Not reentrant: one thread at a time per Network.
    const std::vector<std::span<const float>>& run(std::span<const std::span<const float>> inputs);

    // The threads the next runs compute on: NetworkOptions::threads, or one of its
    // fewer_threads (ValueError otherwise). The outputs are the same on any of them. A network
    // without threads of its own (the reference executor, test doubles) takes any count above 0.
    virtual void set_threads(int threads);

  protected:
    Network(std::vector<TensorInfo> inputs, std::vector<TensorInfo> outputs);
    // Called with checked inputs; fills one view per output.
    virtual void execute(std::span<const std::span<const float>> inputs,
                         std::vector<std::span<const float>>& outputs) = 0;

  private:
    std::vector<TensorInfo> inputs_;
    std::vector<TensorInfo> outputs_;
    std::vector<std::span<const float>> results_;
};

}  // namespace vantor::inference
