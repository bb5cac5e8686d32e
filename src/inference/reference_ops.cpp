/*
 * Plain-loop float kernels for each operator kind, used by the reference executor. Image operators
 * use NHWC layout, with element (n, y, x, c) at ((n*H + y)*W + x)*C + c. Every kernel takes its
 * shapes from the graph's tensors. run_reference_op dispatches by kind, passing null for absent
 * optional inputs such as a bias, then clamps the whole output to the operator's fused activation.
 * The long sums of fully connected, mean and the softmax denominator accumulate in double.
 */
#include "inference/reference_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vantor::inference {
namespace {

using Shape = std::vector<int>;

// Strides of `shape` aligned to an output of rank `rank`, zero where the dimension broadcasts.
std::vector<size_t> broadcast_strides(const Shape& shape, size_t rank) {
    // Walks the dimensions from the last. A real dimension's stride is the product of the
    // dimensions after it; a size-1 or missing leading dimension gets 0. Shape {3, 1} at rank 3
    // gives {0, 1, 0}.
    std::vector<size_t> strides(rank, 0);
    size_t stride = 1;
    for (size_t i = shape.size(); i-- > 0;) {
        const size_t out_dim = rank - shape.size() + i;
        strides[out_dim] = shape[i] == 1 ? 0 : stride;
        stride *= static_cast<size_t>(shape[i]);
    }
    return strides;
}

// Calls fn(out_index, a_index, b_index) for every element of `out` in order.
template <typename Fn>
void for_each_broadcast(const Shape& out, const Shape& a, const Shape& b, Fn fn) {
    const size_t rank = out.size();
    const auto sa = broadcast_strides(a, rank);
    const auto sb = broadcast_strides(b, rank);
    const size_t total = element_count(out);
    std::vector<int> counter(rank, 0);
    size_t ia = 0;
    size_t ib = 0;
    for (size_t i = 0; i < total; ++i) {
        fn(i, ia, ib);
        // An odometer over the output. Each step adds the innermost dimension's strides, and a
        // dimension that wraps takes back its whole span and carries into the next one out.
        // Broadcast dimensions have stride 0, so their operand index repeats.
        for (size_t d = rank; d-- > 0;) {
            ia += sa[d];
            ib += sb[d];
            if (++counter[d] < out[d]) break;
            ia -= sa[d] * out[d];
            ib -= sb[d] * out[d];
            counter[d] = 0;
        }
    }
}

int same_padding_before(int in, int out, int filter, int stride, int dilation) {
    // Total padding is how far the strided, dilated filter overruns the input. The smaller half
    // goes before, so an odd remainder pads after. With in 5, out 3, filter 3, stride 2: (3-1)*2 +
    // 3 - 5 = 2, so 1 before. With in 4, out 2: 1, so 0 before and 1 after.
    const int effective = (filter - 1) * dilation + 1;
    return std::max((out - 1) * stride + effective - in, 0) / 2;
}

int padding_before(Padding padding, int explicit_before, int in, int out, int filter, int stride,
                   int dilation) {
    switch (padding) {
        case Padding::same:
            return same_padding_before(in, out, filter, stride, dilation);
        case Padding::explicit_pads:
            return explicit_before;
        case Padding::valid:
            break;
    }
    return 0;
}

// Sets every output pixel to the bias, then calls tap(dst, src, ky, kx) for each filter tap that
// lands inside the input (dst: the output pixel's channels, src: the input pixel's channels).
template <typename Tap>
void convolve(const Graph& g, const GraphOp& op, const float* in, const float* bias, float* out,
              Tap tap) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const OpOptions& o = op.options;
    const int n_batch = is[0], ih = is[1], iw = is[2], ic = is[3];
    const int oh = os[1], ow = os[2], oc = os[3];
    const int kh = o.filter_h, kw = o.filter_w;
    const int pad_t = padding_before(o.padding, o.pad_top, ih, oh, kh, o.stride_h, o.dilation_h);
    const int pad_l = padding_before(o.padding, o.pad_left, iw, ow, kw, o.stride_w, o.dilation_w);
    for (int n = 0; n < n_batch; ++n)
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                float* dst = out + ((static_cast<size_t>(n) * oh + y) * ow + x) * oc;
                // A null bias starts every output channel at 0.
                for (int c = 0; c < oc; ++c) dst[c] = bias ? bias[c] : 0.0f;
                for (int ky = 0; ky < kh; ++ky) {
                    const int sy = y * o.stride_h + ky * o.dilation_h - pad_t;
                    // Taps landing in padding are skipped, which equals padding the input with
                    // zeros.
                    if (sy < 0 || sy >= ih) continue;
                    for (int kx = 0; kx < kw; ++kx) {
                        const int sx = x * o.stride_w + kx * o.dilation_w - pad_l;
                        if (sx < 0 || sx >= iw) continue;
                        tap(dst, in + ((static_cast<size_t>(n) * ih + sy) * iw + sx) * ic, ky, kx);
                    }
                }
            }
}

