#pragma once
// What the model-file fuzz targets share once their input has become a graph: the graph is
// prepared, and a small one is also built and run on both executors, so hostile shapes and
// attributes reach the kernels too. The system's own errors are the expected outcome; anything
// else (a crash, a sanitizer report, a foreign exception) is a finding.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"

namespace vantor::fuzz {

// The name the readers give the input in their messages.
inline constexpr const char* kInputName = "fuzz input";

inline bool small_enough(const inference::Graph& g) {
    std::size_t total = 0;
    for (const inference::GraphTensor& t : g.tensors) total += inference::element_count(t.shape);
    return g.ops.size() <= 64 && total <= 1u << 16;
}

inline void run_once(inference::Network& net) {
    std::vector<std::vector<float>> values;
    std::vector<std::span<const float>> views;
    for (const inference::TensorInfo& info : net.inputs()) {
        values.emplace_back(info.element_count(), 0.5f);
    }
    for (const auto& v : values) views.emplace_back(v);
    net.run(views);
}

// `read()` turns the fuzz input into a graph. Always 0, as libFuzzer wants.
template <typename Read>
int prepare_and_run(Read read) {
    try {
        inference::Graph graph = read();
        inference::prepare_graph(graph, kInputName);
        if (!small_enough(graph)) return 0;
        auto reference = inference::make_reference_executor(graph);
        run_once(*reference);
        auto fast = inference::make_xnnpack_executor(std::move(graph), 1, kInputName);
        run_once(*fast);
    } catch (const Error&) {
    }
    return 0;
}

}  // namespace vantor::fuzz
