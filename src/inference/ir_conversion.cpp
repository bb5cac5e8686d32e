/*
 * Converts a parsed IR model into a Graph of tensors and operators by walking its layers in listed
 * order and dispatching on each layer's type. The constructor indexes edges so each input port
 * resolves to its producing (layer, port), and every handler reads its inputs from the Value table
 * that earlier layers filled, so producers must come before consumers. Constant subgraphs,
 * including ShapeOf results and the shape arithmetic built on them, are folded at load time, and
 * operators are emitted only for runtime tensors. Convolution and pooling results are held NHWC,
 * and each runtime Value caches its tensor in the other layout so the conversion op is emitted
 * once. Declared port shapes are checked only when no input shapes are overridden.
 */
#include "inference/ir_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "core/errors.hpp"

namespace vantor::inference {
namespace {

using Shape = std::vector<int64_t>;

// Ceiling of 2^24 (16,777,216) elements that check_shape allows for any computed shape; reshape
// target dimensions and slice strides are bounded by the same number.
constexpr int64_t kMaxFoldedElements = int64_t{1} << 24;

// Product of the dimensions: an empty shape (a scalar) gives 1 and any zero dimension gives 0. No
// overflow check is made here; check_shape is where sizes are bounded.
int64_t count_of(const Shape& shape) {
    int64_t n = 1;
    for (int64_t d : shape) n *= d;
    return n;
}

// Formats a shape for error messages through shape_text, narrowing each dimension to int.
std::string text_of(const Shape& shape) {
    return shape_text(std::vector<int>(shape.begin(), shape.end()));
}

// IR axis -> NHWC axis of a 4-D feature map.
constexpr int kNhwcAxis[4] = {0, 3, 1, 2};
// Permutation taking IR NCHW to NHWC: output axis i is input axis kToNhwc[i], so [N, C, H, W]
// becomes [N, H, W, C]. kToNchw on the next line is its inverse.
const std::vector<int> kToNhwc{0, 2, 3, 1};
const std::vector<int> kToNchw{0, 3, 1, 2};

// Reorders dimensions so that out[i] = shape[perm[i]]; {1, 3, 8, 8} with kToNhwc gives {1, 8, 8,
// 3}. perm must hold valid indices into shape.
Shape permuted(const Shape& shape, const std::vector<int>& perm) {
    Shape out;
    for (int p : perm) out.push_back(shape[p]);
    return out;
}

// Row-major transpose of `data` with `shape`: output axis i is input axis perm[i].
template <typename T>
std::vector<T> permute(const std::vector<T>& data, const Shape& shape,
                       const std::vector<int>& perm) {
    // Walks output elements in order while an odometer over the output shape keeps src, the
    // matching input offset, current: stepping output axis d moves the input by the stride of axis
    // perm[d], and wrapping undoes out_shape[d] such steps. For shape {2, 3} and perm {1, 0},
    // input strides are {3, 1} and the output takes data[0], data[3], data[1], data[4], data[2],
    // data[5].
    const size_t rank = shape.size();
    std::vector<size_t> strides(rank, 1);
    // Row-major input strides: the last axis has stride 1 and each earlier one is the product of
    // all later dimensions, so {2, 3, 4} gives {12, 4, 1}.
    for (size_t d = rank; d-- > 1;) strides[d - 1] = strides[d] * shape[d];
    const Shape out_shape = permuted(shape, perm);
    std::vector<T> out(data.size());
    std::vector<int64_t> counter(rank, 0);
    size_t src = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = data[src];
        for (size_t d = rank; d-- > 0;) {
            src += strides[perm[d]];
            if (++counter[d] < out_shape[d]) break;
            src -= strides[perm[d]] * out_shape[d];
            counter[d] = 0;
        }
    }
    return out;
}

// A tensor during conversion: a constant with its data, or a runtime tensor of the graph held
// NHWC (4-D feature maps) or row-major in IR axis order. `shape` is always the IR shape.
struct Value {
    Shape shape;
    // A value known at load time; its elements live in floats or integers, chosen by integer, in
    // row-major IR order, and no graph tensor exists for it until constant_tensor makes one.
    bool constant = false;
    bool integer = false;
    std::vector<float> floats;
    std::vector<int64_t> integers;
    // Index into the graph's tensors for runtime values; stays -1 for constants.
    int tensor = -1;
    // True when the runtime tensor holds a 4-D feature map NHWC, so its graph shape is shape
    // permuted by kToNhwc rather than shape itself.
    bool nhwc = false;
    // Set through the reference that input returns, so every later reader of the same value reuses
    // the one conversion op instead of emitting another.
    int converted = -1;  // the same tensor in the other layout, once made
    // Output port names, copied by set_output and used by result to choose a public name and
    // aliases.
    std::vector<std::string> names;
};

// Holds the IR model, the layer being converted and the graph under construction; run moves the
// graph out, so it is meant for one call.
class Converter {
  public:
    // sources_ maps each (layer, input port) to the (layer, output port) feeding it, and consumed_
    // records every output port some edge reads. Declared dims are checked only without overrides,
    // since an override changes shapes downstream of it.
    Converter(const IrModel& model, const InputShapes& overrides)
        : m_(model), overrides_(overrides), checking_(overrides.empty()) {
        for (const IrEdge& e : model.edges) {
            sources_[{e.to_layer, e.to_port}] = {e.from_layer, e.from_port};
            consumed_.insert({e.from_layer, e.from_port});
        }
    }

    // Converts layers in listed order with layer_ pointing at the current one so that fail names
    // it, then clears layer_ so later errors name only the model. Every override must have matched
    // a Parameter, and the graph needs at least one input and one output.
    Graph run() {
        std::set<std::string, std::less<>> used_overrides;
        for (const IrLayer& layer : m_.layers) {
            layer_ = &layer;
            convert(layer, used_overrides);
        }
        layer_ = nullptr;
        for (const auto& [name, shape] : overrides_) {
            if (!used_overrides.count(name)) {
                throw ValueError("Cannot load model " + m_.origin + ": it has no input named " +
                                 name);
            }
        }
        if (g_.inputs.empty()) fail("the network has no Parameter");
        if (g_.outputs.empty()) fail("the network has no Result");
        return std::move(g_);
    }

  private:
    // Throws ValueError prefixed with the model origin and, while a layer is being converted, its
    // label; it never returns, so callers may use it where a value would otherwise be required.
    [[noreturn]] void fail(const std::string& reason) const {
        if (!layer_) throw ValueError("Cannot load model " + m_.origin + ": " + reason);
        throw ValueError("Cannot load model " + m_.origin + ": " + ir_layer_label(*layer_) + " " +
                         reason);
    }

    // ---- attributes --------------------------------------------------------------------------

    const std::string* find_attribute(const char* name) const {
        // Pointer into the current layer's attribute map, or null when the attribute is absent.
        const auto it = layer_->attributes.find(name);
        return it == layer_->attributes.end() ? nullptr : &it->second;
    }

    // A missing attribute falls back to fallback; a null fallback marks it as required, and
    // missing it fails.
    std::string text(const char* name, const char* fallback = nullptr) const {
        const std::string* v = find_attribute(name);
        if (v) return *v;
        if (!fallback) fail("lacks the attribute \"" + std::string(name) + "\"");
        return fallback;
    }

    // Splits on commas and trims spaces and tabs from each piece. Empty pieces are kept, so "1,,2"
    // gives three pieces and "1," gives "1" and "", which the numeric parsers then reject. The
    // from <= s.size() test lets a trailing comma yield its empty last piece and ends the loop
    // once from passes the end.
    std::vector<std::string> pieces(const std::string& s) const {
        std::vector<std::string> out;
        size_t from = 0;
        while (!s.empty() && from <= s.size()) {
            size_t comma = s.find(',', from);
            if (comma == std::string::npos) comma = s.size();
            std::string p = s.substr(from, comma - from);
            p.erase(0, p.find_first_not_of(" \t"));
            const size_t last = p.find_last_not_of(" \t");
            p.erase(last == std::string::npos ? 0 : last + 1);
            out.push_back(p);
            from = comma + 1;
        }
        // A string of blanks yields one empty piece; clearing it makes it an empty list, the same
        // as an empty string, so optional lists such as masks may be given blank.
        if (out.size() == 1 && out[0].empty()) out.clear();
        return out;
    }