void conv_2d(const Graph& g, const GraphOp& op, const float* in, const float* filter,
             const float* bias, float* out) {
    const int ic = g.tensors[op.inputs[0]].shape[3];
    const int oc = g.tensors[op.outputs[0]].shape[3];
    const int kh = op.options.filter_h, kw = op.options.filter_w;
    const int groups = op.options.groups;
    // In the grouped path the filter is [oc][kh][kw][icg], and output channel c reads input group
    // c / ocg. With ic 8, oc 4 and groups 2, icg is 4 and ocg is 2, so channels 2 and 3 read
    // inputs 4 to 7.
    if (groups > 1) {
        const int icg = ic / groups, ocg = oc / groups;
        convolve(g, op, in, bias, out, [&](float* dst, const float* src, int ky, int kx) {
            for (int c = 0; c < oc; ++c) {
                const float* wr = filter + ((static_cast<size_t>(c) * kh + ky) * kw + kx) * icg;
                const float* sr = src + (c / ocg) * icg;
                float sum = 0.0f;
                for (int i = 0; i < icg; ++i) sum += sr[i] * wr[i];
                dst[c] += sum;
            }
        });
        return;
    }
    // Filter rearranged to [kh][kw][ic][oc] so the innermost loop runs over output channels.
    std::vector<float> w(static_cast<size_t>(kh) * kw * ic * oc);
    // Rebuilt on every call from the source layout [oc][kh][kw][ic].
    for (int c = 0; c < oc; ++c)
        for (int y = 0; y < kh; ++y)
            for (int x = 0; x < kw; ++x)
                for (int i = 0; i < ic; ++i)
                    w[((static_cast<size_t>(y) * kw + x) * ic + i) * oc + c] =
                        filter[((static_cast<size_t>(c) * kh + y) * kw + x) * ic + i];
    convolve(g, op, in, bias, out, [&](float* dst, const float* src, int ky, int kx) {
        const float* wk = w.data() + (static_cast<size_t>(ky) * kw + kx) * ic * oc;
        for (int i = 0; i < ic; ++i) {
            const float v = src[i];
            const float* wr = wk + static_cast<size_t>(i) * oc;
            for (int c = 0; c < oc; ++c) dst[c] += v * wr[c];
        }
    });
}

void depthwise_conv_2d(const Graph& g, const GraphOp& op, const float* in, const float* filter,
                       const float* bias, float* out) {
    const int ic = g.tensors[op.inputs[0]].shape[3];
    const int oc = g.tensors[op.outputs[0]].shape[3];
    const int kw = op.options.filter_w, mult = op.options.depth_multiplier;
    // The filter is [kh][kw][oc] with oc = ic * depth_multiplier. Output channel i*mult + m reads
    // only input channel i, so with mult 2, input 3 feeds outputs 6 and 7.
    convolve(g, op, in, bias, out, [&](float* dst, const float* src, int ky, int kx) {
        const float* wk = filter + (static_cast<size_t>(ky) * kw + kx) * oc;
        for (int i = 0; i < ic; ++i)
            for (int m = 0; m < mult; ++m) dst[i * mult + m] += src[i] * wk[i * mult + m];
    });
}

