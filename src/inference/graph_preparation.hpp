#pragma once
// Turns a freshly read Graph into one the executors can run without further checks: constant
// weight decoding (float16 behind DEQUANTIZE, sparse weights behind DENSIFY) is done once here
// and those operators disappear, and every remaining operator is checked against its inputs so
// that the kernels may trust all shapes. Rewrites both executors share happen here too: spatial
// zero padding read only by convolutions becomes their own padding, and a ReLU that alone reads
// a convolution, elementwise, fully connected or pooling result becomes that operator's clamp.

#include <string>

#include "inference/graph.hpp"

namespace vantor::inference {

// ValueError naming `origin` when the graph uses something unsupported or is inconsistent.
void prepare_graph(Graph& graph, const std::string& origin);

// IEEE half-precision bits to float.
float half_to_float(uint16_t bits);

}  // namespace vantor::inference
