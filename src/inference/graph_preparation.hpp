#pragma once
// Turns a freshly read Graph into one the executors can run without further checks: constant
// weight decoding (float16 behind DEQUANTIZE, sparse weights behind DENSIFY) is done once here
// and those operators disappear, and every remaining operator is checked against its inputs so
// that the kernels may trust all shapes.

#include <string>

#include "inference/graph.hpp"

namespace vantor::inference {

// ValueError naming `origin` when the graph uses something unsupported or is inconsistent.
void prepare_graph(Graph& graph, const std::string& origin);

// IEEE half-precision bits to float.
float half_to_float(uint16_t bits);

}  // namespace vantor::inference