void max_pool_2d(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const OpOptions& o = op.options;
    const int n_batch = is[0], ih = is[1], iw = is[2], c_count = is[3];
    const int oh = os[1], ow = os[2];
    // Pooling has no dilation, hence the 1.
    const int pad_t = padding_before(o.padding, o.pad_top, ih, oh, o.filter_h, o.stride_h, 1);
    const int pad_l = padding_before(o.padding, o.pad_left, iw, ow, o.filter_w, o.stride_w, 1);
    for (int n = 0; n < n_batch; ++n)
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x)
                for (int c = 0; c < c_count; ++c) {
                    // Padding cells are skipped, not read as zeros, so a window of negative values
                    // keeps its true maximum. A window lying wholly in padding stays at -infinity.
                    float best = -std::numeric_limits<float>::infinity();
                    for (int ky = 0; ky < o.filter_h; ++ky) {
                        const int sy = y * o.stride_h + ky - pad_t;
                        if (sy < 0 || sy >= ih) continue;
                        for (int kx = 0; kx < o.filter_w; ++kx) {
                            const int sx = x * o.stride_w + kx - pad_l;
                            if (sx < 0 || sx >= iw) continue;
                            best = std::max(
                                best,
                                in[((static_cast<size_t>(n) * ih + sy) * iw + sx) * c_count + c]);
                        }
                    }
                    out[((static_cast<size_t>(n) * oh + y) * ow + x) * c_count + c] = best;
                }
}

void fully_connected(const Graph& g, const GraphOp& op, const float* in, const float* weights,
                     const float* bias, float* out) {
    const Shape& ws = g.tensors[op.inputs[1]].shape;
    // Weights are [units][depth]. Every leading input dimension folds into the batch, so an input
    // of 2 x 4 x 8 values with depth 8 runs 8 rows.
    const size_t units = ws[0];
    const size_t depth = ws[1];
    const size_t batch = element_count(g.tensors[op.inputs[0]].shape) / depth;
    for (size_t b = 0; b < batch; ++b)
        for (size_t u = 0; u < units; ++u) {
            double sum = bias ? bias[u] : 0.0;
            for (size_t i = 0; i < depth; ++i)
                sum += double{in[b * depth + i]} * weights[u * depth + i];
            out[b * units + u] = static_cast<float>(sum);
        }
}

void mean(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const auto& axes = g.tensors[op.inputs[1]].i32;
    const size_t rank = is.size();
    std::vector<bool> reduced(rank, false);
    // Axes come from the constant int32 second input, and a negative axis counts from the end: -1
    // on rank 4 is 3.
    for (int32_t a : axes) reduced[a < 0 ? a + rank : a] = true;
    // Output strides over the input's dimensions, zero along the averaged ones.
    Shape kept(rank);
    for (size_t d = 0; d < rank; ++d) kept[d] = reduced[d] ? 1 : is[d];
    const size_t out_count = element_count(kept);
    const size_t in_count = element_count(is);
    std::vector<double> sums(out_count, 0.0);
    // `kept` serves as both operands' shape, so the second index is each input element's output
    // slot and the third goes unused.
    for_each_broadcast(is, kept, kept, [&](size_t i, size_t o, size_t) { sums[o] += in[i]; });
    // n is the count averaged into each output: input {1, 4, 4, 8} over axes {1, 2} gives 128 / 8
    // = 16. An empty output leaves n at 1 and writes nothing.
    const double n = out_count ? static_cast<double>(in_count) / out_count : 1.0;
    for (size_t i = 0; i < out_count; ++i) out[i] = static_cast<float>(sums[i] / n);
}

