/*
 * Checks a loaded Graph and rewrites it in place before an executor runs it. Preparer::run walks
 * the operators in order and tracks which tensors already hold a value, so an operator that reads
 * an unwritten tensor, or writes a written one, fails. DEQUANTIZE and DENSIFY of constants are
 * evaluated here and dropped; every other operator goes through check_op, which validates it and
 * normalises its options. Three passes then fold zero PADs into convolutions, fold per-channel
 * constant Adds into biases, and fuse lone ReLUs, after which constants no longer read lose their
 * data. Every failure is a ValueError naming the model and, where there is one, the operator.
 */
#include "inference/graph_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/errors.hpp"

namespace vantor::inference {
namespace {

// The largest element count any checked output may have: 2^24, about 16.8 million floats (64 MiB
// of float32). It is checked as the product grows, so the product never overflows int64.
constexpr int64_t kMaxPreparedElements = int64_t{1} << 24;

// One preparation of one graph. It holds the graph by reference, plus the current operator's label
// so every message can name it. It is used once, through prepare_graph.
class Preparer {
  public:
    Preparer(Graph& graph, const std::string& origin) : g_(graph), origin_(origin) {}

    void run() {
        // Constants have a value from the start. Graph inputs are marked next; every other tensor
        // only once an operator writes it.
        available_.assign(g_.tensors.size(), false);
        for (size_t i = 0; i < g_.tensors.size(); ++i) available_[i] = g_.tensors[i].is_constant;
        for (int i : g_.inputs) {
            GraphTensor& t = g_.tensors[i];
            if (t.is_constant) fail("graph input " + t.name + " is a constant");
            if (t.type != ElementType::float32) fail("graph input " + t.name + " is not float32");
            available_[i] = true;
        }
        // The kept operators go into a new list in their original order, so folded ones drop out
        // and the list stays in execution order.
        std::vector<GraphOp> kept;
        for (size_t i = 0; i < g_.ops.size(); ++i) {
            GraphOp& op = g_.ops[i];
            // Example label: "operator 4 (CONV_2D)". The index is the operator's position as
            // loaded, before any operator is dropped.
            label_ = "operator " + std::to_string(i) + " (" + op_kind_name(op.kind) + ")";
            // Every later pass reads only outputs[0], so exactly one output is required.
            if (op.outputs.size() != 1) fail(label_ + " must have exactly one output");
            for (int in : op.inputs) {
                // Inputs of -1 are omitted optional inputs and are skipped. Checking in list order
                // also rejects a graph whose operators are out of order or form a cycle.
                if (in >= 0 && !available_[in]) {
                    fail(label_ + " reads tensor " + g_.tensors[in].name +
                         " before anything writes it");
                }
            }
            const int out = op.outputs[0];
            // Single assignment: no tensor is written twice. Constants count as written from the
            // start, so an operator can never overwrite one.
            if (available_[out]) {
                fail(label_ + " writes tensor " + g_.tensors[out].name +
                     ", which already has a value");
            }
            // A folded operator leaves constant data in its output and is not kept; later readers
            // see that output as an ordinary constant.
            if (fold_constant(op)) {
                available_[out] = true;
                continue;
            }
            // check_op may rewrite the options (normalised axes, groups, filter size, depth
            // multiplier), so the operator is moved into the kept list only afterwards.
            check_op(op);
            available_[out] = true;
            kept.push_back(std::move(op));
        }
        // The pass order matters. fold_pads runs first, so a convolution that absorbed a PAD can
        // still take a bias. fuse_relus runs last, so a ReLU after a folded bias Add finds the
        // convolution as the writer of its input rather than the Add.
        g_.ops = std::move(kept);
        fold_pads();
        fold_bias_adds();
        fuse_relus();
        // Constants count as written, so a float32 constant can be a graph output.
        for (int o : g_.outputs) {
            if (!available_[o]) fail("graph output " + g_.tensors[o].name + " is never written");
            if (g_.tensors[o].type != ElementType::float32) {
                fail("graph output " + g_.tensors[o].name + " is not float32");
            }
        }
        // Runs last, once the passes have dropped the operators that read pad amounts and replaced
        // biases.
        release_unused_constants();
    }

  private:
    // [[noreturn]] lets the helpers below return a reference after a failed check without a dummy
    // value.
    [[noreturn]] void fail(const std::string& reason) const {
        throw ValueError("Cannot load model " + origin_ + ": " + reason);
    }

    // An index past the input list and an omitted (-1) input both count as missing.
    const GraphTensor& input(const GraphOp& op, size_t k) const {
        if (k >= op.inputs.size() || op.inputs[k] < 0) {
            fail(label_ + " lacks input " + std::to_string(k));
        }
        return g_.tensors[op.inputs[k]];
    }

    // Sparse tensors must be densified by a DENSIFY first; the operators checked here take dense
    // float32 data only.
    const GraphTensor& float_input(const GraphOp& op, size_t k) const {
        const GraphTensor& t = input(op, k);
        if (t.type != ElementType::float32) fail(label_ + " input " + t.name + " is not float32");
        if (t.sparsity) fail(label_ + " input " + t.name + " is sparse");
        return t;
    }