    // Parses each piece as a base-10 integer; empty pieces, trailing characters, range errors and
    // values outside -2^31 through 2^31 fail. A fallback of "" gives an empty list when the
    // attribute is absent.
    std::vector<int64_t> integers(const char* name, const char* fallback = nullptr) const {
        std::vector<int64_t> out;
        for (const std::string& p : pieces(text(name, fallback))) {
            char* end = nullptr;
            errno = 0;
            // errno is cleared first so that a range error from this call alone is seen.
            const long long v = std::strtoll(p.c_str(), &end, 10);
            if (p.empty() || *end != 0 || errno != 0 || v < -(int64_t{1} << 31) ||
                v > (int64_t{1} << 31)) {
                fail("has an invalid \"" + std::string(name) + "\" (\"" + text(name) + "\")");
            }
            out.push_back(v);
        }
        return out;
    }

    // Requires exactly one value: "3" passes, "3,3" and "" fail.
    int64_t integer(const char* name, const char* fallback = nullptr) const {
        const auto v = integers(name, fallback);
        if (v.size() != 1) fail("needs one value in \"" + std::string(name) + "\"");
        return v[0];
    }

    // Like integers but parsed with strtod; each value must be finite and fit in float, so the
    // narrowing cast cannot produce infinity. "1e40" fails, "0.5" gives 0.5f.
    std::vector<float> reals(const char* name, const char* fallback = nullptr) const {
        std::vector<float> out;
        for (const std::string& p : pieces(text(name, fallback))) {
            char* end = nullptr;
            const double v = std::strtod(p.c_str(), &end);
            if (p.empty() || *end != 0 || !std::isfinite(v) ||
                std::abs(v) > std::numeric_limits<float>::max()) {
                fail("has an invalid \"" + std::string(name) + "\" (\"" + text(name) + "\")");
            }
            out.push_back(static_cast<float>(v));
        }
        return out;
    }

    float real(const char* name, const char* fallback = nullptr) const {
        const auto v = reals(name, fallback);
        if (v.size() != 1) fail("needs one value in \"" + std::string(name) + "\"");
        return v[0];
    }

    // Accepts only true, false, 1 and 0; anything else fails, and since fail never returns no
    // value is needed after it.
    bool flag(const char* name, const char* fallback) const {
        const std::string v = text(name, fallback);
        if (v == "true" || v == "1") return true;
        if (v == "false" || v == "0") return false;
        fail("has an invalid \"" + std::string(name) + "\" (\"" + v + "\")");
    }

    // ---- values ------------------------------------------------------------------------------

    Value& input(size_t k) {
        // Resolves input port k through sources_ to the producing (layer, port) and returns that
        // producer's Value, failing when the producer has not been converted yet. The reference
        // points into the std::map values_, which stays valid across later insertions, so handlers
        // may hold it and cache conversions in it.
        if (k >= layer_->inputs.size()) fail("lacks input " + std::to_string(k));
        const IrPort& port = layer_->inputs[k];
        const auto source = sources_.find({layer_->id, port.id});
        const auto value = values_.find(source->second);
        if (value == values_.end()) {
            fail("reads port " + std::to_string(source->second.second) + " of layer " +
                 std::to_string(source->second.first) + ", which has no value");
        }
        // With checking on, the computed IR shape must equal the dims this port declares.
        if (checking_ && value->second.shape != port.dims) {
            fail("input " + std::to_string(port.id) + " receives shape " +
                 text_of(value->second.shape) + " but declares " + text_of(port.dims));
        }
        return value->second;
    }

    // Bounds the number of input ports, inclusive at both ends.
    void require_inputs(size_t min, size_t max) const {
        if (layer_->inputs.size() < min || layer_->inputs.size() > max) {
            fail("has " + std::to_string(layer_->inputs.size()) + " inputs");
        }
    }

    // Rejects negative dimensions and shapes above kMaxFoldedElements. Zero dimensions count as 1
    // in the product so a zero-size axis cannot hide an oversized one: {0, 2^25} fails although it
    // holds no elements.
    void check_shape(const Shape& shape) const {
        int64_t n = 1;
        for (int64_t d : shape) {
            if (d < 0) fail("gives a negative dimension");
            n *= std::max<int64_t>(d, 1);
            if (n > kMaxFoldedElements) fail("gives a tensor that is too large");
        }
    }

    // Stores v as output port k of the current layer after bounding its size and, with checking
    // on, matching it to the port's declared dims; the port's names replace any names v carried
    // over from an input.
    void set_output(size_t k, Value v) {
        if (k >= layer_->outputs.size()) fail("lacks output " + std::to_string(k));
        const IrPort& port = layer_->outputs[k];
        check_shape(v.shape);
        if (checking_ && v.shape != port.dims) {
            fail("gives shape " + text_of(v.shape) + " but its output " + std::to_string(port.id) +
                 " declares " + text_of(port.dims));
        }
        v.names = port.names;
        values_[{layer_->id, port.id}] = std::move(v);
    }

    // Fails unless input k was folded to a constant at load time.
    const Value& constant_input(size_t k) {
        const Value& v = input(k);
        if (!v.constant) fail("needs input " + std::to_string(k) + " to be a constant");
        return v;
    }

    // Returns a copy of a constant integer input that is a scalar or 1-D list, as used for shapes,
    // axes and slice bounds.
    std::vector<int64_t> constant_integers(size_t k) {
        const Value& v = constant_input(k);
        if (!v.integer) fail("needs input " + std::to_string(k) + " to hold integers");
        if (v.shape.size() > 1) fail("needs input " + std::to_string(k) + " to be a list");
        return v.integers;
    }

    // Returns the float data of a constant input by reference into values_.
    const std::vector<float>& constant_floats(size_t k) {
        const Value& v = constant_input(k);
        if (v.integer) fail("needs input " + std::to_string(k) + " to hold floats");
        return v.floats;
    }

    static Value constant(Shape shape, std::vector<float> data) {
        Value v;
        v.shape = std::move(shape);
        v.constant = true;
        v.floats = std::move(data);
        return v;
    }

    static Value integer_constant(Shape shape, std::vector<int64_t> data) {
        Value v;
        v.shape = std::move(shape);
        v.constant = true;
        v.integer = true;
        v.integers = std::move(data);
        return v;
    }

    // ---- graph building ----------------------------------------------------------------------

    int new_tensor(const std::string& name, const Shape& shape) {
        // Appends a non-constant tensor; its index in g_.tensors is the id that ops refer to.
        GraphTensor t;
        t.name = name;
        t.shape.assign(shape.begin(), shape.end());
        g_.tensors.push_back(std::move(t));
        return static_cast<int>(g_.tensors.size()) - 1;
    }

    // Appends one operator with a single new output tensor named after the current layer plus
    // suffix, and returns that tensor's id.
    int emit(OpKind kind, std::vector<int> inputs, const Shape& shape, OpOptions options = {},
             const std::string& suffix = "") {
        const int out = new_tensor(layer_->name + suffix, shape);
        g_.ops.push_back({kind, std::move(inputs), {out}, std::move(options)});
        return out;
    }

    // Wraps a graph tensor as a runtime Value; shape is the IR shape even when nhwc says the
    // tensor holds it permuted.
    Value runtime(int tensor, Shape shape, bool nhwc) {
        Value v;
        v.shape = std::move(shape);
        v.tensor = tensor;
        v.nhwc = nhwc;
        return v;
    }

    // Whether a 4-D tensor has the same element order in NCHW and NHWC.
    static bool same_order(const Shape& s) {
        // Moving C behind H and W keeps element order when C is 1 or H * W is 1, so {1, 1, 5, 5}
        // and {1, 64, 1, 1} change layout with a reshape instead of a transpose.
        return s.size() == 4 && (s[1] == 1 || s[2] * s[3] == 1);
    }

    // Makes a new graph tensor from a float constant on each call. For NHWC the shape is first
    // padded with leading ones to rank 4, so a per-channel [C, 1, 1] becomes [1, C, 1, 1] and then
    // [1, 1, 1, C], lining up with the channel axis under broadcasting.
    int constant_tensor(const Value& v, bool nhwc) {
        if (v.integer) fail("cannot use integer constants as data");
        Shape shape = v.shape;
        std::vector<float> data = v.floats;
        if (nhwc) {
            if (shape.size() > 4) fail("broadcasts a constant of more than four dimensions");
            shape.insert(shape.begin(), 4 - shape.size(), 1);
            data = permute(data, shape, kToNhwc);
            shape = permuted(shape, kToNhwc);
        }
        const int t = new_tensor(layer_->name + "/constant", shape);
        g_.tensors[t].is_constant = true;
        g_.tensors[t].f32 = std::move(data);
        return t;
    }

