/*
 * Runs a Graph on plain vectors, one float vector per tensor, filled afresh for each run. Each
 * intermediate is freed right after the last operator that reads it. The outputs are handed back
 * as views into those vectors or into the graph's constant data.
 */
#include "inference/reference_executor.hpp"

#include <algorithm>

#include "inference/executors.hpp"
#include "inference/reference_ops.hpp"

namespace vantor::inference {

std::unique_ptr<Network> make_reference_executor(Graph graph) {
    return std::make_unique<ReferenceExecutor>(std::move(graph));
}

ReferenceExecutor::ReferenceExecutor(Graph graph)
    : Network(tensor_infos(graph, graph.inputs), tensor_infos(graph, graph.outputs)),
      graph_(std::move(graph)) {
    // ops.size() lies past every operator index, so graph outputs are never freed during a run.
    const size_t keep = graph_.ops.size();  // graph outputs live to the end
    last_use_.assign(graph_.tensors.size(), 0);
    for (size_t i = 0; i < graph_.ops.size(); ++i) {
        for (int in : graph_.ops[i].inputs) {
            // A negative index marks an absent optional input.
            if (in >= 0) last_use_[in] = i;
        }
    }
    for (int o : graph_.outputs) last_use_[o] = keep;
    values_.resize(graph_.tensors.size());
}

void ReferenceExecutor::execute(std::span<const std::span<const float>> inputs,
                                std::vector<std::span<const float>>& outputs) {
    // Clears everything left from the previous run, including the outputs it returned.
    for (auto& v : values_) v = {};
    for (size_t i = 0; i < inputs.size(); ++i) {
        values_[graph_.inputs[i]].assign(inputs[i].begin(), inputs[i].end());
    }
    auto data = [&](int t) -> const float* {
        const GraphTensor& tensor = graph_.tensors[t];
        // Constants are read in place from the graph and never copied into values_.
        return tensor.is_constant ? tensor.f32.data() : values_[t].data();
    };
    std::vector<const float*> args;
    for (size_t i = 0; i < graph_.ops.size(); ++i) {
        const GraphOp& op = graph_.ops[i];
        args.clear();
        for (int in : op.inputs) args.push_back(in >= 0 ? data(in) : nullptr);
        const int out = op.outputs[0];
        // The output is sized to its shape and zero-filled before the kernel writes it.
        values_[out].assign(element_count(graph_.tensors[out].shape), 0.0f);
        run_reference_op(graph_, op, args, values_[out].data());
        for (int in : op.inputs) {
            // Constants are never freed; their data lives in the graph.
            if (in >= 0 && last_use_[in] == i && !graph_.tensors[in].is_constant) values_[in] = {};
        }
    }
    for (int o : graph_.outputs) {
        const GraphTensor& t = graph_.tensors[o];
        // These views stay valid until the next execute clears values_.
        outputs.emplace_back(data(o), element_count(t.shape));
    }
}

}  // namespace vantor::inference
