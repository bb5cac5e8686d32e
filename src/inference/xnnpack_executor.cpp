/*
 * Runs a Graph on XNNPACK, turning every operator into a Step once, in the constructor. That Step
 * is either an XNNPACK operator set up on fixed arena addresses or a plain-loop operator over the
 * same addresses. Non-constant tensors share one aligned, zeroed arena planned by lifetime, and
 * float constants read at run time get padded copies. Because addresses are bound at setup,
 * execute only copies inputs into their slots, runs the steps in graph order on the pool
 * set_threads picked, and hands back views into that memory. Pools for every allowed thread count
 * are made up front, so set_threads only switches between them.
 */
#include "inference/xnnpack_executor.hpp"

#include <pthreadpool.h>
#include <xnnpack.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/memory_planner.hpp"
#include "inference/reference_ops.hpp"

namespace vantor::inference {
namespace {

// Alignment for the arena allocation and for the planner's blocks; the arena's deleter must free
// with the same value.
constexpr size_t kAlignment = 64;

struct OperatorDeleter {
    void operator()(xnn_operator_t op) const { xnn_delete_operator(op); }
};
using OperatorPtr = std::unique_ptr<xnn_operator, OperatorDeleter>;

struct PoolDeleter {
    void operator()(pthreadpool_t pool) const { pthreadpool_destroy(pool); }
};
using PoolPtr = std::unique_ptr<pthreadpool, PoolDeleter>;

struct ArenaDeleter {
    void operator()(float* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
};
using ArenaPtr = std::unique_ptr<float[], ArenaDeleter>;

void initialize_xnnpack() {
    // Function-local so a failure surfaces as an exception to the first loader, and is retried.
    static const bool ready = [] {
        // nullptr asks XNNPACK for its default allocator.
        const xnn_status status = xnn_initialize(nullptr);
        if (status != xnn_status_success) {
            throw RuntimeError("XNNPACK cannot start on this processor (status " +
                               std::to_string(static_cast<int>(status)) + ")");
        }
        return true;
    }();
    (void)ready;
}

// One step of a run: an XNNPACK operator, or a plain-loop operator on arena addresses.
struct Step {
    // Set for an XNNPACK step; when null, host_op and its argument pointers describe a plain-loop
    // step instead.
    OperatorPtr op;
    const GraphOp* host_op = nullptr;
    // One pointer per operator input, null for an absent optional input (index -1).
    std::vector<const float*> host_args;
    float* host_out = nullptr;
};

}  // namespace

struct XnnpackExecutor::Impl {
    Graph graph;
    std::string origin;
    // By thread count (null for one thread): the first, of the most threads, is the one the
    // operators are set up on; runs use the one set_threads picked last.
    std::vector<std::pair<int, PoolPtr>> pools;
    // Null runs every operator on the calling thread; otherwise one of the pools held in `pools`.
    pthreadpool_t running = nullptr;

    pthreadpool_t setup_pool() const { return pools.front().second.get(); }
    ArenaPtr arena;
    // Null for tensors that have neither an arena block nor a padded constant, such as constants
    // read only at packing time or integer constants.
    std::vector<float*> data;  // per tensor: where its values live during a run
    // Pointers in `data` stay valid as this vector grows because moving an inner vector keeps its
    // heap buffer.
    std::vector<std::vector<float>> padded_constants;
    // In graph operator order; execute runs them in this order, so each step's inputs are written
    // before it reads them.
    std::vector<Step> steps;
    std::vector<float*> input_slots;
    std::vector<std::span<const float>> output_views;

    // Gives, for example, "Cannot load model m.tflite: operator 3 (conv_2d) was refused by XNNPACK
    // when creating it (status N)".
    [[noreturn]] void fail(size_t op_index, const std::string& reason) const {
        throw ValueError("Cannot load model " + origin + ": operator " + std::to_string(op_index) +
                         " (" + op_kind_name(graph.ops[op_index].kind) + ") " + reason);
    }

    void check(xnn_status status, size_t op_index, const char* what) const {
        if (status != xnn_status_success) {
            fail(op_index, std::string("was refused by XNNPACK when ") + what + " (status " +
                               std::to_string(static_cast<int>(status)) + ")");
        }
    }

    const std::vector<int>& shape(int t) const { return graph.tensors[t].shape; }