    const GraphTensor& constant_float(const GraphOp& op, size_t k) const {
        const GraphTensor& t = float_input(op, k);
        if (!t.is_constant) fail(label_ + " needs " + t.name + " to be a constant");
        return t;
    }

    // Returns the int32 data, which callers read as axes, paddings or sizes.
    const std::vector<int32_t>& constant_ints(const GraphOp& op, size_t k) const {
        const GraphTensor& t = input(op, k);
        if (t.type != ElementType::int32 || !t.is_constant || t.sparsity) {
            fail(label_ + " needs " + t.name + " to be an int32 constant");
        }
        return t.i32;
    }

    void require_rank(const GraphTensor& t, size_t rank) const {
        if (t.shape.size() != rank) {
            fail(label_ + " needs " + t.name + " to have " + std::to_string(rank) +
                 " dimensions, not " + shape_text(t.shape));
        }
    }

    // Both bounds are inclusive.
    void require_inputs(const GraphOp& op, size_t min, size_t max) const {
        if (op.inputs.size() < min || op.inputs.size() > max) {
            fail(label_ + " has " + std::to_string(op.inputs.size()) + " inputs");
        }
    }

    // ---- constant folding --------------------------------------------------------------------

    bool fold_constant(const GraphOp& op) {
        // Only DEQUANTIZE and DENSIFY are evaluated at load. Both need a constant input with the
        // output's exact shape.
        if (op.kind != OpKind::dequantize && op.kind != OpKind::densify) return false;
        require_inputs(op, 1, 1);
        const GraphTensor& in = input(op, 0);
        GraphTensor& out = g_.tensors[op.outputs[0]];
        if (!in.is_constant) fail(label_ + " is only supported on constant weights");
        if (in.shape != out.shape) fail(label_ + " changes the shape of " + in.name);
        if (op.kind == OpKind::densify) {
            if (!in.sparsity) fail(label_ + " input " + in.name + " is not sparse");
            if (in.type != out.type) fail(label_ + " changes the element type");
            densify(in, out);
        } else {
            if (in.sparsity) fail(label_ + " input " + in.name + " is sparse");
            if (out.type != ElementType::float32) fail(label_ + " output is not float32");
            // float16 weights become float32 element by element through half_to_float; float32
            // input is copied as it is.
            if (in.type == ElementType::float16) {
                out.f32.resize(in.f16.size());
                std::transform(in.f16.begin(), in.f16.end(), out.f32.begin(), half_to_float);
            } else if (in.type == ElementType::float32) {
                out.f32 = in.f32;
            } else {
                fail(label_ + " only supports float16 weights");
            }
        }
        // Marking the output constant is what lets later operators accept it as a filter, weights
        // or bias.
        out.is_constant = true;
        return true;
    }

    // Rebuilds the dense tensor from its sparse description. Levels are visited in traversal
    // order: a dense level enumerates every index of its dimension, and a sparse level takes
    // indices from its segment for the parent. Values are consumed in the order the walk reaches
    // leaves. Example: a 2x3 matrix, traversal [0, 1], level 0 dense, level 1 sparse with segments
    // [0, 1, 3], indices [2, 0, 1] and values [a, b, c], fills offsets 2, 3, 4. The result is [0,
    // 0, a, b, c, 0].
    void densify(const GraphTensor& in, GraphTensor& out) {
        const Sparsity& sp = *in.sparsity;
        const size_t rank = in.shape.size();
        if (!sp.block_map.empty()) fail(label_ + " uses block sparsity, which is not supported");
        if (sp.traversal_order.size() != rank || sp.levels.size() != rank) {
            fail(label_ + " has a sparsity description that does not match " + in.name);
        }
        std::vector<bool> seen(rank, false);
        for (int d : sp.traversal_order) {
            // The traversal order must be a permutation of 0 to rank-1; this is checked before
            // anything is indexed through it.
            if (d < 0 || static_cast<size_t>(d) >= rank || seen[d]) {
                fail(label_ + " has an invalid traversal order");
            }
            seen[d] = true;
        }
        for (size_t l = 0; l < rank; ++l) {
            if (!sp.levels[l].sparse &&
                sp.levels[l].dense_size != in.shape[sp.traversal_order[l]]) {
                fail(label_ + " has a dense level that does not match the shape");
            }
        }
        // Row-major strides of the dense shape; [2, 3, 4] gives 12, 4, 1.
        std::vector<size_t> strides(rank, 1);
        for (size_t d = rank; d-- > 1;) strides[d - 1] = strides[d] * in.shape[d];
        const size_t values = in.type == ElementType::float16 ? in.f16.size() : in.f32.size();
        const size_t count = element_count(in.shape);
        if (in.type == ElementType::float16) {
            // Zero-filled, so positions that no index reaches stay zero.
            out.f16.assign(count, 0);
        } else if (in.type == ElementType::float32) {
            out.f32.assign(count, 0.0f);
        } else {
            fail(label_ + " only supports float weights");
        }
        size_t next_value = 0;
        // Depth-first walk over the levels; `parent` is the position within the current level.
        auto walk = [&](auto&& self, size_t level, size_t parent, size_t offset) -> void {
            if (level == rank) {
                if (next_value >= values) fail(label_ + " has fewer values than its indices need");
                if (in.type == ElementType::float16) {
                    out.f16[offset] = in.f16[next_value];
                } else {
                    out.f32[offset] = in.f32[next_value];
                }
                ++next_value;
                return;
            }
            const SparseLevel& lv = sp.levels[level];
            const int dim = sp.traversal_order[level];
            const int extent = in.shape[dim];
            if (!lv.sparse) {
                // A dense level numbers each child parent*extent+i, which is the slot a following
                // sparse level uses to find its segment. For parent 1 and extent 3 that gives 3,
                // 4, 5.
                for (int i = 0; i < extent; ++i) {
                    self(self, level + 1, parent * extent + i, offset + i * strides[dim]);
                }
                return;
            }
            // Parent p's segment is [segments[p], segments[p+1]), so segments needs one more entry
            // than there are parents.
            if (parent + 1 >= lv.segments.size()) fail(label_ + " has too few sparse segments");
            const int32_t begin = lv.segments[parent];
            const int32_t end = lv.segments[parent + 1];
            if (begin < 0 || end < begin || static_cast<size_t>(end) > lv.indices.size()) {
                fail(label_ + " has inconsistent sparse segments");
            }
            for (int32_t i = begin; i < end; ++i) {
                const int32_t index = lv.indices[i];
                if (index < 0 || index >= extent) fail(label_ + " has a sparse index out of range");
                // A child of a sparse level is numbered by its position i in indices, not by the
                // index value itself.
                self(self, level + 1, static_cast<size_t>(i), offset + index * strides[dim]);
            }
        };
        walk(walk, 0, 0, 0);
        // Values and indices must match exactly; leftover values fail as well as missing ones.
        if (next_value != values) fail(label_ + " has more values than its indices use");
    }

