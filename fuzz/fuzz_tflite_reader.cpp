// Feeds arbitrary bytes to the model reader and graph preparation; small graphs that pass are
// also built and run on both executors.
#include <cstddef>
#include <cstdint>

#include "graph_harness.hpp"
#include "inference/tflite_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantor::fuzz::prepare_and_run([&] {
        return vantor::inference::read_tflite_bytes({data, size}, vantor::fuzz::kInputName);
    });
}