void pad(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    // Paddings are a constant int32 tensor of [before, after] pairs per dimension. Only the
    // befores are read, since the afters are already in the output shape.
    const auto& pads = g.tensors[op.inputs[1]].i32;
    const size_t rank = is.size();
    // Zero-filled first; the input is then copied over it.
    std::fill(out, out + element_count(os), 0.0f);
    std::vector<size_t> out_strides(rank, 1);
    for (size_t d = rank; d-- > 1;) out_strides[d - 1] = out_strides[d] * os[d];
    size_t base = 0;
    // base is where input element 0 lands. Input {1, 2, 2, 1} padded by 1 before height and width
    // into {1, 4, 4, 1} has output strides {16, 4, 1, 1}, so base is 4 + 1 = 5.
    for (size_t d = 0; d < rank; ++d) base += pads[2 * d] * out_strides[d];
    const size_t total = element_count(is);
    std::vector<int> counter(rank, 0);
    size_t o = base;
    for (size_t i = 0; i < total; ++i) {
        out[o] = in[i];
        // The same odometer as for_each_broadcast: the counter runs over the input shape while the
        // offset steps through the output.
        for (size_t d = rank; d-- > 0;) {
            o += out_strides[d];
            if (++counter[d] < is[d]) break;
            o -= out_strides[d] * is[d];
            counter[d] = 0;
        }
    }
}

void resize_bilinear(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const OpOptions& o = op.options;
    const int n_batch = is[0], ih = is[1], iw = is[2], channels = is[3];
    const int oh = os[1], ow = os[2];
    auto scale = [&](int in_size, int out_size) {
        // align_corners maps the first and last pixels onto each other. A one-pixel output falls
        // back to the plain ratio, since out_size - 1 would be zero.
        if (o.align_corners && out_size > 1) return float(in_size - 1) / float(out_size - 1);
        return float(in_size) / float(out_size);
    };
    const float sy = scale(ih, oh);
    const float sx = scale(iw, ow);
    auto source = [&](int i, float s, int size, int& lo, int& hi) {
        // lo and hi bracket the source position, both clamped into the input. At an edge they
        // coincide, so that pixel is copied whatever the fraction.
        const float v = o.half_pixel_centers ? (i + 0.5f) * s - 0.5f : i * s;
        lo = std::max(static_cast<int>(std::floor(v)), 0);
        hi = std::min(static_cast<int>(std::ceil(v)), size - 1);
        lo = std::min(lo, size - 1);
        return v;
    };
    for (int n = 0; n < n_batch; ++n)
        for (int y = 0; y < oh; ++y) {
            int y0, y1;
            const float fy = source(y, sy, ih, y0, y1);
            // For 4 rows resized to 8 with half-pixel centres, the scale is 0.5. Row 1 samples
            // 0.25, giving lo 0, hi 1 and dy 0.25. Row 0 samples -0.25, clamped to lo = hi = 0,
            // and the weights still sum to one.
            const float dy = fy - y0;
            for (int x = 0; x < ow; ++x) {
                int x0, x1;
                const float fx = source(x, sx, iw, x0, x1);
                const float dx = fx - x0;
                const float* p00 = in + ((static_cast<size_t>(n) * ih + y0) * iw + x0) * channels;
                const float* p01 = in + ((static_cast<size_t>(n) * ih + y0) * iw + x1) * channels;
                const float* p10 = in + ((static_cast<size_t>(n) * ih + y1) * iw + x0) * channels;
                const float* p11 = in + ((static_cast<size_t>(n) * ih + y1) * iw + x1) * channels;
                float* dst = out + ((static_cast<size_t>(n) * oh + y) * ow + x) * channels;
                for (int c = 0; c < channels; ++c) {
                    dst[c] = p00[c] * (1 - dy) * (1 - dx) + p10[c] * dy * (1 - dx) +
                             p01[c] * (1 - dy) * dx + p11[c] * dy * dx;
                }
            }
        }
}