    // ---- operator checks ---------------------------------------------------------------------

    void set_or_check_output(const GraphOp& op, const std::vector<int64_t>& shape) {
        // The computed shape arrives as int64, so sums and products of int dimensions cannot
        // overflow before this check. The declared output shape must already equal it; nothing
        // here writes the declared shape.
        GraphTensor& out = g_.tensors[op.outputs[0]];
        if (out.is_constant) fail(label_ + " writes constant tensor " + out.name);
        if (out.type != ElementType::float32)
            fail(label_ + " output " + out.name + " is not float32");
        int64_t count = 1;
        for (int64_t d : shape) {
            if (d < 0) fail(label_ + " gives a negative dimension");
            // Zero dimensions count as 1 toward the size bound, so the other dimensions are still
            // bounded. [0, 5000, 5000] counts 25,000,000 and fails.
            count *= std::max<int64_t>(d, 1);
            if (count > kMaxPreparedElements) fail(label_ + " gives a tensor that is too large");
        }
        std::vector<int> computed(shape.begin(), shape.end());
        if (out.shape != computed) {
            fail(label_ + " gives shape " + shape_text(computed) + " but " + out.name +
                 " is declared " + shape_text(out.shape));
        }
    }

    // int64 copies of shapes, so check_op's shape arithmetic is done in 64 bits.
    static std::vector<int64_t> widen(const std::vector<int>& s) { return {s.begin(), s.end()}; }

    // Numpy-style broadcasting aligned at the last dimension, with missing leading dimensions
    // taken as 1. [1, 8, 8, 16] with [16] gives [1, 8, 8, 16]; [2, 3] with [4, 3] fails.
    std::vector<int64_t> broadcast(const std::vector<int>& a, const std::vector<int>& b) const {
        const size_t rank = std::max(a.size(), b.size());
        std::vector<int64_t> out(rank);
        for (size_t i = 0; i < rank; ++i) {
            const int da = i + a.size() >= rank ? a[i + a.size() - rank] : 1;
            const int db = i + b.size() >= rank ? b[i + b.size() - rank] : 1;
            if (da != db && da != 1 && db != 1) {
                fail(label_ + " cannot broadcast " + shape_text(a) + " with " + shape_text(b));
            }
            // Where one side is 1 the other side wins, so 0 against 1 gives 0.
            out[i] = da == 1 ? db : da;
        }
        return out;
    }

    // Output length of a sliding window along one dimension. SAME gives ceil(in / stride): 7 with
    // stride 2 gives 4. Otherwise it is (in + pads - effective) / stride + 1, where effective is
    // the dilated filter span. For in 7, filter 3, dilation 2 (effective 5) and stride 1, that
    // gives 3.
    int64_t window_output(int64_t in, int64_t filter, int64_t stride, int64_t dilation,
                          Padding padding, int64_t pad_before = 0, int64_t pad_after = 0) const {
        // Far beyond any real model; keeps window arithmetic well inside int.
        constexpr int64_t kMaxWindow = 4096;
        if (stride < 1 || dilation < 1 || filter < 1 || stride > kMaxWindow ||
            dilation > kMaxWindow || filter > kMaxWindow) {
            fail(label_ + " has an invalid window");
        }
        const int64_t effective = (filter - 1) * dilation + 1;
        // SAME returns before the window-size check, so a filter larger than its input is accepted
        // there.
        if (padding == Padding::same) return (in + stride - 1) / stride;
        if (padding == Padding::explicit_pads) {
            if (pad_before < 0 || pad_after < 0 || pad_before > kMaxWindow ||
                pad_after > kMaxWindow) {
                fail(label_ + " has invalid padding");
            }
            in += pad_before + pad_after;
        }
        if (in < effective) fail(label_ + " has a window larger than its input");
        return (in - effective) / stride + 1;
    }

