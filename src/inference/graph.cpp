/*
 * Helpers over the graph types: the printable name of each operator kind for error messages, plus
 * a shape's element count and its bracketed text.
 */
#include "inference/graph.hpp"

namespace vantor::inference {

// The upper-case names appear in messages such as "operator 3 (CONV_2D)". Adding an OpKind needs a
// case here, otherwise it prints as "?".
const char* op_kind_name(OpKind kind) {
    switch (kind) {
        case OpKind::add:
            return "ADD";
        case OpKind::concatenation:
            return "CONCATENATION";
        case OpKind::conv_2d:
            return "CONV_2D";
        case OpKind::densify:
            return "DENSIFY";
        case OpKind::depthwise_conv_2d:
            return "DEPTHWISE_CONV_2D";
        case OpKind::depth_to_space:
            return "DEPTH_TO_SPACE";
        case OpKind::dequantize:
            return "DEQUANTIZE";
        case OpKind::fully_connected:
            return "FULLY_CONNECTED";
        case OpKind::logistic:
            return "LOGISTIC";
        case OpKind::max_pool_2d:
            return "MAX_POOL_2D";
        case OpKind::mean:
            return "MEAN";
        case OpKind::pad:
            return "PAD";
        case OpKind::prelu:
            return "PRELU";
        case OpKind::reshape:
            return "RESHAPE";
        case OpKind::resize_bilinear:
            return "RESIZE_BILINEAR";
        case OpKind::multiply:
            return "MULTIPLY";
        case OpKind::subtract:
            return "SUBTRACT";
        case OpKind::relu:
            return "RELU";
        case OpKind::elu:
            return "ELU";
        case OpKind::softmax:
            return "SOFTMAX";
        case OpKind::transpose:
            return "TRANSPOSE";
        case OpKind::detection_output:
            return "DETECTION_OUTPUT";
    }
    return "?";
}

// Example: [2, 3, 4] gives 24. An empty shape gives 1, and any zero dimension gives 0.
size_t element_count(const std::vector<int>& shape) {
    size_t n = 1;
    for (int d : shape) n *= static_cast<size_t>(d);
    return n;
}

// Example: [1, 224, 224, 3] gives "[1, 224, 224, 3]"; an empty shape gives "[]".
std::string shape_text(const std::vector<int>& shape) {
    std::string s = "[";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(shape[i]);
    }
    return s + "]";
}

}  // namespace vantor::inference
