#pragma once
// The in-memory form of a model between the file readers and the executors: tensors with static
// shapes, constant data already decoded from the file, and operators in execution order. Nothing
// here depends on the file format or on an execution backend. Feature maps are NHWC; a reader of
// another layout converts at load (see ir_conversion.hpp).
//
// Adding an operator touches four places:
//   1. here: a value in `OpKind` (and its name in graph.cpp), plus any option fields it needs;
//   2. graph_preparation.cpp: `check_op` checks its inputs and computes its output shape, so the
//      kernels may trust every shape (and constant folding, if it can run at load);
//   3. reference_ops.cpp: the plain-loop kernel, which is also the test oracle;
//   4. xnnpack_executor.cpp: `build_op` creates the XNNPACK operator, or falls through to the
//      plain-loop kernel on the arena when XNNPACK has none.
// Then a row in tests/inference/op_test.cpp runs it through both executors. A file reader maps
// its own operator names onto these kinds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::inference {

enum class OpKind {
    add,
    concatenation,
    conv_2d,
    densify,
    depthwise_conv_2d,
    depth_to_space,
    dequantize,
    fully_connected,
    logistic,
    max_pool_2d,
    mean,
    pad,
    prelu,
    reshape,
    resize_bilinear,
    multiply,
    subtract,
    relu,
    elu,
    softmax,
    transpose,
    detection_output,
};

const char* op_kind_name(OpKind kind);

enum class Activation { none, relu, relu_n1_to_1, relu6 };
// `explicit_pads` uses OpOptions' pad_* fields; pooling windows that reach into the padding
// ignore it (as if it were -infinity).
enum class Padding { same, valid, explicit_pads };
enum class ElementType { float32, float16, int32, other };

// One level of a sparse constant in traversal order (compressed sparse row where `sparse`).
struct SparseLevel {
    bool sparse = false;
    int dense_size = 0;
    std::vector<int32_t> segments;
    std::vector<int32_t> indices;
};

struct Sparsity {
    std::vector<int> traversal_order;
    std::vector<int> block_map;
    std::vector<SparseLevel> levels;
};

struct GraphTensor {
    std::string name;
    std::vector<std::string> aliases;  // further names a graph input or output answers to
    std::vector<int> shape;
    ElementType type = ElementType::float32;
    bool is_constant = false;
    // Constant contents, in the member matching `type` (float16 kept as raw bits).
    std::vector<float> f32;
    std::vector<uint16_t> f16;
    std::vector<int32_t> i32;
    std::optional<Sparsity> sparsity;
};

// Single-shot box decoding and per-class non-maximum suppression. Inputs: box codes
// [N, P*4] (CENTER_SIZE, one box per prior shared by all classes), class scores [N, P*C] and
// priors [1, 2, P*4] (normalized corners, then their four variances). Output [1, 1, N*keep_top_k,
// 7] rows of (image, class, score, xmin, ymin, xmax, ymax); the row after the last detection has
// image -1, the rest are zero.
struct DetectionOptions {
    int background_label = 0;
    int top_k = -1;  // candidates per class before suppression; -1 keeps all
    int keep_top_k = 1;
    float nms_threshold = 0.5f;
    float confidence_threshold = 0.0f;
    bool variance_encoded_in_target = false;
};

// The union of the options of every supported operator; each kind reads only its own fields.
struct OpOptions {
    Activation activation = Activation::none;
    Padding padding = Padding::same;
    int stride_w = 1;
    int stride_h = 1;
    int dilation_w = 1;
    int dilation_h = 1;
    int filter_w = 1;
    int filter_h = 1;
    int depth_multiplier = 1;
    int axis = 0;
    bool keep_dims = false;
    bool align_corners = false;
    bool half_pixel_centers = false;
    int block_size = 1;
    int pad_top = 0, pad_bottom = 0, pad_left = 0, pad_right = 0;  // Padding::explicit_pads
    int groups = 1;         // conv_2d: filter [O, kh, kw, I/groups]
    float alpha = 1.0f;     // elu
    std::vector<int> perm;  // transpose
    DetectionOptions detection;
};

struct GraphOp {
    OpKind kind = OpKind::add;
    std::vector<int> inputs;  // -1 marks an omitted optional input (e.g. no bias)
    std::vector<int> outputs;
    OpOptions options;
};

struct Graph {
    std::vector<GraphTensor> tensors;
    std::vector<GraphOp> ops;
    std::vector<int> inputs;
    std::vector<int> outputs;
};

// Number of elements of a shape; an empty shape is a scalar (one element).
size_t element_count(const std::vector<int>& shape);

std::string shape_text(const std::vector<int>& shape);

}  // namespace vantor::inference