    // A graph input is born at step 0 and an output of operator i at step i + 1; a tensor dies at
    // the last operator that reads it. For op 0 reading t0 and writing t1 and op 1 reading t1 and
    // writing output t2, this gives t0 0..1, t1 1..2 and t2 2..3.
    void plan_memory() {
        const size_t n = graph.tensors.size();
        constexpr size_t kUnused = std::numeric_limits<size_t>::max();
        // Lifetimes in steps: graph inputs are born at 0, an operator i's output at i + 1.
        std::vector<size_t> born(n, kUnused);
        std::vector<size_t> dies(n, 0);
        for (int t : graph.inputs) born[t] = 0;
        for (size_t i = 0; i < graph.ops.size(); ++i) {
            born[graph.ops[i].outputs[0]] = i + 1;
            for (int in : graph.ops[i].inputs) {
                if (in >= 0) dies[in] = std::max(dies[in], i + 1);
            }
        }
        // Outputs die past every operator so they are not given space that another tensor still
        // uses, and remain readable after the run.
        for (int t : graph.outputs) dies[t] = graph.ops.size() + 1;
        std::vector<size_t> tensors;
        std::vector<ArenaBlock> blocks;
        for (size_t t = 0; t < n; ++t) {
            // A tensor no operator writes and that is not a graph input gets no block; constants
            // get their memory from place_runtime_constants or none at all.
            if (born[t] == kUnused || graph.tensors[t].is_constant) continue;
            // XNNPACK may read a little past the end of an input; keep that inside the arena.
            const size_t bytes = element_count(graph.tensors[t].shape) * sizeof(float);
            tensors.push_back(t);
            blocks.push_back({bytes + XNN_EXTRA_BYTES, born[t], dies[t]});
        }
        const ArenaPlan plan = plan_arena(blocks, kAlignment);
        arena.reset(
            static_cast<float*>(::operator new[](plan.total_bytes, std::align_val_t{kAlignment})));
        // Zeroing gives the over-read padding and any untouched bytes defined values.
        std::memset(arena.get(), 0, plan.total_bytes);
        data.assign(n, nullptr);
        for (size_t b = 0; b < blocks.size(); ++b) {
            // Plan offsets are in bytes, so they are divided by sizeof(float) to index the float
            // arena.
            data[tensors[b]] = arena.get() + plan.offsets[b] / sizeof(float);
        }
    }

    // Weights that XNNPACK packs at creation are not read afterwards.
    static bool packed_role(const GraphOp& op, size_t k) {
        // Input 1 is the filter or weights and input 2 the bias; for a conv input list {x, w, b},
        // only x (k = 0) is read at run time.
        const bool packing = op.kind == OpKind::conv_2d || op.kind == OpKind::depthwise_conv_2d ||
                             op.kind == OpKind::fully_connected;
        return packing && k >= 1;
    }

    // Constants read during a run need room for XNNPACK's over-reads, like the arena.
    void place_runtime_constants() {
        std::vector<bool> runtime(graph.tensors.size(), false);
        for (const GraphOp& op : graph.ops) {
            for (size_t k = 0; k < op.inputs.size(); ++k) {
                if (op.inputs[k] >= 0 && !packed_role(op, k)) runtime[op.inputs[k]] = true;
            }
        }
        // A constant graph output is marked too, so its output view has a buffer to point at.
        for (int t : graph.outputs) runtime[t] = true;
        for (size_t t = 0; t < graph.tensors.size(); ++t) {
            GraphTensor& tensor = graph.tensors[t];
            // Integer constants (mean axes, pad amounts) are read from graph.tensors during build
            // and get no data pointer.
            if (!runtime[t] || !tensor.is_constant || tensor.type != ElementType::float32) continue;
            std::vector<float> padded(tensor.f32.size() + XNN_EXTRA_BYTES / sizeof(float), 0.0f);
            std::copy(tensor.f32.begin(), tensor.f32.end(), padded.begin());
            padded_constants.push_back(std::move(padded));
            data[t] = padded_constants.back().data();
        }
    }