void depth_to_space(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const int b = op.options.block_size;
    const int n_batch = is[0], ih = is[1], iw = is[2], ic = is[3];
    const int oc = ic / (b * b);
    const int oh = ih * b, ow = iw * b;
    for (int n = 0; n < n_batch; ++n)
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                // Output pixel (y, x) reads input pixel (y / b, x / b) at channel block (y % b)*b
                // + x % b, each block oc wide. With b 2 and 12 input channels, oc is 3, so output
                // (3, 2) reads input (1, 1), channels 6 to 8.
                const float* src = in + ((static_cast<size_t>(n) * ih + y / b) * iw + x / b) * ic +
                                   ((y % b) * b + (x % b)) * oc;
                float* dst = out + ((static_cast<size_t>(n) * oh + y) * ow + x) * oc;
                std::copy(src, src + oc, dst);
            }
}

void concatenation(const Graph& g, const GraphOp& op, std::span<const float* const> inputs,
                   float* out) {
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const int axis = op.options.axis;
    // outer spans the dimensions before the axis and inner those after. Each input contributes a
    // contiguous row of its axis extent times inner per outer slice, at a running offset in the
    // output row. Output {2, 5, 3} on axis 1 from {2, 2, 3} and {2, 3, 3} takes rows of 6 and 9 at
    // offsets 0 and 6 in each 15-value output row.
    size_t outer = 1;
    for (int d = 0; d < axis; ++d) outer *= os[d];
    size_t inner = 1;
    for (size_t d = axis + 1; d < os.size(); ++d) inner *= os[d];
    const size_t out_row = os[axis] * inner;
    size_t offset = 0;
    for (size_t k = 0; k < op.inputs.size(); ++k) {
        const size_t row = g.tensors[op.inputs[k]].shape[axis] * inner;
        for (size_t r = 0; r < outer; ++r) {
            std::copy(inputs[k] + r * row, inputs[k] + (r + 1) * row, out + r * out_row + offset);
        }
        offset += row;
    }
}

void softmax(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& s = g.tensors[op.inputs[0]].shape;
    const int axis = op.options.axis;
    size_t outer = 1, inner = 1;
    for (int d = 0; d < axis; ++d) outer *= s[d];
    for (size_t d = axis + 1; d < s.size(); ++d) inner *= s[d];
    const size_t n = s[axis];
    for (size_t o = 0; o < outer; ++o)
        for (size_t i = 0; i < inner; ++i) {
            // Elements along the axis lie inner apart, and base is the first one of this slice.
            const size_t base = o * n * inner + i;
            // The maximum is subtracted before exp, so the largest term is exp(0) = 1 and no term
            // exceeds it.
            float top = -std::numeric_limits<float>::infinity();
            for (size_t k = 0; k < n; ++k) top = std::max(top, in[base + k * inner]);
            double sum = 0.0;
            for (size_t k = 0; k < n; ++k) {
                const float e = std::exp(in[base + k * inner] - top);
                out[base + k * inner] = e;
                sum += e;
            }
            for (size_t k = 0; k < n; ++k) {
                out[base + k * inner] = static_cast<float>(out[base + k * inner] / sum);
            }
        }
}

