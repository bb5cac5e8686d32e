// Feeds arbitrary bytes to the IR reader and its conversion: the bytes up to the first NUL are
// the .xml, the rest the .bin. Small graphs that load are also run on both executors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "graph_harness.hpp"
#include "inference/ir_conversion.hpp"
#include "inference/ir_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* split = std::find(data, data + size, uint8_t{0});
    const std::string_view xml(reinterpret_cast<const char*>(data), split - data);
    const std::span<const uint8_t> weights = split == data + size
                                                 ? std::span<const uint8_t>{}
                                                 : std::span<const uint8_t>(split + 1, data + size);
    return vantor::fuzz::prepare_and_run([&] {
        using namespace vantor::inference;
        return convert_ir(read_ir_bytes(xml, weights, vantor::fuzz::kInputName));
    });
}