    // Must run after every build_op, since creation reads filters and biases from these float
    // vectors. A constant also read at run time by any operator keeps its values.
    void release_packed_weights() {
        std::vector<bool> keep(graph.tensors.size(), false);
        for (const GraphOp& op : graph.ops) {
            for (size_t k = 0; k < op.inputs.size(); ++k) {
                if (op.inputs[k] >= 0 && !packed_role(op, k)) keep[op.inputs[k]] = true;
            }
        }
        for (size_t t = 0; t < graph.tensors.size(); ++t) {
            if (graph.tensors[t].is_constant && !keep[t]) graph.tensors[t].f32 = {};
        }
    }

    // Wrapping the raw operator at once means a setup check that throws still deletes it.
    OperatorPtr adopt(xnn_operator_t op) { return OperatorPtr(op); }

    // The pointers are taken now, after memory is placed; graph.ops is not resized afterwards, so
    // &op stays valid.
    void add_host_step(size_t i) {
        const GraphOp& op = graph.ops[i];
        Step step;
        step.host_op = &op;
        for (int in : op.inputs) step.host_args.push_back(in >= 0 ? data[in] : nullptr);
        step.host_out = data[op.outputs[0]];
        steps.push_back(std::move(step));
    }

    void add_step(OperatorPtr op) {
        Step step;
        step.op = std::move(op);
        steps.push_back(std::move(step));
    }

    // Fills before/after padding for one spatial axis. For same padding, with in 7, out 4, filter
    // 3, stride 2 and dilation 1, the total is 3 * 2 + 3 - 7 = 2, which gives 1 and 1; an odd
    // total of 3 gives 1 before and 2 after. Valid padding gives 0 and 0.
    static void window_padding(int in, int out, int filter, int stride, int dilation,
                               Padding padding, int explicit_before, int explicit_after,
                               uint32_t& before, uint32_t& after) {
        before = after = 0;
        if (padding == Padding::explicit_pads) {
            before = static_cast<uint32_t>(explicit_before);
            // A ceil-rounded pooling output ends past the input and its declared padding.
            const int effective = (filter - 1) * dilation + 1;
            // With in 5, out 3, filter 2, stride 2 and no declared padding, needed = 2 * 2 + 2 - 5
            // - 0 = 1, so after becomes 1.
            const int needed = (out - 1) * stride + effective - in - explicit_before;
            after = static_cast<uint32_t>(std::max(explicit_after, needed));
            return;
        }
        if (padding != Padding::same) return;
        const int effective = (filter - 1) * dilation + 1;
        const int total = std::max((out - 1) * stride + effective - in, 0);
        before = static_cast<uint32_t>(total / 2);
        after = static_cast<uint32_t>(total - total / 2);
    }

    // Shapes are NHWC: index 1 is height, 2 width, 3 channels. A depthwise convolution is one
    // group per input channel with one input channel and depth_multiplier outputs each. Otherwise
    // o.groups splits the input and output channels evenly.
    void build_conv(size_t i, bool depthwise) {
        const GraphOp& op = graph.ops[i];
        const OpOptions& o = op.options;
        const int source = op.inputs[0];
        const auto& is = shape(source);
        const auto& os = shape(op.outputs[0]);
        uint32_t top, bottom, left, right;
        window_padding(is[1], os[1], o.filter_h, o.stride_h, o.dilation_h, o.padding, o.pad_top,
                       o.pad_bottom, top, bottom);
        window_padding(is[2], os[2], o.filter_w, o.stride_w, o.dilation_w, o.padding, o.pad_left,
                       o.pad_right, left, right);
        const float* filter = graph.tensors[op.inputs[1]].f32.data();
        const float* bias = op.inputs.size() > 2 && op.inputs[2] >= 0
                                ? graph.tensors[op.inputs[2]].f32.data()
                                : nullptr;
        const size_t ic = is[3];
        const size_t oc = os[3];
        xnn_operator_t raw = nullptr;
        // XNNPACK takes the padding in top, right, bottom, left order, which is why the arguments
        // are not in the order computed above.
        check(xnn_create_convolution2d_nhwc_f32(
                  top, right, bottom, left, o.filter_h, o.filter_w, o.stride_h, o.stride_w,
                  o.dilation_h, o.dilation_w, depthwise ? ic : o.groups,
                  depthwise ? 1 : ic / o.groups, depthwise ? o.depth_multiplier : oc / o.groups, ic,
                  oc, filter, bias, activation_min(o.activation), activation_max(o.activation),
                  depthwise ? XNN_FLAG_DEPTHWISE_CONVOLUTION : 0, &raw),
              i, "creating it");
        OperatorPtr p = adopt(raw);
        // Setup binds the arena addresses of input and output for every later run, so the arena
        // must not move after this.
        check(xnn_setup_convolution2d_nhwc_f32(p.get(), is[0], is[1], is[2], data[source],
                                               data[op.outputs[0]], setup_pool()),
              i, "setting it up");
        add_step(std::move(p));
    }