    // Constants are laid out anew, NHWC runtime tensors are used as they are, and other 4-D
    // runtime tensors get one reshape or transpose, cached in v.converted.
    int nhwc_tensor(Value& v) {
        if (v.constant) return constant_tensor(v, true);
        if (v.shape.size() != 4) fail("needs a 4-D input, not " + text_of(v.shape));
        if (v.nhwc) return v.tensor;
        if (v.converted < 0) {
            const Shape shape = permuted(v.shape, kToNhwc);
            OpOptions o;
            o.perm = kToNhwc;
            v.converted = same_order(v.shape)
                              ? emit(OpKind::reshape, {v.tensor}, shape, {}, "/nhwc")
                              : emit(OpKind::transpose, {v.tensor}, shape, o, "/nhwc");
        }
        return v.converted;
    }

    // An NHWC tensor is brought back with the kToNchw transpose, or a reshape when same_order
    // holds; the result has the IR shape as its graph shape and is cached in v.converted.
    int rowmajor_tensor(Value& v) {
        if (v.constant) return constant_tensor(v, false);
        if (!v.nhwc) return v.tensor;
        if (v.converted < 0) {
            OpOptions o;
            o.perm = kToNchw;
            v.converted = same_order(v.shape)
                              ? emit(OpKind::reshape, {v.tensor}, v.shape, {}, "/nchw")
                              : emit(OpKind::transpose, {v.tensor}, v.shape, o, "/nchw");
        }
        return v.converted;
    }

    // A tensor holding `v`'s elements in IR order, whatever its declared graph shape; for
    // operators that only reinterpret the shape.
    int rowmajor_source(Value& v) {
        // {1, 64, 1, 1} held as {1, 1, 1, 64} is read directly with no conversion op; {1, 3, 8, 8}
        // held NHWC still goes through rowmajor_tensor's transpose.
        if (!v.constant && v.nhwc && same_order(v.shape)) return v.tensor;
        return rowmajor_tensor(v);
    }

    // ---- layers ------------------------------------------------------------------------------

    void convert(const IrLayer& layer, std::set<std::string, std::less<>>& used_overrides) {
        // Dispatches on the IR layer type; Const layers become folded Values directly, and unknown
        // types fail naming the layer.
        const std::string& t = layer.type;
        if (t == "Parameter") return parameter(used_overrides);
        if (t == "Const")
            return set_output(0,
                              layer.constant.integer
                                  ? integer_constant(layer.constant.shape, layer.constant.integers)
                                  : constant(layer.constant.shape, layer.constant.floats));
        if (t == "Result") return result();
        if (t == "Convert") return convert_type();
        if (t == "ShapeOf") return shape_of();
        if (t == "StridedSlice") return strided_slice();
        if (t == "Reshape" || t == "Squeeze" || t == "Unsqueeze") return reshape();
        if (t == "Transpose") return transpose();
        if (t == "Add" || t == "Multiply" || t == "Subtract") return binary();
        if (t == "ReLU" || t == "Elu") return unary();
        if (t == "Convolution" || t == "GroupConvolution") return convolution();
        if (t == "MaxPool") return max_pool();
        if (t == "Concat") return concat();
        if (t == "SoftMax") return softmax();
        if (t == "MatMul") return matmul();
        if (t == "PriorBoxClustered") return prior_box_clustered();
        if (t == "DetectionOutput") return detection_output();
        fail("has a type this runtime does not support");
    }

    // Parameters must be f32 with one output. The shape comes from the output port unless an
    // override matches one of the port names or, last, the layer name; the first match in that
    // order is used, and it must keep the rank and have every dimension at least 1.
    void parameter(std::set<std::string, std::less<>>& used_overrides) {
        require_inputs(0, 0);
        if (layer_->outputs.size() != 1) fail("must have one output");
        const std::string type = text("element_type", "f32");
        if (type != "f32") fail("has element type " + type + "; inputs must be f32");
        Shape shape = layer_->outputs[0].dims;
        // The optional shape attribute must agree with the port dims; its pieces are read with
        // atoll, which turns unparsable text into 0.
        if (const std::string* s = find_attribute("shape")) {
            Shape declared;
            for (const std::string& p : pieces(*s)) declared.push_back(std::atoll(p.c_str()));
            if (declared != shape) fail("shape \"" + *s + "\" disagrees with its port");
        }
        std::vector<std::string> names = layer_->outputs[0].names;
        // The public name is the first port name, else the layer name; the layer name is always
        // added as an alias.
        const std::string public_name = names.empty() ? layer_->name : names[0];
        names.push_back(layer_->name);
        for (const std::string& n : names) {
            const auto it = overrides_.find(n);
            if (it == overrides_.end()) continue;
            if (it->second.size() != shape.size()) {
                fail("takes " + std::to_string(shape.size()) + " dimensions, not the " +
                     std::to_string(it->second.size()) + " of the shape given for it");
            }
            shape.assign(it->second.begin(), it->second.end());
            for (int64_t d : shape) {
                if (d < 1) fail("cannot take the shape given for it, " + text_of(shape));
            }
            used_overrides.insert(it->first);
            break;
        }
        check_shape(shape);
        const int tensor = new_tensor(public_name, shape);
        g_.tensors[tensor].aliases = names;
        g_.inputs.push_back(tensor);
        Value v = runtime(tensor, shape, false);
        const IrPort& port = layer_->outputs[0];
        v.names = port.names;
        values_[{layer_->id, port.id}] = std::move(v);
    }

    // Marks the value feeding a Result as a graph output in IR layout: a constant becomes a
    // constant tensor and an NHWC value is converted back.
    void result() {
        require_inputs(1, 1);
        const IrPort& port = layer_->inputs[0];
        const auto source = sources_.at({layer_->id, port.id});
        Value& v = input(0);
        int tensor = v.constant ? constant_tensor(v, false) : rowmajor_tensor(v);
        // A tensor that is already a graph input or output gets a reshape copy, since the renaming
        // below would otherwise rename that input or earlier output and list one tensor twice.
        const bool taken =
            std::find(g_.inputs.begin(), g_.inputs.end(), tensor) != g_.inputs.end() ||
            std::find(g_.outputs.begin(), g_.outputs.end(), tensor) != g_.outputs.end();
        if (taken) tensor = emit(OpKind::reshape, {tensor}, v.shape, {}, "/copy");
        // The public name: the producer's port name that the Result is named after, else its
        // first name, else the producing layer's name.
        std::string base = layer_->name;
        // A Result name ending in this suffix is compared without it, so "prob/sink_port_0" is
        // matched against the producer's port name "prob".
        const std::string sink = "/sink_port_0";
        if (base.size() > sink.size() && base.ends_with(sink))
            base.resize(base.size() - sink.size());
        std::string producer_name;
        // Finds the producing layer by id; its name is the fallback public name and is added as an
        // alias.
        for (const IrLayer& l : m_.layers) {
            if (l.id == source.first) producer_name = l.name;
        }
        std::vector<std::string> names = v.names;
        std::string public_name = names.empty() ? producer_name : names[0];
        // Port names {"out", "prob"} and a Result named "prob/sink_port_0" give the public name
        // "prob", with aliases "out", "prob" and the producer's layer name.
        if (std::find(names.begin(), names.end(), base) != names.end()) public_name = base;
        names.push_back(producer_name);
        GraphTensor& t = g_.tensors[tensor];
        t.name = public_name;
        t.aliases = names;
        g_.outputs.push_back(tensor);
    }

    // Folds Convert on constants and passes float runtime data through without an op; an f16
    // target keeps full float values without rounding. Converting a runtime value to an integer
    // type fails.
    void convert_type() {
        require_inputs(1, 1);
        const std::string to = text("destination_type");
        Value v = input(0);
        const bool to_float = to == "f32" || to == "f16";
        const bool to_integer = to == "i64" || to == "i32" || to == "u64" || to == "u8";
        if (!to_float && !to_integer) fail("converts to " + to + ", which is not supported");
        if (!v.constant) {
            if (!to_float) fail("converts activations to " + to);
            return set_output(0, std::move(v));
        }
        if (to_float && v.integer) {
            v.floats.assign(v.integers.begin(), v.integers.end());
        } else if (to_integer && !v.integer) {
            v.integers.clear();
            // Float to integer truncates toward zero, so -2.7 becomes -2; magnitudes above 9e18
            // fail because they would not fit in int64.
            for (float f : v.floats) {
                if (std::abs(f) > 9.0e18f) fail("converts a value out of the integer range");
                v.integers.push_back(static_cast<int64_t>(std::trunc(f)));
            }
        }
        // Only one data vector stays meaningful; after a float target the integer copy is dropped.
        v.integer = to_integer;
        if (to_float) v.integers.clear();
        set_output(0, std::move(v));
    }

