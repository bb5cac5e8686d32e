#pragma once
// Turns a read IR network into a Graph the executors run, in one pass over its layers:
//   - shapes are computed layer by layer (from the input shapes, which may be overridden) and,
//     without an override, checked against every port's declared dimensions;
//   - every subgraph fed only by constants and static shapes (ShapeOf, StridedSlice, Convert of
//     weights, Squeeze/Unsqueeze/Reshape of constants, PriorBoxClustered, arithmetic on
//     constants) is computed here, so the executors never see it;
//   - layout: 4-D feature maps are held NHWC, everything else row-major in IR axis order.
//     Weights become the executors' order (OIHW -> OHWI, GroupConvolution -> depthwise or
//     grouped), axis attributes are remapped, and an explicit transpose is inserted where an op
//     reads a feature map's IR element order (Reshape, Transpose, MatMul, the outputs).
// Inputs and outputs keep the IR's NCHW shapes and element order.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inference/graph.hpp"
#include "inference/ir_reader.hpp"

namespace vantor::inference {

using InputShapes = std::map<std::string, std::vector<int>, std::less<>>;

// ValueError naming the model and the layer (name, id, type) for a layer type or attribute value
// outside what the runtime supports, for shapes that disagree, and for an input override that a
// layer cannot carry through.
Graph convert_ir(const IrModel& model, const InputShapes& input_shapes = {});

}  // namespace vantor::inference