    // Per kind, checks the input count, types, ranks and constness. It normalises options in place
    // and compares the computed output shape with the declared one.
    void check_op(GraphOp& op) {
        OpOptions& o = op.options;
        switch (op.kind) {
            case OpKind::add:
            case OpKind::multiply:
            case OpKind::subtract: {
                require_inputs(op, 2, 2);
                const auto& a = float_input(op, 0);
                const auto& b = float_input(op, 1);
                set_or_check_output(op, broadcast(a.shape, b.shape));
                break;
            }
            case OpKind::concatenation: {
                require_inputs(op, 1, 256);
                const auto& first = float_input(op, 0);
                const int rank = static_cast<int>(first.shape.size());
                // Negative axes count from the end: -1 on rank 4 becomes 3, which the executors
                // then read.
                if (o.axis < 0) o.axis += rank;
                if (o.axis < 0 || o.axis >= rank) fail(label_ + " has an axis out of range");
                std::vector<int64_t> shape = widen(first.shape);
                for (size_t k = 1; k < op.inputs.size(); ++k) {
                    const auto& t = float_input(op, k);
                    bool ok = t.shape.size() == first.shape.size();
                    for (int d = 0; ok && d < rank; ++d) {
                        ok = d == o.axis || t.shape[d] == first.shape[d];
                    }
                    if (!ok) fail(label_ + " joins tensors of mismatched shapes");
                    // Only the join axis grows; all other dimensions must match the first input.
                    shape[o.axis] += t.shape[o.axis];
                }
                set_or_check_output(op, shape);
                break;
            }
            case OpKind::conv_2d:
            case OpKind::depthwise_conv_2d: {
                require_inputs(op, 2, 3);
                const auto& in = float_input(op, 0);
                const auto& filter = constant_float(op, 1);
                require_rank(in, 4);
                require_rank(filter, 4);
                // conv_2d filters are [O, kh, kw, I/groups] and depthwise filters are [1, kh, kw,
                // I*multiplier], so the output channel count comes from a different dimension in
                // each.
                int64_t out_channels = filter.shape[0];
                if (op.kind == OpKind::conv_2d) {
                    const int64_t groups = o.groups;
                    // Example: 32 input channels with groups 4 need a filter whose last dimension
                    // is 8, and O a multiple of 4.
                    if (groups < 1 || filter.shape[3] * groups != in.shape[3] ||
                        filter.shape[3] == 0 || out_channels % groups != 0) {
                        fail(label_ + " filter does not match the input channels");
                    }
                } else {
                    // groups is reset for depthwise, whatever the file set. Example: 16 input
                    // channels and a filter last dimension of 32 give depth multiplier 2.
                    o.groups = 1;
                    out_channels = filter.shape[3];
                    if (filter.shape[0] != 1 || in.shape[3] == 0 ||
                        out_channels % in.shape[3] != 0) {
                        fail(label_ + " filter does not match the input channels");
                    }
                    o.depth_multiplier = static_cast<int>(out_channels / in.shape[3]);
                }
                // The bias is optional. When present, it must hold one value per output channel,
                // whatever its shape.
                if (op.inputs.size() == 3 && op.inputs[2] >= 0) {
                    const auto& bias = constant_float(op, 2);
                    if (element_count(bias.shape) != static_cast<size_t>(out_channels)) {
                        fail(label_ + " bias does not match the output channels");
                    }
                }
                // The filter size is taken from the filter tensor and overwrites any value the
                // reader set.
                o.filter_h = filter.shape[1];
                o.filter_w = filter.shape[2];
                set_or_check_output(
                    op, {in.shape[0],
                         window_output(in.shape[1], o.filter_h, o.stride_h, o.dilation_h, o.padding,
                                       o.pad_top, o.pad_bottom),
                         window_output(in.shape[2], o.filter_w, o.stride_w, o.dilation_w, o.padding,
                                       o.pad_left, o.pad_right),
                         out_channels});
                break;
            }
            case OpKind::depth_to_space: {
                require_inputs(op, 1, 1);
                const auto& in = float_input(op, 0);
                require_rank(in, 4);
                const int64_t b = o.block_size;
                // The block must divide the channels by its square. With block 2, [1, 8, 8, 12]
                // gives [1, 16, 16, 3].
                if (b < 1 || b > 64 || in.shape[3] % (b * b) != 0) {
                    fail(label_ + " has a block size that does not divide the channels");
                }
                set_or_check_output(
                    op, {in.shape[0], in.shape[1] * b, in.shape[2] * b, in.shape[3] / (b * b)});
                break;
            }
            case OpKind::fully_connected: {
                require_inputs(op, 2, 3);
                const auto& in = float_input(op, 0);
                const auto& weights = constant_float(op, 1);
                require_rank(weights, 2);
                // Weights are [units, depth]. Without keep_dims the input is flattened into rows
                // of depth: [2, 3, 4] with depth 4 gives [6, units]. With keep_dims only the last
                // dimension is replaced, so it must equal depth.
                const int64_t units = weights.shape[0];
                const int64_t depth = weights.shape[1];
                if (depth == 0 || element_count(in.shape) % depth != 0) {
                    fail(label_ + " input does not match the weights");
                }
                if (op.inputs.size() == 3 && op.inputs[2] >= 0) {
                    const auto& bias = constant_float(op, 2);
                    if (element_count(bias.shape) != static_cast<size_t>(units)) {
                        fail(label_ + " bias does not match the weights");
                    }
                }
                std::vector<int64_t> shape;
                if (o.keep_dims) {
                    if (in.shape.empty() || in.shape.back() != depth) {
                        fail(label_ + " input does not match the weights");
                    }
                    shape = widen(in.shape);
                    shape.back() = units;
                } else {
                    shape = {static_cast<int64_t>(element_count(in.shape)) / depth, units};
                }
                set_or_check_output(op, shape);
                break;
            }
            case OpKind::softmax: {
                require_inputs(op, 1, 1);
                const auto& in = float_input(op, 0);
                const int rank = static_cast<int>(in.shape.size());
                if (o.axis < 0) o.axis += rank;
                if (o.axis < 0 || o.axis >= rank) fail(label_ + " has an axis out of range");
                set_or_check_output(op, widen(in.shape));
                break;
            }
            case OpKind::transpose: {
                require_inputs(op, 1, 1);
                const auto& in = float_input(op, 0);
                const size_t rank = in.shape.size();
                std::vector<bool> seen(rank, false);
                // Output dimension i is input dimension perm[i]: perm [0, 3, 1, 2] on [1, 8, 8, 3]
                // gives [1, 3, 8, 8].
                if (o.perm.size() != rank) fail(label_ + " permutation does not match the input");
                std::vector<int64_t> shape;
                for (int p : o.perm) {
                    if (p < 0 || static_cast<size_t>(p) >= rank || seen[p]) {
                        fail(label_ + " has an invalid permutation");
                    }
                    seen[p] = true;
                    shape.push_back(in.shape[p]);
                }
                set_or_check_output(op, shape);
                break;
            }
            // Priors are [1 or batch, 2 or 1, P*4], and P comes from their last dimension. Box
            // codes must hold exactly batch*P*4 values, and scores a whole multiple of batch*P
            // (the class count). Example: batch 1 and priors [1, 2, 1200] give P 300, so the box
            // codes hold 1200 values and the scores 300*C.
            case OpKind::detection_output: {
                require_inputs(op, 3, 3);
                const auto& loc = float_input(op, 0);
                const auto& conf = float_input(op, 1);
                const auto& priors = float_input(op, 2);
                const DetectionOptions& d = o.detection;
                require_rank(priors, 3);
                if (loc.shape.empty() || loc.shape[0] < 1 || conf.shape.empty() ||
                    conf.shape[0] != loc.shape[0]) {
                    fail(label_ + " box codes and scores disagree on the batch");
                }
                const int64_t batch = loc.shape[0];
                const int64_t prior_count = priors.shape[2] / 4;
                if (prior_count < 1 || priors.shape[2] % 4 != 0 ||
                    (priors.shape[0] != 1 && priors.shape[0] != batch) ||
                    (priors.shape[1] != 1 && priors.shape[1] != 2)) {
                    fail(label_ + " priors have shape " + shape_text(priors.shape));
                }
                // A single prior row carries no variances, which is allowed only when the box
                // codes already include them.
                if (priors.shape[1] == 1 && !d.variance_encoded_in_target) {
                    fail(label_ + " priors carry no variances");
                }
                if (static_cast<int64_t>(element_count(loc.shape)) != batch * prior_count * 4) {
                    fail(label_ + " box codes do not match the priors");
                }
                const int64_t scores = static_cast<int64_t>(element_count(conf.shape));
                if (scores == 0 || scores % (batch * prior_count) != 0) {
                    fail(label_ + " scores do not match the priors");
                }
                // top_k -1 keeps every candidate. keep_top_k fixes the rows per image, and so the
                // output size.
                if (d.keep_top_k < 1 || d.top_k < -1 || !std::isfinite(d.nms_threshold) ||
                    !std::isfinite(d.confidence_threshold)) {
                    fail(label_ + " has invalid selection limits");
                }
                set_or_check_output(op, {1, 1, batch * d.keep_top_k, 7});
                break;
            }
            case OpKind::relu:
            case OpKind::elu:
            case OpKind::logistic: {
                require_inputs(op, 1, 1);
                set_or_check_output(op, widen(float_input(op, 0).shape));
                break;
            }
            case OpKind::max_pool_2d: {
                require_inputs(op, 1, 1);
                const auto& in = float_input(op, 0);
                require_rank(in, 4);
                // Pooling has no dilation. With explicit pads, the first window must reach past
                // the top and left padding, and the last must start inside the input. Example: in
                // 4, filter 2, stride 2 and pads 1 and 1 give 3 outputs; the last starts at
                // (3-1)*2-1 = 3, inside.
                set_or_check_output(op, {in.shape[0],
                                         window_output(in.shape[1], o.filter_h, o.stride_h, 1,
                                                       o.padding, o.pad_top, o.pad_bottom),
                                         window_output(in.shape[2], o.filter_w, o.stride_w, 1,
                                                       o.padding, o.pad_left, o.pad_right),
                                         in.shape[3]});
                // Every window must hold at least one element of the input.
                if (o.padding == Padding::explicit_pads &&
                    (o.pad_top >= o.filter_h || o.pad_left >= o.filter_w ||
                     (g_.tensors[op.outputs[0]].shape[1] - 1) * o.stride_h - o.pad_top >=
                         in.shape[1] ||
                     (g_.tensors[op.outputs[0]].shape[2] - 1) * o.stride_w - o.pad_left >=
                         in.shape[2])) {
                    fail(label_ + " has a window entirely in its padding");
                }
                break;
            }
            case OpKind::mean: {
                require_inputs(op, 2, 2);
                const auto& in = float_input(op, 0);
                const auto& axes = constant_ints(op, 1);
                const int rank = static_cast<int>(in.shape.size());
                std::vector<bool> reduced(rank, false);
                // Axes may repeat or be negative. Each reduced dimension is dropped, or kept as 1
                // with keep_dims: [1, 7, 7, 64] over axes [1, 2] gives [1, 64], or [1, 1, 1, 64].
                for (int32_t a : axes) {
                    const int axis = a < 0 ? a + rank : a;
                    if (axis < 0 || axis >= rank) fail(label_ + " has an axis out of range");
                    reduced[axis] = true;
                }
                std::vector<int64_t> shape;
                for (int d = 0; d < rank; ++d) {
                    if (!reduced[d]) {
                        shape.push_back(in.shape[d]);
                        continue;
                    }
                    // A mean over zero elements would divide by zero.
                    if (in.shape[d] == 0) fail(label_ + " averages over an empty dimension");
                    if (o.keep_dims) shape.push_back(1);
                }
                set_or_check_output(op, shape);
                break;
            }
            case OpKind::pad: {
                require_inputs(op, 2, 2);
                const auto& in = float_input(op, 0);
                const auto& pads = constant_ints(op, 1);
                // Pads are (before, after) pairs per dimension: [1, 8, 8, 3] with 0,0,1,1,2,2,0,0
                // gives [1, 10, 12, 3].
                if (pads.size() != 2 * in.shape.size())
                    fail(label_ + " paddings do not match the input");
                std::vector<int64_t> shape = widen(in.shape);
                for (size_t d = 0; d < shape.size(); ++d) {
                    if (pads[2 * d] < 0 || pads[2 * d + 1] < 0)
                        fail(label_ + " has negative padding");
                    shape[d] += int64_t{pads[2 * d]} + pads[2 * d + 1];
                }
                set_or_check_output(op, shape);
                break;
            }
            case OpKind::prelu: {
                require_inputs(op, 2, 2);
                const auto& in = float_input(op, 0);
                const auto& alpha = float_input(op, 1);
                // The slope must broadcast onto the input without enlarging it; [1, 1, C] on [1,
                // H, W, C] fits.
                if (broadcast(in.shape, alpha.shape) != widen(in.shape)) {
                    fail(label_ + " slope does not fit the input");
                }
                set_or_check_output(op, widen(in.shape));
                break;
            }
            case OpKind::reshape: {
                require_inputs(op, 1, 2);
                const auto& in = float_input(op, 0);
                const GraphTensor& out = g_.tensors[op.outputs[0]];
                // Only the element counts are compared. The declared output shape is taken as the
                // new shape, and an optional second input is accepted but not read.
                if (element_count(in.shape) != element_count(out.shape)) {
                    fail(label_ + " cannot reshape " + shape_text(in.shape) + " to " +
                         shape_text(out.shape));
                }
                set_or_check_output(op, widen(out.shape));
                break;
            }
            case OpKind::resize_bilinear: {
                require_inputs(op, 2, 2);
                const auto& in = float_input(op, 0);
                const auto& size = constant_ints(op, 1);
                require_rank(in, 4);
                // The size is a constant (height, width) pair: [1, 64, 64, 3] with size [128, 128]
                // gives [1, 128, 128, 3].
                if (size.size() != 2 || size[0] < 1 || size[1] < 1) {
                    fail(label_ + " has an invalid output size");
                }
                if (o.align_corners && o.half_pixel_centers) {
                    fail(label_ + " cannot both align corners and use half-pixel centres");
                }
                if (in.shape[1] == 0 || in.shape[2] == 0) fail(label_ + " resizes an empty image");
                set_or_check_output(op, {in.shape[0], size[0], size[1], in.shape[3]});
                break;
            }
            // Never reached with these kinds, since fold_constant has already handled every
            // DENSIFY and DEQUANTIZE or failed.
            case OpKind::densify:
            case OpKind::dequantize:
                break;  // folded before this point
        }
    }