void transpose(const Graph& g, const GraphOp& op, const float* in, float* out) {
    const Shape& is = g.tensors[op.inputs[0]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const std::vector<int>& perm = op.options.perm;
    const size_t rank = is.size();
    // A rank-0 tensor has one element and nothing to permute.
    if (rank == 0) {
        out[0] = in[0];
        return;
    }
    std::vector<size_t> in_strides(rank, 1);
    for (size_t d = rank; d-- > 1;) in_strides[d - 1] = in_strides[d] * is[d];
    // Walking the output in order, each output axis steps the input by its source axis' stride.
    std::vector<size_t> step(rank);
    // perm {0, 2, 3, 1} turns {1, C, H, W} into {1, H, W, C}. The input strides {CHW, HW, W, 1}
    // become steps {CHW, W, 1, HW}, so each step along the output's channels jumps one input
    // plane.
    for (size_t d = 0; d < rank; ++d) step[d] = in_strides[perm[d]];
    const size_t total = element_count(os);
    std::vector<int> counter(rank, 0);
    size_t src = 0;
    for (size_t i = 0; i < total; ++i) {
        out[i] = in[src];
        // Odometer carry, as in for_each_broadcast.
        for (size_t d = rank; d-- > 0;) {
            src += step[d];
            if (++counter[d] < os[d]) break;
            src -= step[d] * os[d];
            counter[d] = 0;
        }
    }
}

struct Box {
    float xmin, ymin, xmax, ymax;
};

// Inverted or degenerate boxes have area 0.
float box_area(const Box& b) {
    return b.xmax > b.xmin && b.ymax > b.ymin ? (b.xmax - b.xmin) * (b.ymax - b.ymin) : 0.0f;
}

// Intersection over union, which is 0 when the boxes do not intersect or the union is not
// positive.
float overlap(const Box& a, const Box& b) {
    const float w = std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin);
    const float h = std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin);
    if (w <= 0.0f || h <= 0.0f) return 0.0f;
    const float inter = w * h;
    const float uni = box_area(a) + box_area(b) - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

void detection_output(const Graph& g, const GraphOp& op, std::span<const float* const> inputs,
                      float* out) {
    // Decodes every prior by its location offsets. Per class, it keeps scores above the confidence
    // threshold, best first, thinned by greedy suppression within that class. It then writes rows
    // of seven values: image, label, score, xmin, ymin, xmax, ymax.
    const DetectionOptions& o = op.options.detection;
    const Shape& ps = g.tensors[op.inputs[2]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const size_t batch = g.tensors[op.inputs[0]].shape[0];
    // The priors input is [batch or 1][1 or 2][4 * priors]. It holds 4 values per prior, plus a
    // second row of per-prior variances when its middle dimension exceeds 1.
    const size_t priors = ps[2] / 4;
    // classes is the number of confidence values per image divided by the number of priors.
    const size_t classes = element_count(g.tensors[op.inputs[1]].shape) / batch / priors;
    const size_t capacity = os[2];
    std::fill(out, out + element_count(os), 0.0f);
    size_t row = 0;
    struct Detection {
        int label;
        float score;
        size_t prior;
    };
    std::vector<Box> boxes(priors);
    for (size_t n = 0; n < batch; ++n) {
        const float* loc = inputs[0] + n * priors * 4;
        const float* conf = inputs[1] + n * priors * classes;
        const float* prior = inputs[2] + (ps[0] > 1 ? n * ps[1] * priors * 4 : 0);
        const float* variance = ps[1] > 1 ? prior + priors * 4 : nullptr;
        for (size_t p = 0; p < priors; ++p) {
            const float* pr = prior + p * 4;
            const float* l = loc + p * 4;
            float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            // Variances stay 1 when they are already folded into the offsets or the priors carry
            // none.
            if (!o.variance_encoded_in_target && variance) {
                for (int k = 0; k < 4; ++k) v[k] = variance[p * 4 + k];
            }
            const float pw = pr[2] - pr[0], ph = pr[3] - pr[1];
            const float pcx = (pr[0] + pr[2]) / 2.0f, pcy = (pr[1] + pr[3]) / 2.0f;
            // Centre-size decoding: the offsets scale the prior's size to shift its centre, and
            // width and height grow exponentially. A prior from 0.2 to 0.4 with l = {0.5, 0, 0, 0}
            // and unit variances moves its centre from 0.3 to 0.4 at unchanged size.
            const float cx = v[0] * l[0] * pw + pcx;
            const float cy = v[1] * l[1] * ph + pcy;
            const float w = std::exp(v[2] * l[2]) * pw;
            const float h = std::exp(v[3] * l[3]) * ph;
            boxes[p] = {cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f};
        }
        std::vector<Detection> kept;
        std::vector<size_t> candidates;
        for (size_t c = 0; c < classes; ++c) {
            // The background class is never reported.
            if (static_cast<int>(c) == o.background_label) continue;
            candidates.clear();
            for (size_t p = 0; p < priors; ++p) {
                // Candidates need a score strictly above the threshold.
                if (conf[p * classes + c] > o.confidence_threshold) candidates.push_back(p);
            }
            // The stable sort keeps tied scores in prior order.
            std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
                return conf[a * classes + c] > conf[b * classes + c];
            });
            // A negative top_k keeps every candidate.
            if (o.top_k > -1 && candidates.size() > static_cast<size_t>(o.top_k)) {
                candidates.resize(o.top_k);
            }
            const size_t first = kept.size();
            for (size_t p : candidates) {
                bool keep = true;
                // Suppression runs only against boxes kept for this class, from `first` on. A
                // candidate survives while its overlap with each of them is at most nms_threshold.
                for (size_t k = first; keep && k < kept.size(); ++k) {
                    keep = overlap(boxes[p], boxes[kept[k].prior]) <= o.nms_threshold;
                }
                if (keep) kept.push_back({static_cast<int>(c), conf[p * classes + c], p});
            }
        }
        // kept is already grouped by label, best score first within each. When keep_top_k trims
        // it, the best scores across classes survive and that same order is restored. A negative
        // keep_top_k keeps all.
        if (o.keep_top_k > -1 && kept.size() > static_cast<size_t>(o.keep_top_k)) {
            std::stable_sort(kept.begin(), kept.end(), [](const Detection& a, const Detection& b) {
                return a.score > b.score;
            });
            kept.resize(o.keep_top_k);
            std::stable_sort(kept.begin(), kept.end(), [](const Detection& a, const Detection& b) {
                return a.label < b.label || (a.label == b.label && a.score > b.score);
            });
        }
        for (const Detection& d : kept) {
            // Rows from every image share the output's capacity, and detections past it are
            // dropped.
            if (row >= capacity) break;
            const Box& b = boxes[d.prior];
            float* r = out + row * 7;
            r[0] = static_cast<float>(n);
            r[1] = static_cast<float>(d.label);
            r[2] = d.score;
            r[3] = b.xmin;
            r[4] = b.ymin;
            r[5] = b.xmax;
            r[6] = b.ymax;
            ++row;
        }
    }
    // When rows are left over, -1 in the image field after the last detection marks the end; the
    // rest stays zero.
    if (row < capacity) out[row * 7] = -1.0f;
}