    // Folds ShapeOf to an integer constant of the input's IR shape even for runtime inputs: [1, 3,
    // 224, 224] gives the 1-D constant {1, 3, 224, 224}, so shape arithmetic after it folds as
    // well.
    void shape_of() {
        require_inputs(1, 1);
        const Value& v = input(0);
        const std::string type = text("output_type", "i64");
        if (type != "i64" && type != "i32") fail("gives " + type + ", which is not supported");
        set_output(0, integer_constant({static_cast<int64_t>(v.shape.size())}, v.shape));
    }

    // One input axis of a slice: first index taken, signed step, and number of elements taken.
    struct SliceAxis {
        int64_t start = 0, step = 1, count = 0;
    };

    // Resolves begin, end and strides against the input shape with the mask attributes, giving one
    // SliceAxis per input axis and the output shape. Constants are sliced at load time; runtime
    // inputs are accepted only when nothing is actually cut.
    void strided_slice() {
        require_inputs(3, 4);
        Value& data = input(0);
        const auto begin = constant_integers(1);
        const auto end = constant_integers(2);
        std::vector<int64_t> strides(begin.size(), 1);
        if (layer_->inputs.size() == 4) strides = constant_integers(3);
        if (end.size() != begin.size() || strides.size() != begin.size()) {
            fail("has begin, end and strides of different lengths");
        }
        // Mask attributes are optional lists; missing entries count as 0 and entries beyond
        // begin's length are dropped.
        auto mask = [&](const char* name) {
            std::vector<int64_t> m = integers(name, "");
            m.resize(begin.size(), 0);
            return m;
        };
        const auto begin_mask = mask("begin_mask"), end_mask = mask("end_mask");
        const auto new_axis = mask("new_axis_mask"), shrink = mask("shrink_axis_mask");
        const auto ellipsis = mask("ellipsis_mask");
        const Shape& in = data.shape;
        const size_t rank = in.size();
        size_t real_entries = 0;
        int ellipses = 0;
        // Counts entries that consume an input axis; ellipsis and new-axis entries do not, and the
        // single allowed ellipsis expands to the axes left over.
        for (size_t i = 0; i < begin.size(); ++i) {
            if (ellipsis[i])
                ++ellipses;
            else if (!new_axis[i])
                ++real_entries;
        }
        if (ellipses > 1 || real_entries > rank) fail("slices more axes than its input has");
        std::vector<SliceAxis> axes;
        Shape out;
        size_t axis = 0;
        for (size_t i = 0; i < begin.size(); ++i) {
            // The ellipsis takes rank - real_entries input axes whole, at this position in the
            // list.
            if (ellipsis[i]) {
                for (size_t k = 0; k < rank - real_entries; ++k, ++axis) {
                    axes.push_back({0, 1, in[axis]});
                    out.push_back(in[axis]);
                }
                continue;
            }
            // A new axis adds a 1 to the output and consumes no input axis, so it gets no
            // SliceAxis.
            if (new_axis[i]) {
                out.push_back(1);
                continue;
            }
            const int64_t dim = in[axis++];
            // A shrink entry takes one index, negative counting from the end, and drops the axis
            // from the output while keeping a SliceAxis of count 1.
            if (shrink[i]) {
                int64_t index = begin[i] < 0 ? begin[i] + dim : begin[i];
                if (index < 0 || index >= dim) fail("takes an index outside its input");
                axes.push_back({index, 1, 1});
                continue;
            }
            const int64_t step = strides[i];
            if (step == 0 || step > kMaxFoldedElements || step < -kMaxFoldedElements) {
                fail("has an invalid stride " + std::to_string(step));
            }
            int64_t first, last;
            // With a positive step, negative bounds count from the end, masks select the whole
            // axis, and both bounds are clamped to [0, dim].
            if (step > 0) {
                first = begin_mask[i] ? 0 : begin[i] < 0 ? begin[i] + dim : begin[i];
                last = end_mask[i] ? dim : end[i] < 0 ? end[i] + dim : end[i];
                first = std::clamp<int64_t>(first, 0, dim);
                last = std::clamp<int64_t>(last, 0, dim);
            } else {
                // With a negative step the walk runs downward, so bounds clamp to [-1, dim - 1],
                // where -1 means before the first element; a masked end is -1, taking everything
                // down to index 0.
                first = begin_mask[i] ? dim - 1 : begin[i] < 0 ? begin[i] + dim : begin[i];
                last = end_mask[i] ? -1 : end[i] < 0 ? end[i] + dim : end[i];
                first = std::clamp<int64_t>(first, -1, dim - 1);
                last = std::clamp<int64_t>(last, -1, dim - 1);
            }
            const int64_t span = step > 0 ? last - first : first - last;
            const int64_t mag = step > 0 ? step : -step;
            // Count is ceil(span / |step|), never below 0. Dim 10, begin 1, end 8, step 3: span 7
            // gives 3 elements, indices 1, 4 and 7. Dim 5 with both masks and step -1: first 4,
            // last -1, span 5, all five in reverse.
            const int64_t n = std::max<int64_t>(0, (span + mag - 1) / mag);
            axes.push_back({first, step, n});
            out.push_back(n);
        }
        // Input axes beyond the listed entries are taken whole.
        for (; axis < rank; ++axis) {
            axes.push_back({0, 1, in[axis]});
            out.push_back(in[axis]);
        }
        // A runtime slice is accepted only when every axis starts at 0 with its full count and
        // step 1 (any step on an axis of size 0 or 1), which leaves only added or removed unit
        // axes, so a reshape performs it.
        if (!data.constant) {
            bool whole = true;
            for (size_t d = 0; d < rank; ++d) {
                whole = whole && axes[d].start == 0 && axes[d].count == in[d] &&
                        (axes[d].step == 1 || in[d] <= 1);
            }
            if (!whole) fail("slices an activation, which is not supported");
            const int source = rowmajor_source(data);
            return set_output(0, runtime(emit(OpKind::reshape, {source}, out), out, false));
        }
        // Constant slice: an odometer over the SliceAxis counts computes each source offset as the
        // sum over axes of (start + counter * step) times the row-major input stride. Shrunk axes
        // have count 1 and added axes have no entry, so the walk visits count_of(out) elements.
        std::vector<size_t> strides_in(rank, 1);
        for (size_t d = rank; d-- > 1;) strides_in[d - 1] = strides_in[d] * in[d];
        Value v;
        v.shape = out;
        v.constant = true;
        v.integer = data.integer;
        const int64_t total = count_of(out);
        std::vector<int64_t> counter(rank, 0);
        for (int64_t i = 0; i < total; ++i) {
            size_t src = 0;
            for (size_t d = 0; d < rank; ++d) {
                src +=
                    static_cast<size_t>(axes[d].start + counter[d] * axes[d].step) * strides_in[d];
            }
            if (data.integer) {
                v.integers.push_back(data.integers[src]);
            } else {
                v.floats.push_back(data.floats[src]);
            }
            for (size_t d = rank; d-- > 0;) {
                if (++counter[d] < axes[d].count) break;
                counter[d] = 0;
            }
        }
        set_output(0, std::move(v));
    }

