// Feeds arbitrary bytes to the IR reader and its conversion: the bytes up to the first NUL are
// the .xml, the rest the .bin. Small graphs that load are also run on both executors, so hostile
// shapes and attributes reach the kernels too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"
#include "inference/ir_conversion.hpp"
#include "inference/ir_reader.hpp"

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
    const uint8_t* split = std::find(data, data + size, uint8_t{0});
    const std::string_view xml(reinterpret_cast<const char*>(data), split - data);
    const std::span<const uint8_t> weights = split == data + size
                                                 ? std::span<const uint8_t>{}
                                                 : std::span<const uint8_t>(split + 1, data + size);
    try {
        Graph graph = convert_ir(read_ir_bytes(xml, weights, "fuzz input"));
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