    // Per tensor: the operators reading it (graph outputs count as a reader of their own).
    std::vector<int> reader_counts() const {
        std::vector<int> readers(g_.tensors.size(), 0);
        for (const GraphOp& op : g_.ops) {
            for (int in : op.inputs) {
                if (in >= 0) ++readers[in];
            }
        }
        // Counting outputs keeps the passes from removing the writer of a graph output: a
        // convolution result that is also an output has two readers and is not folded.
        for (int o : g_.outputs) ++readers[o];
        return readers;
    }

    static bool is_convolution(const GraphOp& op) {
        return op.kind == OpKind::conv_2d || op.kind == OpKind::depthwise_conv_2d;
    }

    // Spatial zero padding read only as the data input of convolutions becomes the convolutions'
    // own padding, which saves copying the whole activation; both executors then see no PAD.
    void fold_pads() {
        const size_t n = g_.tensors.size();
        // A padded tensor qualifies only when every reader is a convolution taking it as the data
        // input with VALID or explicit padding. A SAME reader, any other reader or use, or being a
        // graph output disqualifies it.
        std::vector<bool> conv_reader_only(n, true);
        for (const GraphOp& op : g_.ops) {
            for (size_t k = 0; k < op.inputs.size(); ++k) {
                if (op.inputs[k] >= 0 &&
                    (!is_convolution(op) || k != 0 || op.options.padding == Padding::same)) {
                    conv_reader_only[op.inputs[k]] = false;
                }
            }
        }
        for (int o : g_.outputs) conv_reader_only[o] = false;
        std::vector<int> folded(n, -1);  // per tensor: the PAD writing it, when folded
        for (size_t i = 0; i < g_.ops.size(); ++i) {
            const GraphOp& op = g_.ops[i];
            const int out = op.outputs[0];
            if (op.kind != OpKind::pad || !conv_reader_only[out]) continue;
            const auto& pads = g_.tensors[op.inputs[1]].i32;
            // Only pads with zero batch and channel padding fold. In NHWC, entries 2 to 5 are top,
            // bottom, left and right. The pads tensor passed check_op as an int32 constant.
            if (pads.size() != 8 || pads[0] || pads[1] || pads[6] || pads[7]) continue;
            folded[out] = static_cast<int>(i);
        }
        std::vector<GraphOp> kept;
        for (GraphOp& op : g_.ops) {
            if (op.kind == OpKind::pad && folded[op.outputs[0]] >= 0) continue;
            // Each convolution reading the padded tensor absorbs its pads separately, adding them
            // onto its own. VALID starts from zero, since its pad fields were never used. A PAD of
            // 1 all round before a VALID 3x3 convolution becomes explicit pads 1, 1, 1, 1.
            if (is_convolution(op) && folded[op.inputs[0]] >= 0) {
                const GraphOp& pad = g_.ops[folded[op.inputs[0]]];
                const auto& pads = g_.tensors[pad.inputs[1]].i32;
                OpOptions& o = op.options;
                if (o.padding == Padding::valid)
                    o.pad_top = o.pad_bottom = o.pad_left = o.pad_right = 0;
                o.padding = Padding::explicit_pads;
                o.pad_top += pads[2];
                o.pad_bottom += pads[3];
                o.pad_left += pads[4];
                o.pad_right += pads[5];
                // The declared output shape still holds, since window_output adds these pads to
                // the unpadded size.
                op.inputs[0] = pad.inputs[0];
            }
            kept.push_back(std::move(op));
        }
        g_.ops = std::move(kept);
    }

