// Feeds arbitrary bytes to the model reader and graph preparation; small graphs that pass are
// also built and run on both executors, so hostile shapes reach the kernels too.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"
#include "inference/tflite_reader.hpp"

using namespace vantor::inference;

namespace {

bool small_enough(const Graph& g) {
    size_t total = 0;
    for (const GraphTensor& t : g.tensors) total += element_count(t.shape);
    return g.ops.size() <= 64 && total <= 1u << 16;
}

void run_once(Network& net) {
    std::vector<std::vector<float>> values;
    std::vector<std::span<const float>> views;
    for (const TensorInfo& info : net.inputs()) values.emplace_back(info.element_count(), 0.5f);
    for (const auto& v : values) views.emplace_back(v);
    net.run(views);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Graph graph = read_tflite_bytes({data, size}, "fuzz input");
        prepare_graph(graph, "fuzz input");
        if (!small_enough(graph)) return 0;
        auto reference = make_reference_executor(graph);
        run_once(*reference);
        auto fast = make_xnnpack_executor(std::move(graph), 1, "fuzz input");
        run_once(*fast);
    } catch (const vantor::Error&) {
    }
    return 0;
}
