#pragma once
// Plain-loop kernels for every operator a prepared Graph can hold. They are the test oracle for
// the fast executor and also run the few operators that executor has no kernel for.

#include <span>

#include "inference/graph.hpp"

namespace vantor::inference {

// Runs one operator of a prepared graph. `inputs[k]` points at the float data of op.inputs[k]
// (nullptr for omitted or integer inputs, which are read from the graph's constants); the
// result is written to `output`, which must not overlap any input.
void run_reference_op(const Graph& graph, const GraphOp& op, std::span<const float* const> inputs,
                      float* output);

// Applies a fused activation in place.
void apply_activation(Activation activation, float* data, size_t count);

// The clamp range of a fused activation.
float activation_min(Activation activation);
float activation_max(Activation activation);

}  // namespace vantor::inference