    // An Add of a per-channel constant that alone reads a convolution's result becomes the
    // convolution's bias (exact: the same sum, one pass over the activation fewer).
    void fold_bias_adds() {
        // producer is filled as the loop advances, so only operators earlier in execution order
        // are considered as the convolution.
        const std::vector<int> readers = reader_counts();
        std::vector<int> producer(g_.tensors.size(), -1);
        std::vector<bool> removed(g_.ops.size(), false);
        for (size_t i = 0; i < g_.ops.size(); ++i) {
            producer[g_.ops[i].outputs[0]] = static_cast<int>(i);
            const GraphOp& add = g_.ops[i];
            if (add.kind != OpKind::add || add.options.activation != Activation::none) continue;
            for (int side = 0; side < 2; ++side) {
                const int in = add.inputs[side];
                const int other = add.inputs[1 - side];
                // One reader means the Add is the convolution result's only reader, and that
                // result is not a graph output.
                if (producer[in] < 0 || readers[in] != 1) continue;
                GraphOp& conv = g_.ops[producer[in]];
                if (!is_convolution(conv) || conv.options.activation != Activation::none) continue;
                const GraphTensor& k = g_.tensors[other];
                const auto& out_shape = g_.tensors[in].shape;
                const size_t channels = out_shape.back();
                // The constant must hold one value per channel, all its leading dimensions must be
                // 1, and the Add must not enlarge the convolution's shape. [1, 16, 16, 32] plus
                // [1, 1, 1, 32] or [32] qualifies.
                bool per_channel = k.is_constant && k.type == ElementType::float32 && !k.sparsity &&
                                   k.f32.size() == channels &&
                                   g_.tensors[add.outputs[0]].shape == out_shape;
                for (size_t d = 0; per_channel && d + 1 < k.shape.size(); ++d) {
                    per_channel = k.shape[d] == 1;
                }
                if (!per_channel ||
                    (!k.shape.empty() && k.shape.back() != static_cast<int>(channels))) {
                    continue;
                }
                // Any existing bias is added element-wise; check_op ensured it holds one value per
                // channel.
                std::vector<float> bias = k.f32;
                if (conv.inputs.size() > 2 && conv.inputs[2] >= 0) {
                    const auto& old = g_.tensors[conv.inputs[2]].f32;
                    for (size_t c = 0; c < channels; ++c) bias[c] += old[c];
                }
                GraphTensor t;
                // A new tensor is created, so a bias shared with another convolution is left
                // untouched. available_ grows along with the tensors.
                t.name = g_.tensors[add.outputs[0]].name + "/bias";
                t.shape = {static_cast<int>(channels)};
                t.is_constant = true;
                t.f32 = std::move(bias);
                g_.tensors.push_back(std::move(t));
                available_.push_back(true);
                conv.inputs.resize(3);
                conv.inputs[2] = static_cast<int>(g_.tensors.size()) - 1;
                // The convolution now writes the Add's output directly, and its old output tensor
                // is no longer written.
                conv.outputs[0] = add.outputs[0];
                // Updating producer lets a second constant Add on this result fold into the same
                // convolution.
                producer[add.outputs[0]] = producer[in];
                removed[i] = true;
                // Each Add folds at most once.
                break;
            }
        }
        std::vector<GraphOp> kept;
        for (size_t i = 0; i < g_.ops.size(); ++i) {
            if (!removed[i]) kept.push_back(std::move(g_.ops[i]));
        }
        g_.ops = std::move(kept);
    }

