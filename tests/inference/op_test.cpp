// Every supported operator on small hand-computed cases, through both executors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"

namespace vantor::inference::op_test {
namespace {

// Builds a one-operator graph: tensor 0 is the input, the last tensor the output.
class GraphBuilder {
  public:
    // Appends a float tensor named after its own index, so the first tensor is "0", and returns
    // that index. Because indices follow creation order, the first tensor a case creates is the
    // one the tests bind as graph input 0.
    int activation(std::vector<int> shape) {
        GraphTensor t;
        t.name = std::to_string(graph_.tensors.size());
        t.shape = std::move(shape);
        graph_.tensors.push_back(std::move(t));
        return static_cast<int>(graph_.tensors.size()) - 1;
    }
    // Constant float tensor; the value count is expected to match the shape's element count, which
    // this builder does not check.
    int constant(std::vector<int> shape, std::vector<float> values) {
        const int t = activation(std::move(shape));
        graph_.tensors[t].is_constant = true;
        graph_.tensors[t].f32 = std::move(values);
        return t;
    }
    // Constant int32 tensor, used for axes, paddings, target shapes and resize sizes.
    int ints(std::vector<int> shape, std::vector<int32_t> values) {
        const int t = activation(std::move(shape));
        graph_.tensors[t].is_constant = true;
        graph_.tensors[t].type = ElementType::int32;
        graph_.tensors[t].i32 = std::move(values);
        return t;
    }
    // Constant float16 tensor holding raw 16-bit patterns. For a sparse tensor only the stored
    // values are listed, for example 3 values for a 2x1x1x3 shape.
    int half(std::vector<int> shape, std::vector<uint16_t> bits) {
        const int t = activation(std::move(shape));
        graph_.tensors[t].is_constant = true;
        graph_.tensors[t].type = ElementType::float16;
        graph_.tensors[t].f16 = std::move(bits);
        return t;
    }
    // Every op gets exactly one output; options default-construct when omitted.
    void op(OpKind kind, std::vector<int> inputs, int output, OpOptions options = {}) {
        graph_.ops.push_back({kind, std::move(inputs), {output}, options});
    }
    // Returns a mutable graph, so a case can attach sparsity or change a tensor type after
    // creating it.
    Graph& graph() { return graph_; }