// Elementwise a (op) b with numpy broadcasting.
template <typename Fn>
void binary(const Graph& g, const GraphOp& op, std::span<const float* const> inputs, float* out,
            Fn fn) {
    const Shape& a = g.tensors[op.inputs[0]].shape;
    const Shape& b = g.tensors[op.inputs[1]].shape;
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const float* pa = inputs[0];
    const float* pb = inputs[1];
    // Adding a {2, 3} and b {3} gives b strides {0, 1}, so b's row is added to each of a's two
    // rows.
    for_each_broadcast(os, a, b,
                       [&](size_t i, size_t ia, size_t ib) { out[i] = fn(pa[ia], pb[ib]); });
}

}  // namespace

// These are the bounds apply_activation clamps to; an activation with no bound on a side gets an
// infinity there.
float activation_min(Activation activation) {
    switch (activation) {
        case Activation::relu:
        case Activation::relu6:
            return 0.0f;
        case Activation::relu_n1_to_1:
            return -1.0f;
        case Activation::none:
            break;
    }
    return -std::numeric_limits<float>::infinity();
}

float activation_max(Activation activation) {
    switch (activation) {
        case Activation::relu6:
            return 6.0f;
        case Activation::relu_n1_to_1:
            return 1.0f;
        case Activation::relu:
        case Activation::none:
            break;
    }
    return std::numeric_limits<float>::infinity();
}