    // A ReLU that alone reads an operator's result becomes that operator's clamp.
    void fuse_relus() {
        const std::vector<int> readers = reader_counts();
        std::vector<int> producer(g_.tensors.size(), -1);
        std::vector<bool> removed(g_.ops.size(), false);
        for (size_t i = 0; i < g_.ops.size(); ++i) {
            GraphOp& op = g_.ops[i];
            producer[op.outputs[0]] = static_cast<int>(i);
            if (op.kind != OpKind::relu) continue;
            const int in = op.inputs[0];
            if (producer[in] < 0 || readers[in] != 1) continue;
            GraphOp& source = g_.ops[producer[in]];
            // Only these kinds take a fused activation here; a ReLU after any other kind stays
            // separate.
            const bool clamps =
                is_convolution(source) || source.kind == OpKind::add ||
                source.kind == OpKind::multiply || source.kind == OpKind::subtract ||
                source.kind == OpKind::fully_connected || source.kind == OpKind::max_pool_2d;
            // An operator that already has an activation keeps it, and the ReLU stays.
            if (!clamps || source.options.activation != Activation::none) continue;
            source.options.activation = Activation::relu;
            // The source now writes the ReLU's output, so conv → relu → x becomes a clamped conv →
            // x.
            source.outputs[0] = op.outputs[0];
            producer[op.outputs[0]] = producer[in];
            removed[i] = true;
        }
        std::vector<GraphOp> kept;
        for (size_t i = 0; i < g_.ops.size(); ++i) {
            if (!removed[i]) kept.push_back(std::move(g_.ops[i]));
        }
        g_.ops = std::move(kept);
    }