  private:
    Graph graph_;
};

struct OpCase {
    const char* name;
    std::function<void(GraphBuilder&)> build;  // tensor 0 = input, ops' last output = output
    std::vector<float> input;
    std::vector<float> expected;
};

void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// Starts from default OpOptions and lets the lambda change only the fields a case cares about.
// Cases that set no padding rely on the default giving same-size output, as the 3x3-in, 3x3-out
// convolution below shows.
OpOptions with(std::function<void(OpOptions&)> set) {
    OpOptions o;
    set(o);
    return o;
}

std::vector<OpCase> op_cases() {
    std::vector<OpCase> cases;
    // The constant {1, -10} broadcasts along the last axis, so even elements gain 1 and odd ones
    // lose 10, then relu6 clamps. For example, 6+1 = 7 becomes 6 and 1-10 = -9 becomes 0.
    cases.push_back({"AddBroadcastsAndClamps",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2, 2});
                         const int k = b.constant({2}, {1.0f, -10.0f});
                         const int y = b.activation({1, 2, 2, 2});
                         b.op(OpKind::add, {x, k}, y,
                              with([](OpOptions& o) { o.activation = Activation::relu6; }));
                     },
                     {0, 1, 2, 3, 4, 5, 6, 7},
                     {1, 0, 3, 0, 5, 0, 6, 0}});
    // Axis -2 counts from the end, so on a rank-3 tensor it is the middle axis. The constant row
    // {9, 8} is appended after rows {1, 2} and {3, 4}.
    cases.push_back(
        {"ConcatenationJoinsAlongTheMiddleAxis",
         [](GraphBuilder& b) {
             const int x = b.activation({1, 2, 2});
             const int k = b.constant({1, 1, 2}, {9, 8});
             const int y = b.activation({1, 3, 2});
             b.op(OpKind::concatenation, {x, k}, y, with([](OpOptions& o) { o.axis = -2; }));
         },
         {1, 2, 3, 4},
         {1, 2, 3, 4, 9, 8}});
    // On the last axis each row gains one value, giving rows {1, 2, 9} and {3, 4, 8}, so the flat
    // result interleaves.
    cases.push_back(
        {"ConcatenationOnTheLastAxisInterleavesRows",
         [](GraphBuilder& b) {
             const int x = b.activation({2, 2});
             const int k = b.constant({2, 1}, {9, 8});
             const int y = b.activation({2, 3});
             b.op(OpKind::concatenation, {x, k}, y, with([](OpOptions& o) { o.axis = 1; }));
         },
         {1, 2, 3, 4},
         {1, 2, 9, 3, 4, 8}});
    // The filter's first dimension is output channels. An all-ones 3x3 window over ones, plus bias
    // 0.5, sums 4 pixels at a corner (4.5), 6 on an edge (6.5) and 9 in the centre (9.5).
    cases.push_back({"Conv2dSamePaddingSumsTheNeighbourhood",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 3, 3, 1});
                         const int w = b.constant({1, 3, 3, 1}, std::vector<float>(9, 1.0f));
                         const int bias = b.constant({1}, {0.5f});
                         const int y = b.activation({1, 3, 3, 1});
                         b.op(OpKind::conv_2d, {x, w, bias}, y);
                     },
                     std::vector<float>(9, 1.0f),
                     {4.5f, 6.5f, 4.5f, 6.5f, 9.5f, 6.5f, 4.5f, 6.5f, 4.5f}});
    // Valid padding with stride 2 leaves a single output position, covering the window -1, 2, 4,
    // 5. Channel 0 gives -1, which relu6 raises to 0. Channel 1 sums to 10, which relu6 caps at 6.
    cases.push_back({"Conv2dValidStrideTwoTwoChannelsRelu6",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 3, 3, 1});
                         // Channel 0 takes the top-left pixel, channel 1 the sum of a 2x2 window.
                         const int w = b.constant({2, 2, 2, 1}, {1, 0, 0, 0, 1, 1, 1, 1});
                         const int y = b.activation({1, 1, 1, 2});
                         // An input index of -1 stands for no bias.
                         b.op(OpKind::conv_2d, {x, w, -1}, y, with([](OpOptions& o) {
                                  o.padding = Padding::valid;
                                  o.stride_h = o.stride_w = 2;
                                  o.activation = Activation::relu6;
                              }));
                     },
                     {-1, 2, 3, 4, 5, 6, 7, 8, 9},
                     {0, 6}});
    // A 4x4 input with a 3x3 window at stride 2 needs one padding row and one padding column in
    // total. The expected 9, 6, 6, 4 show it goes at the bottom and right: the top-left window
    // holds 9 real pixels, and if the padding sat top-left that first value would be 4.
    cases.push_back({"Conv2dSameStrideTwoPadsBottomRight",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 4, 4, 1});
                         const int w = b.constant({1, 3, 3, 1}, std::vector<float>(9, 1.0f));
                         const int y = b.activation({1, 2, 2, 1});
                         b.op(OpKind::conv_2d, {x, w}, y,
                              with([](OpOptions& o) { o.stride_h = o.stride_w = 2; }));
                     },
                     std::vector<float>(16, 1.0f),
                     {9, 6, 6, 4}});
    // Weights interleave per channel as {1, 10}. Channel 0 is 1+3+5+7 = 16. Channel 1 is
    // 10*(2+4+6+8) plus bias 1 = 201.
    cases.push_back({"DepthwiseConvKeepsChannelsApart",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2, 2});
                         const int w = b.constant({1, 2, 2, 2}, {1, 10, 1, 10, 1, 10, 1, 10});
                         const int bias = b.constant({2}, {0, 1});
                         const int y = b.activation({1, 1, 1, 2});
                         b.op(OpKind::depthwise_conv_2d, {x, w, bias}, y,
                              with([](OpOptions& o) { o.padding = Padding::valid; }));
                     },
                     {1, 2, 3, 4, 5, 6, 7, 8},
                     {16, 201}});
    // Two input channels yield four outputs, with output channel k reading input k/2: 10*1, 10*2,
    // 100*3, 100*4.
    cases.push_back({"DepthwiseConvWithMultiplierTwo",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 1, 2});
                         const int w = b.constant({1, 1, 1, 4}, {1, 2, 3, 4});
                         const int y = b.activation({1, 1, 1, 4});
                         b.op(OpKind::depthwise_conv_2d, {x, w}, y);
                     },
                     {10, 100},
                     {10, 20, 300, 400}});
    // Each pixel's 8 channels become a 2x2 block of 2-channel pixels: channels 0-1 top-left, 2-3
    // top-right, 4-5 bottom-left, 6-7 bottom-right. So output row 0 is 0..3 then 10..13, and row 1
    // is 4..7 then 14..17.
    cases.push_back({"DepthToSpaceSpreadsChannelBlocks",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 8});
                         const int y = b.activation({1, 2, 4, 2});
                         b.op(OpKind::depth_to_space, {x}, y,
                              with([](OpOptions& o) { o.block_size = 2; }));
                     },
                     {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17},
                     {0, 1, 2, 3, 10, 11, 12, 13, 4, 5, 6, 7, 14, 15, 16, 17}});
    // The half weights are converted into w first, then the fully connected op treats w as 2
    // outputs by 4 inputs. The 1x2x2 input is flattened to the four features 1, 2, 3, 4.
    cases.push_back(
        {"FullyConnectedWithHalfWeightsBehindDequantize",
         [](GraphBuilder& b) {
             const int x = b.activation({1, 2, 2});
             // 1.0, 0.5, -2.0, 0.0 / 0.0, 0.0, 0.0, 1.0 as IEEE half precision.
             const int h = b.half({2, 4}, {0x3C00, 0x3800, 0xC000, 0x0000, 0, 0, 0, 0x3C00});
             const int w = b.activation({2, 4});
             const int bias = b.constant({2}, {0.25f, -1});
             const int y = b.activation({1, 2});
             b.op(OpKind::dequantize, {h}, w);
             b.op(OpKind::fully_connected, {x, w, bias}, y);
         },
         {1, 2, 3, 4},
         {1 + 1 - 6 + 0.25f, 4 - 1}});
    // Densify expands the stored values into w before the 1x1 convolution. Output 0 = 2*10 = 20;
    // output 1 = 1*1 + 3*100 = 301.
    cases.push_back({"DensifiedSparseWeights",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 1, 3});
                         // Dense filter [[0, 2, 0], [1, 0, 3]] stored row-compressed.
                         const int s = b.half({2, 1, 1, 3}, {0x4000, 0x3C00, 0x4200});
                         Sparsity sp;
                         sp.traversal_order = {0, 1, 2, 3};
                         // The first three levels are dense with sizes 2, 1 and 1. The last level
                         // is compressed: offsets {0, 1, 3} give row 0 one value and row 1 two,
                         // and indices {1, 0, 2} place them in columns 1, 0 and 2.
                         sp.levels = {{false, 2, {}, {}},
                                      {false, 1, {}, {}},
                                      {false, 1, {}, {}},
                                      {true, 0, {0, 1, 3}, {1, 0, 2}}};
                         b.graph().tensors[s].sparsity = sp;
                         const int dense = b.activation({2, 1, 1, 3});
                         // The densified tensor keeps the float16 type, so dequantize still has
                         // half data to convert.
                         b.graph().tensors[dense].type = ElementType::float16;
                         const int w = b.activation({2, 1, 1, 3});
                         const int y = b.activation({1, 1, 1, 2});
                         b.op(OpKind::densify, {s}, dense);
                         b.op(OpKind::dequantize, {dense}, w);
                         b.op(OpKind::conv_2d, {x, w}, y);
                     },
                     {1, 10, 100},
                     {20, 301}});
    // Inputs of ±100 must saturate to 1 and 0 within the 1e-5 tolerance.
    cases.push_back({"LogisticSquashes",
                     [](GraphBuilder& b) {
                         const int x = b.activation({3});
                         const int y = b.activation({3});
                         b.op(OpKind::logistic, {x}, y);
                     },
                     {0, 100, -100},
                     {0.5f, 1, 0}});
    // Two 2x2 windows: {1, -5, 0, 4} gives 4 and {3, 2, -1, -2} gives 3.
    cases.push_back({"MaxPoolValid",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 4, 1});
                         const int y = b.activation({1, 1, 2, 1});
                         b.op(OpKind::max_pool_2d, {x}, y, with([](OpOptions& o) {
                                  o.padding = Padding::valid;
                                  o.filter_h = o.filter_w = 2;
                                  o.stride_h = o.stride_w = 2;
                              }));
                     },
                     {1, -5, 3, 2, 0, 4, -1, -2},
                     {4, 3}});
    // Same padding adds one row and one column at the bottom right. Every input is negative, so a
    // padded zero would win if it were counted; -3, -7 and -9 come from windows that include that
    // padding.
    cases.push_back({"MaxPoolSameIgnoresPadding",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 3, 3, 1});
                         const int y = b.activation({1, 2, 2, 1});
                         b.op(OpKind::max_pool_2d, {x}, y, with([](OpOptions& o) {
                                  o.filter_h = o.filter_w = 2;
                                  o.stride_h = o.stride_w = 2;
                              }));
                     },
                     {-1, -2, -3, -4, -5, -6, -7, -8, -9},
                     {-1, -3, -7, -9}});
    // Averaging over H and W drops those axes: channel 0 is (1+2+3+4)/4 = 2.5 and channel 1 is 25.
    cases.push_back({"MeanOverHeightAndWidth",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2, 2});
                         const int axes = b.ints({2}, {1, 2});
                         const int y = b.activation({1, 2});
                         b.op(OpKind::mean, {x, axes}, y);
                     },
                     {1, 10, 2, 20, 3, 30, 4, 40},
                     {2.5f, 25}});
    // Axis -1 is the last axis, and keep_dims leaves it as size 1: (1+3)/2 = 2 and (10+20)/2 = 15.
    cases.push_back(
        {"MeanOverChannelsKeepingDims",
         [](GraphBuilder& b) {
             const int x = b.activation({1, 1, 2, 2});
             const int axes = b.ints({1}, {-1});
             const int y = b.activation({1, 1, 2, 1});
             b.op(OpKind::mean, {x, axes}, y, with([](OpOptions& o) { o.keep_dims = true; }));
         },
         {1, 3, 10, 20},
         {2, 15}});
    // The {4, 2} pads hold a before/after pair per axis in N, H, W, C order, so here only the
    // channel axis gains 2 after.
    cases.push_back({"PadAddsZeroChannels",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 2});
                         const int pads = b.ints({4, 2}, {0, 0, 0, 0, 0, 0, 0, 2});
                         const int y = b.activation({1, 1, 2, 4});
                         b.op(OpKind::pad, {x, pads}, y);
                     },
                     {1, 2, 3, 4},
                     {1, 2, 0, 0, 3, 4, 0, 0}});
    // H gains one row before and W one column after: rows {0, 0, 0} and {5, 6, 0}.
    cases.push_back({"PadSpatialBeforeAndAfter",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 1});
                         const int pads = b.ints({4, 2}, {0, 0, 1, 0, 0, 1, 0, 0});
                         const int y = b.activation({1, 2, 3, 1});
                         b.op(OpKind::pad, {x, pads}, y);
                     },
                     {5, 6},
                     {0, 0, 0, 5, 6, 0}});
    // Padding top and left by one, then a valid 2x2 all-ones sum, gives 1, 1+2 = 3, 1+3 = 4 and
    // 1+2+3+4 = 10.
    cases.push_back({"PadBeforeValidConvolution",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2, 1});
                         const int pads = b.ints({4, 2}, {0, 0, 1, 0, 1, 0, 0, 0});
                         const int padded = b.activation({1, 3, 3, 1});
                         const int w = b.constant({1, 2, 2, 1}, {1, 1, 1, 1});
                         const int y = b.activation({1, 2, 2, 1});
                         b.op(OpKind::pad, {x, pads}, padded);
                         b.op(OpKind::conv_2d, {padded, w}, y,
                              with([](OpOptions& o) { o.padding = Padding::valid; }));
                     },
                     {1, 2, 3, 4},
                     {1, 3, 4, 10}});
    // A slope of shape {1, 1, 2} broadcasts per channel: -2*0.5 = -1 and -2*2 = -4, while positive
    // values pass through.
    cases.push_back({"PreluScalesNegativesPerChannel",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 1, 2});
                         const int alpha = b.constant({1, 1, 2}, {0.5f, 2});
                         const int y = b.activation({1, 2, 1, 2});
                         b.op(OpKind::prelu, {x, alpha}, y);
                     },
                     {-2, -2, 3, 4},
                     {-1, -4, 3, 4}});
    // One slope per element, so the three negatives scale by 1, 2 and 3.
    cases.push_back({"PreluWithAFullSlopeTensor",
                     [](GraphBuilder& b) {
                         const int x = b.activation({2, 2});
                         const int alpha = b.constant({2, 2}, {1, 2, 3, 4});
                         const int y = b.activation({2, 2});
                         b.op(OpKind::prelu, {x, alpha}, y);
                     },
                     {-1, -1, -1, 1},
                     {-1, -2, -3, 1}});
    // Reshape changes only the shape; the flat order is unchanged.
    cases.push_back({"ReshapeKeepsOrder",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2});
                         const int shape = b.ints({2}, {1, 4});
                         const int y = b.activation({1, 4});
                         b.op(OpKind::reshape, {x, shape}, y);
                     },
                     {1, 2, 3, 4},
                     {1, 2, 3, 4}});
    // The source coordinate is (i+0.5)*0.5-0.5, clamped to [0, 1]. Outputs 0..3 map to 0, 0.25,
    // 0.75 and 1 along each axis, so row 1 starts at 0.25*2 = 0.5.
    cases.push_back({"ResizeBilinearHalfPixelCentres",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2, 1});
                         const int size = b.ints({2}, {4, 4});
                         const int y = b.activation({1, 4, 4, 1});
                         b.op(OpKind::resize_bilinear, {x, size}, y,
                              with([](OpOptions& o) { o.half_pixel_centers = true; }));
                     },
                     {0, 1, 2, 3},
                     {0, 0.25f, 0.75f, 1, 0.5f, 0.75f, 1.25f, 1.5f, 1.5f, 1.75f, 2.25f, 2.5f, 2,
                      2.25f, 2.75f, 3}});
    // Align corners maps the ends onto each other with step (2-1)/(3-1) = 0.5, giving 0, 2, 4.
    cases.push_back({"ResizeBilinearAlignCorners",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 1});
                         const int size = b.ints({2}, {1, 3});
                         const int y = b.activation({1, 1, 3, 1});
                         b.op(OpKind::resize_bilinear, {x, size}, y,
                              with([](OpOptions& o) { o.align_corners = true; }));
                     },
                     {0, 4},
                     {0, 2, 4}});
    // Without either flag the coordinate is i*2/4 = 0, 0.5, 1, 1.5, and the last is clamped to the
    // edge, giving 0, 2, 4, 4.
    cases.push_back({"ResizeBilinearLegacyCorners",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 1});
                         const int size = b.ints({2}, {1, 4});
                         const int y = b.activation({1, 1, 4, 1});
                         b.op(OpKind::resize_bilinear, {x, size}, y);
                     },
                     {0, 4},
                     {0, 2, 4, 4}});
    // One constant feeds two ops: x*{2,-1}-{2,-1} gives 1*2-2 = 0, 2*-1+1 = -1, 3*2-2 = 4 and
    // 4*-1+1 = -3.
    cases.push_back({"MultiplyAndSubtractBroadcast",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 2});
                         const int k = b.constant({2}, {2, -1});
                         const int m = b.activation({1, 1, 2, 2});
                         const int y = b.activation({1, 1, 2, 2});
                         b.op(OpKind::multiply, {x, k}, m);
                         b.op(OpKind::subtract, {m, k}, y);
                     },
                     {1, 2, 3, 4},
                     {0, -1, 4, -3}});
    // Both ops read x and their results are added. At -1, relu gives 0 and elu gives 2*expm1(-1);
    // at 0.5 the sum is 0.5+0.5 = 1; at 2 it is 4.
    cases.push_back({"ReluAndElu",
                     [](GraphBuilder& b) {
                         const int x = b.activation({4});
                         const int r = b.activation({4});
                         const int y = b.activation({4});
                         b.op(OpKind::relu, {x}, r);
                         b.op(OpKind::elu, {x}, y, with([](OpOptions& o) { o.alpha = 2.0f; }));
                         // The add's output is created inline and is the last op's output, so it
                         // becomes the graph output.
                         b.op(OpKind::add, {r, y}, b.activation({4}));
                     },
                     {-1, 0, 0.5f, 2},
                     {2.0f * std::expm1(-1.0f), 0, 1, 4}});
    // In the second row the values differ by log 3, so the probabilities are 1:3. They sit near
    // 1000, where exp overflows in float unless the row maximum is taken off first.
    cases.push_back({"SoftmaxOverTheInnermostAxis",
                     [](GraphBuilder& b) {
                         const int x = b.activation({2, 2});
                         const int y = b.activation({2, 2});
                         b.op(OpKind::softmax, {x}, y, with([](OpOptions& o) { o.axis = -1; }));
                     },
                     {0, 0, 1000, 1000 + std::log(3.0f)},
                     {0.5f, 0.5f, 0.25f, 0.75f}});
    // Axis 1 pairs x[0][j] with x[1][j]. Column 0 compares 0 with log 3, giving 0.25 and 0.75.
    // Column 1 compares 5 with 5, giving 0.5 and 0.5.
    cases.push_back({"SoftmaxOverAMiddleAxis",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 2, 2});
                         const int y = b.activation({1, 2, 2});
                         b.op(OpKind::softmax, {x}, y, with([](OpOptions& o) { o.axis = 1; }));
                     },
                     {0, 5, std::log(3.0f), 5},
                     {0.25f, 0.5f, 0.75f, 0.5f}});
    // Output axis d takes input axis perm[d]. With x = [[1,2,3],[4,5,6]], output row k reads
    // column k: 1,4 / 2,5 / 3,6.
    cases.push_back(
        {"TransposeReordersAxes",
         [](GraphBuilder& b) {
             const int x = b.activation({1, 2, 3});
             const int y = b.activation({3, 1, 2});
             b.op(OpKind::transpose, {x}, y, with([](OpOptions& o) { o.perm = {2, 0, 1}; }));
         },
         {1, 2, 3, 4, 5, 6},
         {1, 4, 2, 5, 3, 6}});
    // Width 2 padded 2 on the left and 1 on the right becomes {0, 0, 1, 2, 0}. The filter {1, 10}
    // slides over it as 0, 10, 1+20 = 21 and 2.
    cases.push_back({"Conv2dExplicitUnevenPadding",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 2, 1});
                         const int w = b.constant({1, 1, 2, 1}, {1, 10});
                         const int y = b.activation({1, 1, 4, 1});
                         b.op(OpKind::conv_2d, {x, w}, y, with([](OpOptions& o) {
                                  o.padding = Padding::explicit_pads;
                                  o.pad_left = 2;
                                  o.pad_right = 1;
                              }));
                     },
                     {1, 2},
                     {0, 10, 21, 2}});
    // Each group sees two input channels: 1*1 + 2*10 = 21, and 3*100 + 4*1000 = 4300.
    cases.push_back({"GroupedConvolutionKeepsGroupsApart",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 1, 1, 4});
                         // Two groups of two input channels, one output channel each.
                         const int w = b.constant({2, 1, 1, 2}, {1, 10, 100, 1000});
                         const int y = b.activation({1, 1, 1, 2});
                         b.op(OpKind::conv_2d, {x, w}, y, with([](OpOptions& o) {
                                  o.padding = Padding::valid;
                                  o.groups = 2;
                              }));
                     },
                     {1, 2, 3, 4},
                     {21, 4300}});
    // The padded input is 5x5 and windows start at rows and columns 0 and 2. Windows touching the
    // padded row or column still return a real negative value (-3, -9, -11), so padding never
    // wins.
    cases.push_back({"MaxPoolCeilOverhangNeverWins",
                     [](GraphBuilder& b) {
                         const int x = b.activation({1, 4, 4, 1});
                         const int y = b.activation({1, 2, 2, 1});
                         b.op(OpKind::max_pool_2d, {x}, y, with([](OpOptions& o) {
                                  o.padding = Padding::explicit_pads;
                                  o.filter_h = o.filter_w = 3;
                                  o.stride_h = o.stride_w = 2;
                                  o.pad_bottom = o.pad_right = 1;
                              }));
                     },
                     {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16},
                     {-1, -3, -9, -11}});
    cases.push_back(
        {"DetectionOutputDecodesAndSuppresses",
         [](GraphBuilder& b) {
             // loc holds 4 offsets per prior, and conf holds 2 class scores per prior. priors
             // holds the two boxes' corners, then one variance set per box.
             const int loc = b.activation({1, 8});
             const int conf = b.constant({1, 4}, {0.1f, 0.9f, 0.3f, 0.7f});
             const int priors =
                 b.constant({1, 2, 8}, {0, 0, 0.5f, 0.5f, 0.1f, 0.1f, 0.6f, 0.6f,  //
                                        0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f});
             // keep_top_k = 3 rows of 7 values. In the expected output, class 0 is never reported
             // even above the threshold, and a row starting with -1 ends the list.
             const int y = b.activation({1, 1, 3, 7});
             b.op(OpKind::detection_output, {loc, conf, priors}, y, with([](OpOptions& o) {
                      o.detection.keep_top_k = 3;
                      o.detection.top_k = 10;
                      o.detection.nms_threshold = 0.45f;
                      o.detection.confidence_threshold = 0.01f;
                  }));
         },
         // The first box moves right by 0.1 of its width and then hides the second (IoU 0.56).
         {1, 0, 0, 0, 0, 0, 0, 0},
         {0, 1, 0.9f, 0.05f, 0, 0.55f, 0.5f, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    return cases;
}

class Ops : public ::testing::TestWithParam<OpCase> {};

// The build runs first, then the graph is prepared once, then both executors run on the same
// prepared graph.
TEST_P(Ops, BothExecutorsGiveTheHandComputedResult) {
    const OpCase& c = GetParam();
    GraphBuilder builder;
    c.build(builder);
    Graph& graph = builder.graph();
    graph.inputs = {0};
    // The output is the first output of the last op, which is why every build ends with the op
    // producing the result.
    graph.outputs = {graph.ops.back().outputs[0]};
    // Must run before either executor is made; it may rewrite the op list, as the folding test
    // below shows.
    prepare_graph(graph, "test graph");

    for (int backend = 0; backend < 2; ++backend) {
        SCOPED_TRACE(backend == 0 ? "reference" : "xnnpack");
        // Index 0 builds the reference executor and index 1 the XNNPACK one, so a failure's trace
        // names the backend.
        auto net = backend == 0 ? make_reference_executor(graph)
                                : make_xnnpack_executor(graph, 1, "test graph");
        const std::span<const float> in[] = {c.input};
        const auto out = net->run(in);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Absolute tolerance 1e-5 for every element, whatever its magnitude.
            EXPECT_NEAR(out[0][i], c.expected[i], 1e-5f) << "element " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Ops, ::testing::ValuesIn(op_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::inference::op_test

namespace vantor::inference::op_test {
namespace {

// message_part is a phrase that must appear in the error text.
struct InvalidCase {
    const char* name;
    std::function<void(GraphBuilder&)> build;
    const char* message_part;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

std::vector<InvalidCase> invalid_cases() {
    // Fixes a 4x4 one-channel input and a 3x3 all-ones filter, so a case varies only the options
    // and the declared output shape.
    auto conv_with = [](std::function<void(OpOptions&)> set, std::vector<int> out_shape) {
        return [set, out_shape](GraphBuilder& b) {
            const int x = b.activation({1, 4, 4, 1});
            const int w = b.constant({1, 3, 3, 1}, std::vector<float>(9, 1.0f));
            const int y = b.activation(out_shape);
            b.op(OpKind::conv_2d, {x, w}, y, with(set));
        };
    };
    return {
        {"ZeroStride", conv_with([](OpOptions& o) { o.stride_h = 0; }, {1, 4, 4, 1}),
         "invalid window"},
        {"HugeDilation", conv_with([](OpOptions& o) { o.dilation_w = 1 << 30; }, {1, 4, 4, 1}),
         "invalid window"},
        {"WindowLargerThanInput",
         conv_with(
             [](OpOptions& o) {
                 // Dilation 3 stretches the 3-tall filter to (3-1)*3+1 = 7 rows, more than the 4
                 // input rows.
                 o.padding = Padding::valid;
                 o.dilation_h = 3;
             },
             {1, 1, 2, 1}),
         "larger than its input"},
        {"MisdeclaredOutput", conv_with([](OpOptions&) {}, {1, 4, 4, 2}), "is declared"},
        {"FilterChannelsMismatch",
         [](GraphBuilder& b) {
             // The input has 2 channels but the filter expects 3.
             const int x = b.activation({1, 2, 2, 2});
             const int w = b.constant({1, 1, 1, 3}, {1, 1, 1});
             const int y = b.activation({1, 2, 2, 1});
             b.op(OpKind::conv_2d, {x, w}, y);
         },
         "filter does not match"},
        {"NegativePadding",
         [](GraphBuilder& b) {
             // A before-pad of -1 would remove an element, and it is rejected rather than treated
             // as a crop.
             const int x = b.activation({2});
             const int pads = b.ints({1, 2}, {-1, 0});
             const int y = b.activation({1});
             b.op(OpKind::pad, {x, pads}, y);
         },
         "negative padding"},
        {"MeanAxisOutOfRange",
         [](GraphBuilder& b) {
             // The input has rank 2, so axis 2 lies past the last axis.
             const int x = b.activation({1, 2});
             const int axes = b.ints({1}, {2});
             const int y = b.activation({1});
             b.op(OpKind::mean, {x, axes}, y);
         },
         "axis out of range"},
        {"ConcatenationShapesDiffer",
         [](GraphBuilder& b) {
             // The shapes differ on axis 0, which is not the joining axis.
             const int x = b.activation({1, 2});
             const int k = b.constant({2, 2}, {1, 2, 3, 4});
             const int y = b.activation({1, 4});
             b.op(OpKind::concatenation, {x, k}, y, with([](OpOptions& o) { o.axis = 1; }));
         },
         "mismatched shapes"},
        {"ResizeWithBothCornerModes",
         [](GraphBuilder& b) {
             const int x = b.activation({1, 2, 2, 1});
             const int size = b.ints({2}, {3, 3});
             const int y = b.activation({1, 3, 3, 1});
             b.op(OpKind::resize_bilinear, {x, size}, y,
                  with([](OpOptions& o) { o.align_corners = o.half_pixel_centers = true; }));
         },
         "cannot both"},
        {"SparseIndexOutOfRange",
         [](GraphBuilder& b) {
             // Tensor 0 is made first so it stays the graph input. The stored index 5 lies outside
             // the dense width of 2.
             b.activation({1});
             const int s = b.half({1, 2}, {0x3C00});
             Sparsity sp;
             sp.traversal_order = {0, 1};
             sp.levels = {{false, 1, {}, {}}, {true, 0, {0, 1}, {5}}};
             b.graph().tensors[s].sparsity = sp;
             const int dense = b.activation({1, 2});
             b.graph().tensors[dense].type = ElementType::float16;
             b.op(OpKind::densify, {s}, dense);
         },
         "sparse index out of range"},
        {"DequantizeOfAnActivation",
         [](GraphBuilder& b) {
             // Dequantize reads a non-constant tensor here.
             const int x = b.activation({2});
             const int y = b.activation({2});
             b.op(OpKind::dequantize, {x}, y);
         },
         "only supported on constant weights"},
    };
}

class InvalidGraphs : public ::testing::TestWithParam<InvalidCase> {};

// prepare_graph must throw ValueError, and its text must carry both the graph name passed in and
// the case's phrase. Any other exception escapes and fails the test.
TEST_P(InvalidGraphs, AreRejectedBeforeAnyKernelRuns) {
    GraphBuilder builder;
    GetParam().build(builder);
    Graph& graph = builder.graph();
    graph.inputs = {0};
    graph.outputs = {graph.ops.back().outputs[0]};
    try {
        prepare_graph(graph, "bad graph");
        FAIL() << "accepted";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("bad graph"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().message_part), std::string::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidGraphs, ::testing::ValuesIn(invalid_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pads H by 1 before and W by 1 before and 2 after, making the padded tensor 3x5; a valid 2x2
// convolution then gives 2x4, followed by relu.
TEST(Preparation, FoldsSpatialPaddingIntoConvolutionsAndReluIntoItsProducer) {
    GraphBuilder b;
    const int x = b.activation({1, 2, 2, 1});
    const int pads = b.ints({4, 2}, {0, 0, 1, 0, 1, 2, 0, 0});
    const int padded = b.activation({1, 3, 5, 1});
    const int w = b.constant({1, 2, 2, 1}, {1, 1, 1, 1});
    const int conv = b.activation({1, 2, 4, 1});
    const int y = b.activation({1, 2, 4, 1});
    b.op(OpKind::pad, {x, pads}, padded);
    b.op(OpKind::conv_2d, {padded, w}, conv,
         with([](OpOptions& o) { o.padding = Padding::valid; }));
    b.op(OpKind::relu, {conv}, y);
    Graph& g = b.graph();
    g.inputs = {x};
    g.outputs = {y};
    prepare_graph(g, "test graph");
    // Pad and relu are gone, leaving only the convolution, which reads x directly and writes y.
    ASSERT_EQ(g.ops.size(), 1u);
    const GraphOp& op = g.ops[0];
    EXPECT_EQ(op.kind, OpKind::conv_2d);
    EXPECT_EQ(op.inputs[0], x);
    EXPECT_EQ(op.outputs[0], y);
    EXPECT_EQ(op.options.activation, Activation::relu);
    EXPECT_EQ(op.options.padding, Padding::explicit_pads);
    EXPECT_EQ(std::vector<int>({op.options.pad_top, op.options.pad_bottom, op.options.pad_left,
                                op.options.pad_right}),
              std::vector<int>({1, 0, 1, 2}));
}

}  // namespace
}  // namespace vantor::inference::op_test