void apply_activation(Activation activation, float* data, size_t count) {
    // none skips the pass; relu, for instance, clamps to [0, +infinity).
    if (activation == Activation::none) return;
    const float lo = activation_min(activation);
    const float hi = activation_max(activation);
    for (size_t i = 0; i < count; ++i) data[i] = std::min(std::max(data[i], lo), hi);
}

void run_reference_op(const Graph& g, const GraphOp& op, std::span<const float* const> inputs,
                      float* out) {
    const Shape& os = g.tensors[op.outputs[0]].shape;
    const size_t count = element_count(os);
    // Absent trailing inputs, such as a missing bias, read as null. The reference executor also
    // passes null for a negative input index.
    auto optional_input = [&](size_t k) -> const float* {
        return k < inputs.size() ? inputs[k] : nullptr;
    };
    switch (op.kind) {
        case OpKind::add:
            binary(g, op, inputs, out, [](float a, float b) { return a + b; });
            break;
        case OpKind::multiply:
            binary(g, op, inputs, out, [](float a, float b) { return a * b; });
            break;
        case OpKind::subtract:
            binary(g, op, inputs, out, [](float a, float b) { return a - b; });
            break;
        case OpKind::relu:
            for (size_t i = 0; i < count; ++i) out[i] = std::max(inputs[0][i], 0.0f);
            break;
        case OpKind::elu: {
            const float alpha = op.options.alpha;
            for (size_t i = 0; i < count; ++i) {
                const float x = inputs[0][i];
                // x for positive x, alpha * (e^x - 1) otherwise; expm1 keeps precision for x near
                // 0.
                out[i] = x > 0.0f ? x : alpha * std::expm1(x);
            }
            break;
        }
        case OpKind::softmax:
            softmax(g, op, inputs[0], out);
            break;
        case OpKind::transpose:
            transpose(g, op, inputs[0], out);
            break;
        case OpKind::detection_output:
            detection_output(g, op, inputs, out);
            break;
        case OpKind::concatenation:
            concatenation(g, op, inputs, out);
            break;
        case OpKind::conv_2d:
            conv_2d(g, op, inputs[0], inputs[1], optional_input(2), out);
            break;
        case OpKind::depthwise_conv_2d:
            depthwise_conv_2d(g, op, inputs[0], inputs[1], optional_input(2), out);
            break;
        case OpKind::depth_to_space:
            depth_to_space(g, op, inputs[0], out);
            break;
        case OpKind::fully_connected:
            fully_connected(g, op, inputs[0], inputs[1], optional_input(2), out);
            break;
        case OpKind::logistic:
            // 1 / (1 + e^-x), computed in float.
            for (size_t i = 0; i < count; ++i) out[i] = 1.0f / (1.0f + std::exp(-inputs[0][i]));
            break;
        case OpKind::max_pool_2d:
            max_pool_2d(g, op, inputs[0], out);
            break;
        case OpKind::mean:
            mean(g, op, inputs[0], out);
            break;
        case OpKind::pad:
            pad(g, op, inputs[0], out);
            break;
        case OpKind::prelu: {
            const Shape& a = g.tensors[op.inputs[1]].shape;
            const float* x = inputs[0];
            const float* alpha = inputs[1];
            // x has the output's shape and alpha broadcasts against it, so one alpha per channel,
            // shape {C}, applies across all pixels.
            for_each_broadcast(os, os, a, [&](size_t i, size_t ix, size_t ia) {
                out[i] = x[ix] >= 0.0f ? x[ix] : x[ix] * alpha[ia];
            });
            break;
        }
        case OpKind::reshape:
            // Reshape keeps element order, so it is a plain copy.
            std::copy(inputs[0], inputs[0] + count, out);
            break;
        case OpKind::resize_bilinear:
            resize_bilinear(g, op, inputs[0], out);
            break;
        case OpKind::densify:
        case OpKind::dequantize:
            break;  // folded into constants during preparation
    }
    // The fused activation is applied after every kind, over the whole output.
    apply_activation(op.options.activation, out, count);
}

}  // namespace vantor::inference
