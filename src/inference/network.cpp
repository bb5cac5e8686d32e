#include "inference/network.hpp"

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"
#include "inference/tflite_reader.hpp"

namespace vantor::inference {

size_t TensorInfo::element_count() const { return inference::element_count(shape); }

std::vector<TensorInfo> tensor_infos(const Graph& graph, const std::vector<int>& indices) {
    std::vector<TensorInfo> out;
    for (int i : indices) out.push_back({graph.tensors[i].name, graph.tensors[i].shape});
    return out;
}

std::unique_ptr<Network> Network::load(const std::filesystem::path& path,
                                       const NetworkOptions& options) {
    if (options.threads < 1) {
        throw ValueError("threads must be at least 1, not " + std::to_string(options.threads));
    }
    Graph graph = read_tflite_file(path);
    prepare_graph(graph, path.string());
    if (options.backend == Backend::reference) return make_reference_executor(std::move(graph));
    return make_xnnpack_executor(std::move(graph), options.threads, path.string());
}

Network::Network(std::vector<TensorInfo> inputs, std::vector<TensorInfo> outputs)
    : inputs_(std::move(inputs)), outputs_(std::move(outputs)) {
    results_.reserve(outputs_.size());
}

size_t Network::input_index(std::string_view name) const {
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (inputs_[i].name == name) return i;
    }
    throw KeyError(std::vector<std::string>{"The model has no input named ", std::string(name)});
}

size_t Network::output_index(std::string_view name) const {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (outputs_[i].name == name) return i;
    }
    throw KeyError(std::vector<std::string>{"The model has no output named ", std::string(name)});
}

const std::vector<std::span<const float>>& Network::run(
    std::span<const std::span<const float>> inputs) {
    if (inputs.size() != inputs_.size()) {
        throw ValueError("The model takes " + std::to_string(inputs_.size()) + " inputs, not " +
                         std::to_string(inputs.size()));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].size() != inputs_[i].element_count()) {
            throw ValueError("Input " + inputs_[i].name + " needs " +
                             std::to_string(inputs_[i].element_count()) + " values, not " +
                             std::to_string(inputs[i].size()));
        }
    }
    results_.clear();
    execute(inputs, results_);
    return results_;
}

}  // namespace vantor::inference