    // Reshape, Squeeze and Unsqueeze compute only a new shape; element order is unchanged, so
    // constants just take the new shape and runtime values get one reshape op on IR-ordered data.
    void reshape() {
        const std::string& type = layer_->type;
        Value& data = input(0);
        const Shape& in = data.shape;
        Shape out;
        if (type == "Reshape") {
            require_inputs(2, 2);
            const auto target = constant_integers(1);
            const bool special_zero = flag("special_zero", "false");
            int infer = -1;
            int64_t known = 1;
            // With special_zero a 0 copies the input dimension at the same index, one -1 is
            // inferred, and other entries must lie in [0, 2^24]. For input [2, 3, 4] and pattern
            // [0, -1] with special_zero, known is 2 and the -1 becomes 24 / 2 = 12, giving [2,
            // 12].
            for (size_t i = 0; i < target.size(); ++i) {
                int64_t d = target[i];
                if (d == 0 && special_zero) {
                    if (i >= in.size()) fail("copies a dimension its input lacks");
                    d = in[i];
                } else if (d == -1) {
                    if (infer >= 0) fail("infers more than one dimension");
                    infer = static_cast<int>(i);
                    out.push_back(1);
                    continue;
                } else if (d < 0 || d > kMaxFoldedElements) {
                    fail("has an invalid target dimension " + std::to_string(d));
                }
                out.push_back(d);
                known *= d;
                if (known > kMaxFoldedElements) fail("gives a tensor that is too large");
            }
            if (infer >= 0) {
                // The inferred dimension needs a non-zero known product dividing the input count,
                // so a literal 0 in the pattern cannot be combined with -1.
                if (known == 0 || count_of(in) % known != 0) {
                    fail("cannot reshape " + text_of(in) + " with the pattern given");
                }
                out[infer] = count_of(in) / known;
            }
        } else if (type == "Squeeze") {
            // Squeeze with axes removes exactly those, each of size 1; without axes it removes
            // every size-1 axis, so [1, 3, 1, 4] becomes [3, 4].
            require_inputs(1, 2);
            std::vector<bool> drop(in.size(), false);
            if (layer_->inputs.size() == 2) {
                for (int64_t a : constant_integers(1)) {
                    const int64_t axis = a < 0 ? a + static_cast<int64_t>(in.size()) : a;
                    if (axis < 0 || axis >= static_cast<int64_t>(in.size()) || in[axis] != 1) {
                        fail("cannot remove axis " + std::to_string(a) + " of " + text_of(in));
                    }
                    drop[axis] = true;
                }
            } else {
                for (size_t d = 0; d < in.size(); ++d) drop[d] = in[d] == 1;
            }
            for (size_t d = 0; d < in.size(); ++d) {
                if (!drop[d]) out.push_back(in[d]);
            }
        } else {
            // Unsqueeze places size-1 axes at positions in the output rank, negative ones counted
            // from its end; a repeated axis fails. Input [3, 4] with axes [0, -1] has output rank
            // 4, inserts at 0 and 3, and gives [1, 3, 4, 1].
            require_inputs(2, 2);
            const auto axes = constant_integers(1);
            const int64_t rank = static_cast<int64_t>(in.size() + axes.size());
            std::vector<bool> inserted(rank, false);
            for (int64_t a : axes) {
                const int64_t axis = a < 0 ? a + rank : a;
                if (axis < 0 || axis >= rank || inserted[axis]) fail("has an invalid axis");
                inserted[axis] = true;
            }
            size_t next = 0;
            for (int64_t d = 0; d < rank; ++d) out.push_back(inserted[d] ? 1 : in[next++]);
        }
        // Guards all three forms: the element count must be kept.
        if (count_of(out) != count_of(in)) {
            fail("cannot reshape " + text_of(in) + " to " + text_of(out));
        }
        if (data.constant) {
            Value v = data;
            v.shape = out;
            return set_output(0, std::move(v));
        }
        // The output is a row-major runtime value, so an NHWC input is first read in IR order.
        const int source = rowmajor_source(data);
        set_output(0, runtime(emit(OpKind::reshape, {source}, out), out, false));
    }

    // An empty order reverses the axes, so [2, 3, 4] becomes [4, 3, 2].
    void transpose() {
        require_inputs(2, 2);
        Value& data = input(0);
        const auto order = constant_integers(1);
        const size_t rank = data.shape.size();
        std::vector<int> perm;
        for (size_t i = 0; i < rank; ++i) {
            // Positions beyond a short order get -1 so the check below rejects them.
            perm.push_back(order.empty()      ? static_cast<int>(rank - 1 - i)
                           : i < order.size() ? static_cast<int>(order[i])
                                              : -1);
        }
        std::vector<bool> seen(rank, false);
        for (int p : perm) {
            // The order must be empty or exactly as long as the rank, and each index must be in
            // range and used once.
            if (order.size() > rank || (!order.empty() && order.size() != rank) || p < 0 ||
                static_cast<size_t>(p) >= rank || seen[p]) {
                fail("has an invalid permutation");
            }
            seen[p] = true;
        }
        const Shape out = permuted(data.shape, perm);
        // Constants are permuted at load time with the same helper used for weights.
        if (data.constant) {
            Value v = data;
            v.shape = out;
            if (v.integer) {
                v.integers = permute(data.integers, data.shape, perm);
            } else {
                v.floats = permute(data.floats, data.shape, perm);
            }
            return set_output(0, std::move(v));
        }
        if (data.nhwc && perm == kToNhwc) {
            // The feature map is already held in the order asked for.
            return set_output(0, runtime(emit(OpKind::reshape, {data.tensor}, out), out, false));
        }
        // Any other runtime transpose runs on the IR-ordered tensor with the IR permutation.
        OpOptions o;
        o.perm = perm;
        const int source = rowmajor_tensor(data);
        set_output(0, runtime(emit(OpKind::transpose, {source}, out, o), out, false));
    }

    // Shapes align at their last axes, missing leading axes count as 1, and each pair of dims must
    // match or contain a 1: [1, 3, 1, 1] with [3, 1] gives [1, 3, 3, 1].
    Shape broadcast(const Shape& a, const Shape& b) const {
        const size_t rank = std::max(a.size(), b.size());
        Shape out(rank);
        for (size_t i = 0; i < rank; ++i) {
            const int64_t da = i + a.size() >= rank ? a[i + a.size() - rank] : 1;
            const int64_t db = i + b.size() >= rank ? b[i + b.size() - rank] : 1;
            if (da != db && da != 1 && db != 1) {
                fail("cannot broadcast " + text_of(a) + " with " + text_of(b));
            }
            out[i] = da == 1 ? db : da;
        }
        return out;
    }

    // Applies fn to element pairs under broadcasting. Each operand's strides are right-aligned to
    // the output rank, an odometer over out advances both offsets, and wrapping an axis rewinds
    // them. Shapes must already be compatible with out.
    template <typename T, typename Fn>
    static std::vector<T> broadcast_apply(const Shape& out, const Shape& a,
                                          const std::vector<T>& va, const Shape& b,
                                          const std::vector<T>& vb, Fn fn) {
        const size_t rank = out.size();
        auto strides = [&](const Shape& s) {
            std::vector<size_t> st(rank, 0);
            size_t stride = 1;
            for (size_t i = s.size(); i-- > 0;) {
                // Stride 0 on a size-1 or missing axis repeats the element along it; a [3] operand
                // broadcast to [2, 3] gets strides {0, 1}.
                st[rank - s.size() + i] = s[i] == 1 ? 0 : stride;
                stride *= s[i];
            }
            return st;
        };
        const auto sa = strides(a), sb = strides(b);
        std::vector<T> result(count_of(out));
        std::vector<int64_t> counter(rank, 0);
        size_t ia = 0, ib = 0;
        for (size_t i = 0; i < result.size(); ++i) {
            result[i] = fn(va[ia], vb[ib]);
            for (size_t d = rank; d-- > 0;) {
                ia += sa[d];
                ib += sb[d];
                if (++counter[d] < out[d]) break;
                ia -= sa[d] * out[d];
                ib -= sb[d] * out[d];
                counter[d] = 0;
            }
        }
        return result;
    }

