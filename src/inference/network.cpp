/*
 * Loads a model into an executor and does the checks shared by every Network. Both load paths
 * validate the thread options first, read the file into a Graph and prepare it. They then wrap the
 * graph in the reference or the XNNPACK executor. run checks input counts and sizes before calling
 * the backend's execute, and hands back the views execute filled; the next run replaces them.
 */
#include "inference/network.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"
#include "inference/ir_conversion.hpp"
#include "inference/ir_reader.hpp"
#include "inference/tflite_reader.hpp"

namespace vantor::inference {

size_t TensorInfo::element_count() const { return inference::element_count(shape); }

// Copies the name, shape and aliases of the listed graph tensors, in the order of `indices`.
std::vector<TensorInfo> tensor_infos(const Graph& graph, const std::vector<int>& indices) {
    std::vector<TensorInfo> out;
    for (int i : indices) {
        out.push_back({graph.tensors[i].name, graph.tensors[i].shape, graph.tensors[i].aliases});
    }
    return out;
}

// threads 4 allows fewer_threads of 1, 2 or 3. threads 1 allows none.
void check_thread_counts(int threads, const std::vector<int>& fewer_threads) {
    if (threads < 1) throw ValueError("threads must be at least 1, not " + std::to_string(threads));
    for (int fewer : fewer_threads) {
        if (fewer < 1 || fewer >= threads) {
            throw ValueError("fewer_threads must be between 1 and " + std::to_string(threads - 1) +
                             ", not " + std::to_string(fewer));
        }
    }
}

namespace {

void check_options(const NetworkOptions& options) {
    check_thread_counts(options.threads, options.fewer_threads);
}

std::unique_ptr<Network> make_executor(Graph graph, const NetworkOptions& options,
                                       const std::string& origin) {
    // Preparation runs before the backend is chosen, so either executor gets the same prepared
    // graph.
    prepare_graph(graph, origin);
    if (options.backend == Backend::reference) return make_reference_executor(std::move(graph));
    return make_xnnpack_executor(std::move(graph), options.threads, origin, options.fewer_threads);
}

bool answers_to(const TensorInfo& info, std::string_view name) {
    if (info.name == name) return true;
    return std::find(info.aliases.begin(), info.aliases.end(), name) != info.aliases.end();
}

}  // namespace

std::unique_ptr<Network> Network::load(const std::filesystem::path& path,
                                       const NetworkOptions& options) {
    check_options(options);
    const std::string extension = path.extension().string();
    // The extension match is exact and case-sensitive, so ".XML" falls through to the error below.
    if (extension == ".xml") return load_ir(path, options);
    if (extension != ".tflite") {
        throw ValueError("Cannot load model " + path.string() + ": the extension \"" + extension +
                         "\" is neither .tflite nor .xml");
    }
    // Only IR conversion applies shape overrides, so a TensorFlow Lite load refuses a non-empty
    // map rather than ignoring it.
    if (!options.input_shapes.empty()) {
        throw ValueError("Cannot load model " + path.string() +
                         ": TensorFlow Lite models take no input shapes at load");
    }
    return make_executor(read_tflite_file(path), options, path.string());
}

std::unique_ptr<Network> Network::load_ir(const std::filesystem::path& path,
                                          const NetworkOptions& options) {
    check_options(options);
    // convert_ir applies the input shape overrides while turning the IR into a Graph.
    return make_executor(convert_ir(read_ir_file(path), options.input_shapes), options,
                         path.string());
}

Network::Network(std::vector<TensorInfo> inputs, std::vector<TensorInfo> outputs)
    : inputs_(std::move(inputs)), outputs_(std::move(outputs)) {
    // Capacity for one view per output, the number execute fills on each run.
    results_.reserve(outputs_.size());
}

// The first match wins, by name or by alias, so a name shared by two inputs finds the lower index.
size_t Network::input_index(std::string_view name) const {
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (answers_to(inputs_[i], name)) return i;
    }
    throw KeyError(std::vector<std::string>{"The model has no input named ", std::string(name)});
}

size_t Network::output_index(std::string_view name) const {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (answers_to(outputs_[i], name)) return i;
    }
    throw KeyError(std::vector<std::string>{"The model has no output named ", std::string(name)});
}

// This version accepts any count of at least 1 and changes nothing.
void Network::set_threads(int threads) { check_thread_counts(threads, {}); }

const std::vector<std::span<const float>>& Network::run(
    std::span<const std::span<const float>> inputs) {
    if (inputs.size() != inputs_.size()) {
        throw ValueError("The model takes " + std::to_string(inputs_.size()) + " inputs, not " +
                         std::to_string(inputs.size()));
    }
    // Sizes are checked before execute, so executors may assume each input holds exactly its
    // element count.
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].size() != inputs_[i].element_count()) {
            throw ValueError("Input " + inputs_[i].name + " needs " +
                             std::to_string(inputs_[i].element_count()) + " values, not " +
                             std::to_string(inputs[i].size()));
        }
    }
    // Cleared first because execute appends one view per output.
    results_.clear();
    execute(inputs, results_);
    return results_;
}

}  // namespace vantor::inference
