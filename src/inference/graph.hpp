#pragma once
// The in-memory form of a model between the file reader and the executors: tensors with static
// shapes, constant data already decoded from the file, and operators in execution order. Nothing
// here depends on the file format or on an execution backend.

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
};

const char* op_kind_name(OpKind kind);

enum class Activation { none, relu, relu_n1_to_1, relu6 };
enum class Padding { same, valid };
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
    std::vector<int> shape;
    ElementType type = ElementType::float32;
    bool is_constant = false;
    // Constant contents, in the member matching `type` (float16 kept as raw bits).
    std::vector<float> f32;
    std::vector<uint16_t> f16;
    std::vector<int32_t> i32;
    std::optional<Sparsity> sparsity;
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