    // Constants no operator reads any more, such as folded pad amounts, replaced biases or
    // DEQUANTIZE inputs, lose their element data. The tensors themselves stay, so tensor indices
    // remain valid.
    void release_unused_constants() {
        std::vector<bool> used(g_.tensors.size(), false);
        for (const GraphOp& op : g_.ops) {
            for (int in : op.inputs) {
                if (in >= 0) used[in] = true;
            }
        }
        for (int o : g_.outputs) used[o] = true;
        for (size_t i = 0; i < g_.tensors.size(); ++i) {
            GraphTensor& t = g_.tensors[i];
            if (t.is_constant && !used[i]) {
                t.f32 = {};
                t.f16 = {};
                t.i32 = {};
            }
        }
    }

    // The graph is edited in place.
    Graph& g_;
    std::string origin_;
    std::string label_;
    // Indexed by tensor; fold_bias_adds extends it when it appends bias tensors.
    std::vector<bool> available_;
};

}  // namespace

// Half-precision to single-precision conversion. The sign moves from bit 15 to bit 31 and the
// 10-bit mantissa shifts up 13 bits. The exponent bias changes from 15 to 127, hence +112.
// Example: 0x3C00 has exponent 15, which becomes 127, giving 1.0f.
float half_to_float(uint16_t bits) {
    const uint32_t sign = static_cast<uint32_t>(bits & 0x8000u) << 16;
    const uint32_t exponent = (bits >> 10) & 0x1fu;
    const uint32_t mantissa = bits & 0x3ffu;
    if (exponent == 0) {
        // Zero or subnormal: the value is mantissa * 2^-24.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    uint32_t out;
    // An all-ones exponent maps to infinity or NaN, and the mantissa bits are kept.
    if (exponent == 0x1f) {
        out = sign | 0x7f800000u | (mantissa << 13);
    } else {
        out = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float f;
    // Reinterprets the assembled bits as a float.
    std::memcpy(&f, &out, sizeof f);
    return f;
}

// Stops at the first ValueError, which can leave the graph partly rewritten, with operators
// already moved out.
void prepare_graph(Graph& graph, const std::string& origin) { Preparer(graph, origin).run(); }

}  // namespace vantor::inference