    // Copies `rows` rows of `row` 32-bit values between strided buffers; x32 moves floats bit for
    // bit. A zero-sized copy adds no step.
    void build_copy(size_t i, const float* src, float* dst, size_t rows, size_t row,
                    size_t src_stride, size_t dst_stride) {
        if (rows == 0 || row == 0) return;
        xnn_operator_t raw = nullptr;
        check(xnn_create_copy_nc_x32(row, src_stride, dst_stride, 0, &raw), i, "creating a copy");
        OperatorPtr p = adopt(raw);
        check(xnn_setup_copy_nc_x32(p.get(), rows, src, dst, setup_pool()), i, "setting up a copy");
        add_step(std::move(p));
    }

    // Cases that return have added their step, or need none for an empty output. Cases that break
    // fall through to a plain-loop step.
    void build_op(size_t i) {
        const GraphOp& op = graph.ops[i];
        const OpOptions& o = op.options;
        const int out = op.outputs[0];
        const auto& os = shape(out);
        const size_t count = element_count(os);
        float* dst = data[out];
        xnn_operator_t raw = nullptr;
        switch (op.kind) {
            case OpKind::conv_2d:
                build_conv(i, false);
                return;
            case OpKind::depthwise_conv_2d:
                build_conv(i, true);
                return;
            case OpKind::add:
            case OpKind::multiply:
            case OpKind::subtract: {
                const auto& a = shape(op.inputs[0]);
                const auto& b = shape(op.inputs[1]);
                // Shapes beyond XNNPACK's rank limit run as a plain loop; otherwise both shapes go
                // to the nd setup, so XNNPACK handles broadcasting.
                if (a.size() > XNN_MAX_TENSOR_DIMS || b.size() > XNN_MAX_TENSOR_DIMS) break;
                if (count == 0) return;
                const float lo = activation_min(o.activation);
                const float hi = activation_max(o.activation);
                const auto create = op.kind == OpKind::add        ? xnn_create_add_nd_f32
                                    : op.kind == OpKind::multiply ? xnn_create_multiply_nd_f32
                                                                  : xnn_create_subtract_nd_f32;
                const auto setup = op.kind == OpKind::add        ? xnn_setup_add_nd_f32
                                   : op.kind == OpKind::multiply ? xnn_setup_multiply_nd_f32
                                                                 : xnn_setup_subtract_nd_f32;
                check(create(lo, hi, 0, &raw), i, "creating it");
                OperatorPtr p = adopt(raw);
                const std::vector<size_t> sa(a.begin(), a.end());
                const std::vector<size_t> sb(b.begin(), b.end());
                check(setup(p.get(), sa.size(), sa.data(), sb.size(), sb.data(), data[op.inputs[0]],
                            data[op.inputs[1]], dst, setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::relu:
            case OpKind::elu: {
                if (count == 0) return;
                if (op.kind == OpKind::relu) {
                    // relu is a clamp to [0, infinity). Channels equal to the element count with a
                    // batch of 1 treat the whole tensor as one row.
                    check(xnn_create_clamp_nc_f32(count, count, count, 0.0f,
                                                  std::numeric_limits<float>::infinity(), 0, &raw),
                          i, "creating it");
                } else {
                    check(xnn_create_elu_nc_f32(count, count, count, o.alpha, 0, &raw), i,
                          "creating it");
                }
                OperatorPtr p = adopt(raw);
                const auto setup =
                    op.kind == OpKind::relu ? xnn_setup_clamp_nc_f32 : xnn_setup_elu_nc_f32;
                check(setup(p.get(), 1, data[op.inputs[0]], dst, setup_pool()), i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::softmax: {
                // XNNPACK normalises over the innermost dimension only.
                size_t inner = 1;
                // For shape [1, 10, 4], axis 2 gives inner 1, channels 4 and a batch of 10 rows;
                // axis 1 gives inner 4 and runs as a plain loop.
                for (size_t d = o.axis + 1; d < os.size(); ++d) inner *= os[d];
                const size_t channels = os[o.axis];
                if (inner != 1 || count == 0 || channels == 0) break;
                check(xnn_create_softmax_nc_f32(channels, channels, channels, 0, &raw), i,
                      "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_softmax_nc_f32(p.get(), count / channels, data[op.inputs[0]], dst,
                                               setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::transpose:
            case OpKind::detection_output:
                break;  // plain loops: XNNPACK has no kernel for these
            case OpKind::concatenation: {
                // For output [1, 4, 4, 6] on axis 3 from inputs of 2 and 4 channels, outer is 16,
                // inner 1 and out_row 6. The first input copies 16 rows of 2 at offset 0 and the
                // second 16 rows of 4 at offset 2, each with destination stride 6.
                if (o.activation != Activation::none) break;
                size_t outer = 1;
                for (int d = 0; d < o.axis; ++d) outer *= os[d];
                size_t inner = 1;
                for (size_t d = o.axis + 1; d < os.size(); ++d) inner *= os[d];
                const size_t out_row = os[o.axis] * inner;
                size_t offset = 0;
                for (int in : op.inputs) {
                    const size_t row = shape(in)[o.axis] * inner;
                    build_copy(i, data[in], dst + offset, outer, row, row, out_row);
                    offset += row;
                }
                return;
            }
            case OpKind::reshape:
                // A reshape keeps element order, so it is one flat row of `count` values.
                build_copy(i, data[op.inputs[0]], dst, 1, count, count, count);
                return;
            case OpKind::depth_to_space: {
                const auto& is = shape(op.inputs[0]);
                // Output channels, input channel stride and output channel stride come from the
                // NHWC shapes; the block size sets how depth moves into space.
                check(
                    xnn_create_depth_to_space_nhwc_x32(os[3], is[3], os[3], o.block_size, 0, &raw),
                    i, "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_depth_to_space_nhwc_x32(p.get(), is[0], is[1], is[2],
                                                        data[op.inputs[0]], dst, setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::fully_connected: {
                const auto& ws = shape(op.inputs[1]);
                // Weights are [units, depth]. The batch is the input's elements divided by depth,
                // so input [2, 3, 8] with depth 8 runs 6 rows.
                const size_t units = ws[0];
                const size_t depth = ws[1];
                const float* bias = op.inputs.size() > 2 && op.inputs[2] >= 0
                                        ? graph.tensors[op.inputs[2]].f32.data()
                                        : nullptr;
                check(xnn_create_fully_connected_nc_f32(
                          depth, units, depth, units, graph.tensors[op.inputs[1]].f32.data(), bias,
                          activation_min(o.activation), activation_max(o.activation), 0, &raw),
                      i, "creating it");
                OperatorPtr p = adopt(raw);
                const size_t batch = element_count(shape(op.inputs[0])) / depth;
                check(xnn_setup_fully_connected_nc_f32(p.get(), batch, data[op.inputs[0]], dst,
                                                       setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::logistic: {
                if (count == 0) return;
                check(xnn_create_sigmoid_nc_f32(count, count, count, 0, &raw), i, "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_sigmoid_nc_f32(p.get(), 1, data[op.inputs[0]], dst, setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::max_pool_2d: {
                // XNNPACK has no 1x1 pooling; that rare case runs as a plain loop.
                if (o.filter_h * o.filter_w <= 1) break;
                const auto& is = shape(op.inputs[0]);
                uint32_t top, bottom, left, right;
                window_padding(is[1], os[1], o.filter_h, o.stride_h, 1, o.padding, o.pad_top,
                               o.pad_bottom, top, bottom);
                window_padding(is[2], os[2], o.filter_w, o.stride_w, 1, o.padding, o.pad_left,
                               o.pad_right, left, right);
                // Pooling has no dilation, so both dilations are 1, and channels serve as both
                // input and output strides.
                check(xnn_create_max_pooling2d_nhwc_f32(
                          top, right, bottom, left, o.filter_h, o.filter_w, o.stride_h, o.stride_w,
                          1, 1, is[3], is[3], is[3], activation_min(o.activation),
                          activation_max(o.activation), 0, &raw),
                      i, "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_max_pooling2d_nhwc_f32(p.get(), is[0], is[1], is[2],
                                                       data[op.inputs[0]], dst, setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::mean: {
                // Averaging over height and width of an NHWC tensor is global average pooling.
                const auto& is = shape(op.inputs[0]);
                std::vector<int> axes;
                for (int32_t a : graph.tensors[op.inputs[1]].i32) {
                    // Negative axes count from the end, so {-3, -2} on a 4-D input becomes {1, 2};
                    // sorting and dropping duplicates make {2, 1, 1} match too.
                    axes.push_back(a < 0 ? a + static_cast<int>(is.size()) : a);
                }
                std::sort(axes.begin(), axes.end());
                axes.erase(std::unique(axes.begin(), axes.end()), axes.end());
                if (is.size() != 4 || axes != std::vector<int>{1, 2} || is[3] == 0) break;
                // Bounds of minus and plus infinity apply no clamping to the averages.
                check(xnn_create_global_average_pooling_nwc_f32(
                          is[3], is[3], is[3], -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::infinity(), 0, &raw),
                      i, "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_global_average_pooling_nwc_f32(
                          p.get(), is[0], is[1] * is[2], data[op.inputs[0]], dst, setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::pad: {
                const auto& is = shape(op.inputs[0]);
                if (is.size() > XNN_MAX_TENSOR_DIMS || count == 0) break;
                // The pads tensor holds a before and after pair per dimension in order, so
                // dimension d reads entries 2d and 2d + 1.
                const auto& pads = graph.tensors[op.inputs[1]].i32;
                std::vector<size_t> in_shape(is.begin(), is.end());
                std::vector<size_t> before, after;
                for (size_t d = 0; d < is.size(); ++d) {
                    before.push_back(pads[2 * d]);
                    after.push_back(pads[2 * d + 1]);
                }
                const uint32_t zero = 0;
                // The fill value is a 32-bit zero, which is 0.0f as a float.
                check(xnn_create_constant_pad_nd_x32(&zero, 0, &raw), i, "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_constant_pad_nd_x32(p.get(), in_shape.size(), in_shape.data(),
                                                    before.data(), after.data(), data[op.inputs[0]],
                                                    dst, setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::prelu: {
                // XNNPACK takes one slope per channel; other slope layouts run as a plain loop.
                const GraphTensor& alpha = graph.tensors[op.inputs[1]];
                if (os.empty() || !alpha.is_constant || count == 0) break;
                const size_t channels = os.back();
                const size_t slopes = element_count(alpha.shape);
                // A single slope is spread over every channel; for example, alpha [1, 1, 16] on 16
                // output channels is used as is.
                bool per_channel = alpha.shape.empty() || alpha.shape.back() == os.back() ||
                                   alpha.shape.back() == 1;
                if (!per_channel || (slopes != channels && slopes != 1)) break;
                std::vector<float> slope(channels, alpha.f32.empty() ? 0.0f : alpha.f32[0]);
                if (slopes == channels) slope = alpha.f32;
                check(xnn_create_prelu_nc_f32(channels, channels, channels, slope.data(), 0, &raw),
                      i, "creating it");
                OperatorPtr p = adopt(raw);
                check(xnn_setup_prelu_nc_f32(p.get(), count / channels, data[op.inputs[0]], dst,
                                             setup_pool()),
                      i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::resize_bilinear: {
                const auto& is = shape(op.inputs[0]);
                if (count == 0) return;
                uint32_t flags = 0;
                // align_corners wins over half-pixel centres; with neither set, XNNPACK's
                // TensorFlow legacy mode is used, and half-pixel centres alone leave the flags at
                // 0.
                if (o.align_corners) {
                    flags = XNN_FLAG_ALIGN_CORNERS;
                } else if (!o.half_pixel_centers) {
                    flags = XNN_FLAG_TENSORFLOW_LEGACY_MODE;
                }
                check(xnn_create_resize_bilinear2d_nhwc_f32(is[3], is[3], is[3], flags, &raw), i,
                      "creating it");
                OperatorPtr p = adopt(raw);
                check(
                    xnn_setup_resize_bilinear2d_nhwc_f32(p.get(), is[0], is[1], is[2], os[1], os[2],
                                                         data[op.inputs[0]], dst, setup_pool()),
                    i, "setting it up");
                add_step(std::move(p));
                return;
            }
            case OpKind::densify:
            case OpKind::dequantize:
                return;  // folded into constants during preparation
        }
        add_host_step(i);
    }
};

std::unique_ptr<Network> make_xnnpack_executor(Graph graph, int threads, const std::string& origin,
                                               const std::vector<int>& fewer_threads) {
    return std::make_unique<XnnpackExecutor>(std::move(graph), threads, origin, fewer_threads);
}

namespace {

// One thread or fewer gives a null pool, which XNNPACK runs on the calling thread.
PoolPtr make_pool(int threads) {
    if (threads <= 1) return nullptr;
    PoolPtr pool(pthreadpool_create(static_cast<size_t>(threads)));
    if (!pool) throw RuntimeError("Cannot start " + std::to_string(threads) + " threads");
    return pool;
}

}  // namespace

// The base is built from `graph` in the initialiser list, before the body moves it into Impl. The
// order below matters: pools exist before setup and memory is planned before constants are placed.
// Every operator is built before packed weights are freed, and slots and views last, once
// addresses are final.
XnnpackExecutor::XnnpackExecutor(Graph graph, int threads, const std::string& origin,
                                 const std::vector<int>& fewer_threads)
    : Network(tensor_infos(graph, graph.inputs), tensor_infos(graph, graph.outputs)),
      impl_(std::make_unique<Impl>()) {
    check_thread_counts(threads, fewer_threads);
    initialize_xnnpack();
    Impl& m = *impl_;
    m.graph = std::move(graph);
    m.origin = origin;
    m.pools.emplace_back(threads, make_pool(threads));
    m.running = m.setup_pool();
    // A count equal to one already made, including `threads`, reuses that pool.
    for (int fewer : fewer_threads) {
        const bool known = std::any_of(m.pools.begin(), m.pools.end(),
                                       [&](const auto& entry) { return entry.first == fewer; });
        if (!known) m.pools.emplace_back(fewer, make_pool(fewer));
    }
    m.plan_memory();
    m.place_runtime_constants();
    for (size_t i = 0; i < m.graph.ops.size(); ++i) m.build_op(i);
    m.release_packed_weights();
    for (int t : m.graph.inputs) m.input_slots.push_back(m.data[t]);
    for (int t : m.graph.outputs) {
        m.output_views.emplace_back(m.data[t], element_count(m.graph.tensors[t].shape));
    }
}

XnnpackExecutor::~XnnpackExecutor() = default;

// Only counts prepared at construction are accepted: loaded with 4 and fewer {1}, set_threads(1)
// selects the null pool and set_threads(2) throws.
void XnnpackExecutor::set_threads(int threads) {
    Impl& m = *impl_;
    for (const auto& [count, pool] : m.pools) {
        if (count == threads) {
            m.running = pool.get();
            return;
        }
    }
    throw ValueError("Model " + m.origin + " was not loaded to run on " + std::to_string(threads) +
                     " threads");
}

void XnnpackExecutor::execute(std::span<const std::span<const float>> inputs,
                              std::vector<std::span<const float>>& outputs) {
    Impl& m = *impl_;
    // Each input span is copied into its arena slot in graph-input order before any step runs.
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::copy(inputs[i].begin(), inputs[i].end(), m.input_slots[i]);
    }
    for (Step& step : m.steps) {
        if (step.op) {
            const xnn_status status = xnn_run_operator(step.op.get(), m.running);
            if (status != xnn_status_success) {
                throw RuntimeError("Running model " + m.origin + " failed in XNNPACK (status " +
                                   std::to_string(static_cast<int>(status)) + ")");
            }
        } else {
            run_reference_op(m.graph, *step.host_op, step.host_args, step.host_out);
        }
    }
    if (m.running != nullptr) {
        // Let the workers sleep until the next run instead of spinning on the cores the rest of
        // the program needs between frames (about 20 ms each otherwise). The empty task must
        // reach every worker: a range of one runs on the calling thread alone and leaves the
        // workers spinning.
        pthreadpool_parallelize_1d(
            m.running, [](void*, size_t) {}, nullptr, pthreadpool_get_threads_count(m.running),
            PTHREADPOOL_FLAG_YIELD_WORKERS);
    }
    // The views point into the arena and padded constants, so the next execute overwrites what
    // they show.
    outputs = m.output_views;
}

}  // namespace vantor::inference