    // Two constants are folded, integer results checked for int64 overflow; otherwise one op is
    // emitted on both operands in the layout chosen below.
    void binary() {
        require_inputs(2, 2);
        const std::string mode = text("auto_broadcast", "numpy");
        Value& a = input(0);
        Value& b = input(1);
        // "none" broadcasting is allowed only when the shapes already match.
        if (mode != "numpy" && !(mode == "none" && a.shape == b.shape)) {
            fail("broadcasts with \"" + mode + "\", which is not supported");
        }
        const Shape out = broadcast(a.shape, b.shape);
        check_shape(out);
        const std::string& type = layer_->type;
        if (a.constant && b.constant) {
            if (a.integer && b.integer) {
                bool overflow = false;
                auto r = broadcast_apply<int64_t>(
                    out, a.shape, a.integers, b.shape, b.integers, [&](int64_t x, int64_t y) {
                        int64_t z = 0;
                        // Integer folding uses checked arithmetic and fails the layer if any
                        // element overflows, instead of wrapping.
                        overflow |= type == "Add"        ? __builtin_add_overflow(x, y, &z)
                                    : type == "Multiply" ? __builtin_mul_overflow(x, y, &z)
                                                         : __builtin_sub_overflow(x, y, &z);
                        return z;
                    });
                if (overflow) fail("overflows the integer range");
                return set_output(0, integer_constant(out, std::move(r)));
            }
            if (a.integer || b.integer) fail("mixes integer and float constants");
            auto r = broadcast_apply<float>(
                out, a.shape, a.floats, b.shape, b.floats, [&](float x, float y) {
                    return type == "Add" ? x + y : type == "Multiply" ? x * y : x - y;
                });
            return set_output(0, constant(out, std::move(r)));
        }
        // NHWC is used when the output is 4-D, every runtime operand is 4-D and at least one is
        // already NHWC; constants are then padded and permuted to NHWC and a row-major runtime
        // operand is converted. Otherwise both operands are read in IR order.
        bool nhwc = out.size() == 4;
        bool any_nhwc = false;
        for (const Value* v : {&a, &b}) {
            if (v->constant) continue;
            nhwc = nhwc && v->shape.size() == 4;
            any_nhwc = any_nhwc || v->nhwc;
        }
        nhwc = nhwc && any_nhwc;
        const int ta = nhwc ? nhwc_tensor(a) : rowmajor_tensor(a);
        const int tb = nhwc ? nhwc_tensor(b) : rowmajor_tensor(b);
        const OpKind kind = type == "Add"        ? OpKind::add
                            : type == "Multiply" ? OpKind::multiply
                                                 : OpKind::subtract;
        // The emitted tensor's graph shape follows the chosen layout while the Value keeps the IR
        // shape.
        const Shape shape = nhwc ? permuted(out, kToNhwc) : out;
        set_output(0, runtime(emit(kind, {ta, tb}, shape), out, nhwc));
    }

    // ReLU and Elu: constants are folded elementwise, and runtime inputs are processed in whatever
    // layout they hold, so the output keeps the input's graph shape and layout flag.
    void unary() {
        require_inputs(1, 1);
        Value& x = input(0);
        const bool elu = layer_->type == "Elu";
        // Elu requires alpha; ReLU stores 0 in the options.
        const float alpha = elu ? real("alpha") : 0.0f;
        if (x.constant) {
            if (x.integer) fail("needs float data");
            Value v = x;
            // Non-positive elements become 0 for ReLU and alpha * (e^f - 1) for Elu; with alpha 1,
            // -1 becomes about -0.632.
            for (float& f : v.floats) f = f > 0.0f ? f : elu ? alpha * std::expm1(f) : 0.0f;
            return set_output(0, std::move(v));
        }
        OpOptions o;
        o.alpha = alpha;
        const int out =
            emit(elu ? OpKind::elu : OpKind::relu, {x.tensor},
                 Shape(g_.tensors[x.tensor].shape.begin(), g_.tensors[x.tensor].shape.end()), o);
        set_output(0, runtime(out, x.shape, x.nhwc));
    }

    // Output size and padding of one spatial axis of a convolution or pooling window.
    int64_t window(int64_t in, int64_t kernel, int64_t stride, int64_t dilation, int64_t& before,
                   int64_t& after, const std::string& auto_pad, bool ceil) const {
        // Kernel, stride and dilation must be in [1, 4096] and each given pad in [0, 4096].
        if (kernel < 1 || stride < 1 || dilation < 1 || kernel > 4096 || stride > 4096 ||
            dilation > 4096 || before < 0 || after < 0 || before > 4096 || after > 4096) {
            fail("has an invalid window");
        }
        // Extent of a dilated kernel: kernel 3 with dilation 2 spans 5 input positions.
        const int64_t effective = (kernel - 1) * dilation + 1;
        // Same padding makes the output ceil(in / stride) and pads just enough for the last window
        // to fit; before and after are written back to the caller. In 8, kernel 3, stride 2: out
        // 4, total 1, so same_upper pads 0 before and 1 after, same_lower the reverse.
        if (auto_pad == "same_upper" || auto_pad == "same_lower") {
            const int64_t out = (in + stride - 1) / stride;
            const int64_t total = std::max<int64_t>(0, (out - 1) * stride + effective - in);
            before = auto_pad == "same_upper" ? total / 2 : total - total / 2;
            after = total - before;
            return out;
        }
        // valid drops all padding; explicit and notset keep the pads given.
        if (auto_pad == "valid") {
            before = after = 0;
        } else if (auto_pad != "explicit" && auto_pad != "notset") {
            fail("has auto_pad \"" + auto_pad + "\", which is not supported");
        }
        // Output is floor (or ceil) of (padded input - extent) / stride, plus 1. In 7, kernel 3,
        // stride 2, no pads: span 4 gives 3. In 8: span 5 gives 3 with floor and 4 with ceil.
        const int64_t span = in + before + after - effective;
        if (span < 0) fail("has a window larger than its padded input");
        return (ceil ? (span + stride - 1) / stride : span / stride) + 1;
    }

    // 2-D Convolution and GroupConvolution with constant float weights, repacked into a constant
    // filter tensor; the input is taken NHWC, same padding is resolved into explicit pads, and the
    // output is an NHWC runtime value.
    void convolution() {
        require_inputs(2, 2);
        Value& x = input(0);
        const Value& w = constant_input(1);
        if (w.integer) fail("needs float weights");
        const bool grouped = layer_->type == "GroupConvolution";
        if (x.shape.size() != 4 || w.shape.size() != (grouped ? 5u : 4u)) {
            fail("supports 2-D convolution only");
        }
        const auto strides = integers("strides");
        const auto dilations = integers("dilations", "1,1");
        auto pads_begin = integers("pads_begin", "0,0");
        auto pads_end = integers("pads_end", "0,0");
        const std::string auto_pad = text("auto_pad", "explicit");
        if (strides.size() != 2 || dilations.size() != 2 || pads_begin.size() != 2 ||
            pads_end.size() != 2) {
            fail("needs two strides, dilations and pads");
        }
        const int64_t channels = x.shape[1];
        int64_t groups = 1, out_per_group, in_per_group;
        // Grouped weights are [G, O/G, I/G, kh, kw]; plain ones are [O, I, kh, kw] with one group.
        if (grouped) {
            groups = w.shape[0];
            out_per_group = w.shape[1];
            in_per_group = w.shape[2];
        } else {
            out_per_group = w.shape[0];
            in_per_group = w.shape[1];
        }
        // Input channels per group times the group count must equal the input's channel count.
        if (groups < 1 || in_per_group * groups != channels || out_per_group < 1) {
            fail("has weights " + text_of(w.shape) + " that do not match its input " +
                 text_of(x.shape));
        }
        const int64_t kh = w.shape[w.shape.size() - 2], kw = w.shape.back();
        // window may rewrite pads_begin and pads_end for same padding, so the options below read
        // the resolved pads.
        const int64_t oh = window(x.shape[2], kh, strides[0], dilations[0], pads_begin[0],
                                  pads_end[0], auto_pad, false);
        const int64_t ow = window(x.shape[3], kw, strides[1], dilations[1], pads_begin[1],
                                  pads_end[1], auto_pad, false);
        const int64_t out_channels = groups * out_per_group;
        OpOptions o;
        o.padding = Padding::explicit_pads;
        o.pad_top = static_cast<int>(pads_begin[0]);
        o.pad_bottom = static_cast<int>(pads_end[0]);
        o.pad_left = static_cast<int>(pads_begin[1]);
        o.pad_right = static_cast<int>(pads_end[1]);
        o.stride_h = static_cast<int>(strides[0]);
        o.stride_w = static_cast<int>(strides[1]);
        o.dilation_h = static_cast<int>(dilations[0]);
        o.dilation_w = static_cast<int>(dilations[1]);
        OpKind kind = OpKind::conv_2d;
        Shape filter_shape;
        std::vector<float> filter;
        // Depthwise when every group reads exactly one input channel and there is one group per
        // channel.
        if (grouped && in_per_group == 1 && groups == channels) {
            // Depthwise: [C, M, 1, kh, kw] -> [1, kh, kw, C * M].
            kind = OpKind::depthwise_conv_2d;
            filter_shape = {1, kh, kw, out_channels};
            // C and M flatten into one output-channel axis of C * M, channel c's m-th filter at c
            // * M + m, so the 5-D weights move with a 3-D permutation.
            filter = permute(w.floats, {out_channels, kh, kw}, {1, 2, 0});
        } else {
            // [G, O/G, I/G, kh, kw] (or OIHW) -> [O, kh, kw, I/G].
            o.groups = static_cast<int>(groups);
            filter_shape = {out_channels, kh, kw, in_per_group};
            // G and O/G likewise flatten into O, so the weights are viewed as [O, I/G, kh, kw] and
            // the input-channel axis is moved last.
            filter = permute(w.floats, {out_channels, in_per_group, kh, kw}, {0, 2, 3, 1});
        }
        const int ft = new_tensor(layer_->name + "/weights", filter_shape);
        g_.tensors[ft].is_constant = true;
        g_.tensors[ft].f32 = std::move(filter);
        // The NHWC form of the input is made at most once and reused by later NHWC readers of the
        // same value.
        const int source = nhwc_tensor(x);
        const Shape out{x.shape[0], out_channels, oh, ow};
        set_output(0, runtime(emit(kind, {source, ft}, permuted(out, kToNhwc), o), out, true));
    }

    // 2-D MaxPool on an NHWC input; only the first output, the pooled values, may be read, and
    // ceil rounding is expressed as extra bottom and right padding.
    void max_pool() {
        require_inputs(1, 1);
        Value& x = input(0);
        if (x.shape.size() != 4) fail("supports 2-D pooling only");
        // Outputs after the first are index outputs; the layer fails only when some edge reads
        // one, found through consumed_.
        for (size_t k = 1; k < layer_->outputs.size(); ++k) {
            if (consumed_.count({layer_->id, layer_->outputs[k].id})) {
                fail("has its indices output read, which is not supported");
            }
        }
        const auto kernel = integers("kernel");
        const auto strides = integers("strides");
        const auto dilations = integers("dilations", "1,1");
        auto pads_begin = integers("pads_begin", "0,0");
        auto pads_end = integers("pads_end", "0,0");
        const std::string rounding = text("rounding_type", "floor");
        const std::string auto_pad = text("auto_pad", "explicit");
        if (kernel.size() != 2 || strides.size() != 2 || dilations.size() != 2 ||
            pads_begin.size() != 2 || pads_end.size() != 2) {
            fail("needs two kernel sizes, strides, dilations and pads");
        }
        if (dilations[0] != 1 || dilations[1] != 1) fail("has dilations, which are not supported");
        if (rounding != "floor" && rounding != "ceil") {
            fail("has rounding_type \"" + rounding + "\", which is not supported");
        }
        const bool ceil = rounding == "ceil";
        const int64_t oh = window(x.shape[2], kernel[0], strides[0], 1, pads_begin[0], pads_end[0],
                                  auto_pad, ceil);
        const int64_t ow = window(x.shape[3], kernel[1], strides[1], 1, pads_begin[1], pads_end[1],
                                  auto_pad, ceil);
        // Windows that overhang the end (ceil rounding) see it as padding that never wins.
        const int64_t extra_h = std::max<int64_t>(
            0, (oh - 1) * strides[0] + kernel[0] - (x.shape[2] + pads_begin[0] + pads_end[0]));
        // Width gets the same treatment as height. Height 8, kernel 3, stride 2, no pads, ceil: oh
        // is 4, the last window reaches row 8, and extra_h is 3 * 2 + 3 - 8 = 1, added to
        // pad_bottom; with floor rounding the extra is 0.
        const int64_t extra_w = std::max<int64_t>(
            0, (ow - 1) * strides[1] + kernel[1] - (x.shape[3] + pads_begin[1] + pads_end[1]));
        OpOptions o;
        o.padding = Padding::explicit_pads;
        o.filter_h = static_cast<int>(kernel[0]);
        o.filter_w = static_cast<int>(kernel[1]);
        o.stride_h = static_cast<int>(strides[0]);
        o.stride_w = static_cast<int>(strides[1]);
        o.pad_top = static_cast<int>(pads_begin[0]);
        o.pad_bottom = static_cast<int>(pads_end[0] + extra_h);
        o.pad_left = static_cast<int>(pads_begin[1]);
        o.pad_right = static_cast<int>(pads_end[1] + extra_w);
        const int source = nhwc_tensor(x);
        const Shape out{x.shape[0], x.shape[1], oh, ow};
        set_output(
            0, runtime(emit(OpKind::max_pool_2d, {source}, permuted(out, kToNhwc), o), out, true));
    }

    // Joins up to 256 inputs along one axis. Parts must share rank and element kind and match
    // outside the axis; all-constant inputs are folded, otherwise an op is emitted in NHWC when
    // the rank is 4 and any runtime part is NHWC, else in IR order.
    void concat() {
        require_inputs(1, 256);
        std::vector<Value*> parts;
        // Pointers into values_ stay valid because std::map nodes do not move.
        for (size_t k = 0; k < layer_->inputs.size(); ++k) parts.push_back(&input(k));
        const int64_t rank = static_cast<int64_t>(parts[0]->shape.size());
        int64_t axis = integer("axis");
        if (axis < 0) axis += rank;
        if (axis < 0 || axis >= rank) fail("has an axis out of range");
        Shape out = parts[0]->shape;
        // The axis dimension is summed over the parts; other dims are compared with the first
        // part's.
        out[axis] = 0;
        bool all_constant = true, any_nhwc = false, integer_data = parts[0]->integer;
        for (const Value* v : parts) {
            bool ok = static_cast<int64_t>(v->shape.size()) == rank;
            for (int64_t d = 0; ok && d < rank; ++d) ok = d == axis || v->shape[d] == out[d];
            if (!ok) fail("joins tensors of mismatched shapes");
            if (v->integer != integer_data) fail("joins integers with floats");
            out[axis] += v->shape[axis];
            all_constant = all_constant && v->constant;
            any_nhwc = any_nhwc || (!v->constant && v->nhwc);
        }
        check_shape(out);
        // Folding: outer is the product of dims before the axis, and for each outer index every
        // part contributes its next contiguous row of count / outer elements. Parts [2, 3] and [2,
        // 1] on axis 1 give rows a0 a1 a2 b0 then a3 a4 a5 b1.
        if (all_constant) {
            int64_t outer = 1;
            for (int64_t d = 0; d < axis; ++d) outer *= out[d];
            Value v;
            v.shape = out;
            v.constant = true;
            v.integer = integer_data;
            for (int64_t r = 0; r < outer; ++r) {
                for (const Value* p : parts) {
                    const int64_t row = count_of(p->shape) / outer;
                    if (integer_data) {
                        v.integers.insert(v.integers.end(), p->integers.begin() + r * row,
                                          p->integers.begin() + (r + 1) * row);
                    } else {
                        v.floats.insert(v.floats.end(), p->floats.begin() + r * row,
                                        p->floats.begin() + (r + 1) * row);
                    }
                }
            }
            return set_output(0, std::move(v));
        }
        const bool nhwc = rank == 4 && any_nhwc;
        std::vector<int> tensors;
        for (Value* v : parts) tensors.push_back(nhwc ? nhwc_tensor(*v) : rowmajor_tensor(*v));
        OpOptions o;
        // The IR axis is mapped to its NHWC position, so channel axis 1 becomes 3.
        o.axis = nhwc ? kNhwcAxis[axis] : static_cast<int>(axis);
        set_output(
            0, runtime(emit(OpKind::concatenation, tensors, nhwc ? permuted(out, kToNhwc) : out, o),
                       out, nhwc));
    }

    // Axis defaults to 1, negative counted from the end. An NHWC input stays NHWC with the axis
    // remapped, so no conversion is emitted; other inputs, constants included, are read in IR
    // order, and the output takes the source's graph shape.
    void softmax() {
        require_inputs(1, 1);
        Value& x = input(0);
        const int64_t rank = static_cast<int64_t>(x.shape.size());
        int64_t axis = integer("axis", "1");
        if (axis < 0) axis += rank;
        if (axis < 0 || axis >= rank) fail("has an axis out of range");
        const bool nhwc = !x.constant && x.nhwc;
        const int source = nhwc ? x.tensor : rowmajor_tensor(x);
        OpOptions o;
        o.axis = nhwc ? kNhwcAxis[axis] : static_cast<int>(axis);
        const Shape shape(g_.tensors[source].shape.begin(), g_.tensors[source].shape.end());
        set_output(0, runtime(emit(OpKind::softmax, {source}, shape, o), x.shape, nhwc));
    }

    // Multiplies a 2-D runtime [M, K] by constant float weights as a fully connected op with
    // weights stored [N, K]; transpose_a and other ranks fail.
    void matmul() {
        require_inputs(2, 2);
        Value& a = input(0);
        const Value& b = constant_input(1);
        if (a.constant) fail("multiplies two constants, which is not supported");
        if (b.integer) fail("needs float weights");
        const bool transpose_a = flag("transpose_a", "false");
        const bool transpose_b = flag("transpose_b", "false");
        if (a.shape.size() != 2 || b.shape.size() != 2 || transpose_a) {
            fail("supports [M, K] activations times constant 2-D weights only");
        }
        // The fully connected layout is [units, depth].
        std::vector<float> weights = transpose_b ? b.floats : permute(b.floats, b.shape, {1, 0});
        // Without transpose_b the weights [K, N] are transposed to [N, K]; with it they are
        // already [N, K]. Activations [1, 4] and weights [4, 10] give ws [10, 4] and output [1,
        // 10].
        const Shape ws = transpose_b ? b.shape : Shape{b.shape[1], b.shape[0]};
        if (ws[1] != a.shape[1]) {
            fail("cannot multiply " + text_of(a.shape) + " by weights " + text_of(b.shape));
        }
        const int wt = new_tensor(layer_->name + "/weights", ws);
        g_.tensors[wt].is_constant = true;
        g_.tensors[wt].f32 = std::move(weights);
        const int source = rowmajor_source(a);
        const Shape out{a.shape[0], ws[0]};
        set_output(0, runtime(emit(OpKind::fully_connected, {source, wt}, out), out, false));
    }

    // Folds to a constant [2, 4 * fh * fw * sizes]: row 0 holds xmin, ymin, xmax, ymax of each box
    // divided by the image size, row 1 the matching variances. Both inputs must be constant
    // two-element integer lists, such as ShapeOf results sliced at load time.
    void prior_box_clustered() {
        require_inputs(2, 2);
        const auto feature = constant_integers(0);
        const auto image = constant_integers(1);
        if (feature.size() != 2 || image.size() != 2) fail("needs two sizes in each input");
        const auto widths = reals("width");
        const auto heights = reals("height");
        if (widths.empty() || widths.size() != heights.size()) {
            fail("needs as many widths as heights");
        }
        const bool clip = flag("clip", "true");
        float step_w = real("step_w", "0"), step_h = real("step_h", "0");
        const float step = real("step", "0");
        const float offset = real("offset");
        // Variance defaults to 0.1, and a single value is repeated for all four coordinates.
        auto variance = reals("variance", "");
        if (variance.empty()) variance = {0.1f};
        if (variance.size() == 1) variance.assign(4, variance[0]);
        if (variance.size() != 4) fail("needs one or four variances");
        // Nonzero img_h and img_w attributes take precedence over the image-size input.
        int64_t img_h = integer("img_h", "0"), img_w = integer("img_w", "0");
        if (img_h == 0) img_h = image[0];
        if (img_w == 0) img_w = image[1];
        const int64_t fh = feature[0], fw = feature[1];
        if (fh < 1 || fw < 1 || img_h < 1 || img_w < 1 || fh > 4096 || fw > 4096) {
            fail("has invalid feature or image sizes");
        }
        // Steps are step_w and step_h when either is nonzero, else step, else image size over
        // feature size: an image 300 wide over a feature map 10 wide gives 30.
        if (step_w == 0 && step_h == 0) step_w = step_h = step;
        if (step_w == 0 && step_h == 0) {
            step_w = static_cast<float>(img_w) / static_cast<float>(fw);
            step_h = static_cast<float>(img_h) / static_cast<float>(fh);
        }
        const size_t sizes = widths.size();
        const int64_t values = 4 * fh * fw * static_cast<int64_t>(sizes);
        check_shape({2, values});
        std::vector<float> out(2 * values);
        size_t k = 0;
        // Boxes run row by row over the feature map and, in each cell, over the width and height
        // pairs. With step 30, offset 0.5 and width 30, column 0 has cx 15 and x bounds 0 and 30,
        // that is 0 and 0.1 for an image 300 wide.
        for (int64_t h = 0; h < fh; ++h)
            for (int64_t w = 0; w < fw; ++w) {
                const float cx = static_cast<float>((w + double{offset}) * step_w);
                const float cy = static_cast<float>((h + double{offset}) * step_h);
                for (size_t s = 0; s < sizes; ++s) {
                    float box[4] = {
                        (cx - widths[s] / 2.0f) / img_w, (cy - heights[s] / 2.0f) / img_h,
                        (cx + widths[s] / 2.0f) / img_w, (cy + heights[s] / 2.0f) / img_h};
                    for (int c = 0; c < 4; ++c) {
                        // With clip on, coordinates are clamped to [0, 1]; each variance sits
                        // values elements after its coordinate.
                        out[k] = clip ? std::clamp(box[c], 0.0f, 1.0f) : box[c];
                        out[values + k] = variance[c];
                        ++k;
                    }
                }
            }
        set_output(0, constant({2, values}, std::move(out)));
    }

    // Takes exactly three inputs, locations, confidences and priors, with CENTER_SIZE box coding;
    // options go into DetectionOptions and one op is emitted, read from all inputs in IR order,
    // with output [1, 1, batch * keep_top_k, 7].
    void detection_output() {
        if (layer_->inputs.size() != 3) fail("has extra inputs, which are not supported");
        Value& loc = input(0);
        Value& conf = input(1);
        Value& priors = input(2);
        const std::string code = text("code_type", "caffe.PriorBoxParameter.CORNER");
        if (code.find("CENTER_SIZE") == std::string::npos) {
            fail("has code_type \"" + code + "\", which is not supported");
        }
        // Passes only with shared locations, normalized set to true, and no clipping or label
        // decrement; since normalized defaults to false, leaving it out fails.
        if (!flag("share_location", "true") || !flag("normalized", "false") ||
            flag("clip_before_nms", "false") || flag("clip_after_nms", "false") ||
            flag("decrease_label_id", "false")) {
            fail(
                "asks for a box mode that is not supported (unshared locations, unnormalized "
                "boxes, clipping or decreased labels)");
        }
        DetectionOptions d;
        d.background_label = static_cast<int>(integer("background_label_id", "0"));
        d.top_k = static_cast<int>(integer("top_k", "-1"));
        // Only the first keep_top_k entry is used, and it must be at least 1.
        const auto keep = integers("keep_top_k");
        if (keep.empty()) fail("lacks keep_top_k");
        d.keep_top_k = static_cast<int>(keep[0]);
        d.nms_threshold = real("nms_threshold");
        d.confidence_threshold = real("confidence_threshold", "0");
        d.variance_encoded_in_target = flag("variance_encoded_in_target", "false");
        if (d.keep_top_k < 1) fail("needs a positive keep_top_k");
        // Priors must be rank 3 with at least four values in the last axis, which holds the boxes
        // in groups of four.
        if (loc.shape.empty() || priors.shape.size() != 3 || priors.shape[2] < 4) {
            fail("has inputs of unexpected ranks");
        }
        const int64_t batch = loc.shape[0];
        if (const std::string* n = find_attribute("num_classes")) {
            // With num_classes given, confidences must hold batch * priors * classes values:
            // priors [1, 2, 7668] give 1917 boxes, so batch 1 with 91 classes needs 174447 scores.
            // The count is read with atoll, so unparsable text counts as 0.
            const int64_t prior_count = priors.shape[2] / 4;
            if (prior_count * batch < 1 ||
                count_of(conf.shape) != batch * prior_count * std::atoll(n->c_str())) {
                fail("has num_classes " + *n + ", which its scores do not match");
            }
        }
        OpOptions o;
        o.detection = d;
        const int tl = rowmajor_source(loc);
        const int tc = rowmajor_source(conf);
        const int tp = rowmajor_source(priors);
        const Shape out{1, 1, batch * d.keep_top_k, 7};
        set_output(0, runtime(emit(OpKind::detection_output, {tl, tc, tp}, out, o), out, false));
    }

    // m_ and overrides_ are references, so the model and override map must outlive the converter.
    const IrModel& m_;
    const InputShapes& overrides_;
    const bool checking_;
    // The graph being built; run moves it out.
    Graph g_;
    const IrLayer* layer_ = nullptr;
    // (consumer layer id, input port id) to (producer layer id, output port id), one entry per
    // edge; a port named by two edges keeps the later one.
    std::map<std::pair<int, int>, std::pair<int, int>> sources_;
    // Each (layer id, output port id) that some edge reads.
    std::set<std::pair<int, int>> consumed_;
    // Value of each (layer id, output port id), filled as layers are converted.
    std::map<std::pair<int, int>, Value> values_;
};

}  // namespace

// Converts a model in one pass with a fresh Converter; an empty input_shapes keeps declared-shape
// checking on.
Graph convert_ir(const IrModel& model, const InputShapes& input_shapes) {
    return Converter(model, input_shapes).run();
}

}  // namespace vantor::inference
