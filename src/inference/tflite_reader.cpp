/*
 * Turns a TensorFlow Lite flatbuffer into a Graph. read_tflite_file loads the whole file into
 * memory, read_tflite_bytes hands the bytes to a Reader, and Reader::read verifies the buffer
 * before touching any field. It then copies every tensor before any operator, so that tensor_list
 * can range-check each index an operator or the graph names. Constant data is copied out of the
 * buffer into the tensor's own vectors. Every problem in the model becomes a ValueError that names
 * the origin, so a malformed model fails while loading rather than during inference.
 */
#include "inference/tflite_reader.hpp"

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <fstream>
#include <limits>

#include "core/errors.hpp"
#include "tflite_schema_generated.h"

namespace vantor::inference {
namespace {

namespace fb = vantor::tflite;

// Far above anything these models use; keeps a hostile shape from overflowing size arithmetic.
constexpr size_t kMaxTensorElements = size_t{1} << 24;
// Shapes with more dimensions than this are rejected in read_tensor.
constexpr size_t kMaxRank = 6;

// Holds a view of the model bytes, which must outlive the Reader; read_tflite_bytes only ever uses
// it as a temporary.
class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, const std::string& origin)
        : bytes_(bytes), origin_(origin) {}

    Graph read() {
        // The file identifier sits at bytes 4 to 7, after the root offset; checking it first gives
        // a clearer message than the verifier does for a file of the wrong kind.
        if (bytes_.size() < 8 || std::memcmp(bytes_.data() + 4, "TFL3", 4) != 0) {
            fail("not a TensorFlow Lite model (no TFL3 marker)");
        }
        // Verification must pass before GetModel, because flatbuffer accessors follow offsets
        // without bounds checks.
        flatbuffers::Verifier verifier(bytes_.data(), bytes_.size());
        if (!fb::VerifyModelBuffer(verifier)) fail("the model file is damaged or truncated");
        const fb::Model* model = fb::GetModel(bytes_.data());
        if (!model->subgraphs() || model->subgraphs()->size() == 0) fail("the model has no graph");
        // Only subgraph 0 is read, so models with further graphs are refused rather than partly
        // loaded.
        if (model->subgraphs()->size() != 1) fail("models with several graphs are not supported");
        const fb::SubGraph* sg = model->subgraphs()->Get(0);

        Graph graph;
        // Tensors come before the input, output and operator lists so that tensor_list can check
        // indices against graph.tensors.size().
        if (sg->tensors()) {
            for (const fb::Tensor* t : *sg->tensors()) {
                // The current vector size is this tensor's index, which names tensors that have no
                // name of their own.
                graph.tensors.push_back(read_tensor(*model, *t, graph.tensors.size()));
            }
        }
        graph.inputs = tensor_list(sg->inputs(), graph, "graph inputs");
        graph.outputs = tensor_list(sg->outputs(), graph, "graph outputs");
        if (sg->operators()) {
            for (const fb::Operator* op : *sg->operators()) {
                graph.ops.push_back(read_op(*model, *op, graph, graph.ops.size()));
            }
        }
        return graph;
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw ValueError("Cannot read model " + origin_ + ": " + reason);
    }

    // Copies a list of tensor indices and fails on any index outside graph.tensors; a null list
    // gives an empty result. With allow_omitted, -1 is kept to mark an optional input that was
    // left out, so [0, -1, 3] stays [0, -1, 3].
    std::vector<int> tensor_list(const flatbuffers::Vector<int32_t>* list, const Graph& graph,
                                 const std::string& what, bool allow_omitted = false) const {
        std::vector<int> out;
        if (!list) return out;
        for (int32_t i : *list) {
            if (i == -1 && allow_omitted) {
                out.push_back(-1);
                continue;
            }
            if (i < 0 || static_cast<size_t>(i) >= graph.tensors.size()) {
                fail(what + " refer to tensor " + std::to_string(i) + " which does not exist");
            }
            out.push_back(i);
        }
        return out;
    }

    GraphTensor read_tensor(const fb::Model& model, const fb::Tensor& t, size_t index) const {
        GraphTensor out;
        // An unnamed tensor at index 5 is called "tensor 5" in its messages.
        out.name = t.name() ? t.name()->str() : "tensor " + std::to_string(index);
        const std::string label = "tensor " + out.name;
        if (t.shape()) {
            if (t.shape()->size() > kMaxRank) fail(label + " has too many dimensions");
            // The count is checked after each multiply, so it is at most 2^24 before the next one;
            // with a dimension below 2^31 the product stays under 2^55 and cannot wrap a 64-bit
            // size_t. For example, [4096, 4096, 2] passes at 16,777,216 and fails at the third
            // dimension with 33,554,432. A missing shape leaves out.shape empty.
            size_t count = 1;
            for (int32_t d : *t.shape()) {
                if (d < 0) fail(label + " has a negative or dynamic dimension");
                out.shape.push_back(d);
                count *= static_cast<size_t>(d);
                if (count > kMaxTensorElements) fail(label + " is too large");
            }
        }
        // Only three element types are told apart; any other type becomes ElementType::other and
        // no data vector is filled for it.
        switch (t.type()) {
            case fb::TensorType_FLOAT32:
                out.type = ElementType::float32;
                break;
            case fb::TensorType_FLOAT16:
                out.type = ElementType::float16;
                break;
            case fb::TensorType_INT32:
                out.type = ElementType::int32;
                break;
            default:
                out.type = ElementType::other;
                break;
        }
        // Sparsity is read before the data because it relaxes the byte-count check in take below.
        if (t.sparsity()) out.sparsity = read_sparsity(*t.sparsity(), label, out.shape.size());

        const uint32_t buffer_index = t.buffer();
        if (buffer_index == 0) return out;  // buffer 0 is the shared empty buffer by convention
        if (!model.buffers() || buffer_index >= model.buffers()->size()) {
            fail(label + " refers to a buffer that does not exist");
        }
        const fb::Buffer* buffer = model.buffers()->Get(buffer_index);
        std::span<const uint8_t> data;
        // Inline data takes precedence; the offset is used only when the inline vector is missing
        // or empty, and offsets of 0 and 1 mean no data at all.
        if (buffer->data() && buffer->data()->size() > 0) {
            data = {buffer->data()->data(), buffer->data()->size()};
        } else if (buffer->offset() > 1) {
            // Large models may keep their weights after the flatbuffer, addressed by offset.
            if (buffer->offset() > bytes_.size() ||
                buffer->size() > bytes_.size() - buffer->offset()) {
                fail(label + " has its data outside the file");
            }
            // This is a view into bytes_ rather than into the flatbuffer table; take copies it out
            // below.
            data = bytes_.subspan(buffer->offset(), buffer->size());
        }
        // A tensor whose buffer holds no bytes stays non-constant, just like a tensor on buffer 0.
        if (data.empty()) return out;
        out.is_constant = true;
        const size_t count = element_count(out.shape);
        // Dense data must match the shape exactly, so a [3, 3] float32 tensor needs 36 bytes.
        // Sparse data only has to be a whole number of elements. The bytes are copied with memcpy,
        // so the values are taken in the host's byte order.
        auto take = [&](auto& vec, size_t element_size) {
            if (!out.sparsity && data.size() != count * element_size) {
                fail(label + " holds " + std::to_string(data.size()) +
                     " bytes but its shape needs " + std::to_string(count * element_size));
            }
            if (data.size() % element_size != 0) fail(label + " has a partial element");
            vec.resize(data.size() / element_size);
            std::memcpy(vec.data(), data.data(), data.size());
        };
        // For ElementType::other, is_constant is still set, but no vector receives the data.
        switch (out.type) {
            case ElementType::float32:
                take(out.f32, 4);
                break;
            case ElementType::float16:
                take(out.f16, 2);
                break;
            case ElementType::int32:
                take(out.i32, 4);
                break;
            case ElementType::other:
                break;  // rejected later if an operator needs it
        }
        return out;
    }

    // Widens a sparse level's index array to int32 from whichever integer width the file uses; a
    // null values vector gives an empty result, and a union type that names no array fails.
    std::vector<int32_t> index_vector(fb::SparseIndexVector type, const void* value,
                                      const std::string& label) const {
        std::vector<int32_t> out;
        auto copy = [&](const auto* values) {
            if (!values) return;
            for (auto v : *values) out.push_back(static_cast<int32_t>(v));
        };
        switch (type) {
            case fb::SparseIndexVector_Int32Vector:
                copy(static_cast<const fb::Int32Vector*>(value)->values());
                break;
            case fb::SparseIndexVector_Uint16Vector:
                copy(static_cast<const fb::Uint16Vector*>(value)->values());
                break;
            case fb::SparseIndexVector_Uint8Vector:
                copy(static_cast<const fb::Uint8Vector*>(value)->values());
                break;
            default:
                fail(label + " has a sparse level without index arrays");
        }
        return out;
    }

    // Copies the traversal order and block map, then one SparseLevel per dimension-metadata entry,
    // in file order. Only CSR levels get segments and indices; dense levels keep just dense_size.
    // A sparsity table without level descriptions fails.
    Sparsity read_sparsity(const fb::SparsityParameters& sp, const std::string& label,
                           size_t rank) const {
        Sparsity out;
        if (sp.traversal_order()) {
            out.traversal_order.assign(sp.traversal_order()->begin(), sp.traversal_order()->end());
        }
        if (sp.block_map()) out.block_map.assign(sp.block_map()->begin(), sp.block_map()->end());
        if (!sp.dim_metadata()) fail(label + " is sparse without level descriptions");
        for (const fb::DimensionMetadata* dm : *sp.dim_metadata()) {
            SparseLevel level;
            level.sparse = dm->format() == fb::DimensionType_SPARSE_CSR;
            level.dense_size = dm->dense_size();
            if (level.sparse) {
                level.segments =
                    index_vector(dm->array_segments_type(), dm->array_segments(), label);
                level.indices = index_vector(dm->array_indices_type(), dm->array_indices(), label);
            }
            out.levels.push_back(std::move(level));
        }
        (void)rank;
        return out;
    }

    // Reports an unsupported activation by clearing ok instead of throwing, so read_op can check
    // once after it has read all the options.
    static Activation activation(fb::ActivationFunctionType a, bool& ok) {
        switch (a) {
            case fb::ActivationFunctionType_NONE:
                return Activation::none;
            case fb::ActivationFunctionType_RELU:
                return Activation::relu;
            case fb::ActivationFunctionType_RELU_N1_TO_1:
                return Activation::relu_n1_to_1;
            case fb::ActivationFunctionType_RELU6:
                return Activation::relu6;
            default:
                ok = false;
                return Activation::none;
        }
    }

    // Fails with the operator's label when the options table is absent; otherwise returns the
    // pointer unchanged, so it can be dereferenced at once.
    template <typename Options>
    const Options* required(const Options* options, const std::string& op_label) const {
        if (!options) fail(op_label + " has no options");
        return options;
    }

    // Padding, strides and activation, which every sliding-window operator has.
    template <typename Options>
    static void read_window(const Options& p, OpOptions& o, bool& ok) {
        // Any padding other than VALID is read as same.
        o.padding = p.padding() == fb::Padding_VALID ? Padding::valid : Padding::same;
        o.stride_w = p.stride_w();
        o.stride_h = p.stride_h();
        o.activation = activation(p.fused_activation_function(), ok);
    }

    GraphOp read_op(const fb::Model& model, const fb::Operator& op, const Graph& graph,
                    size_t index) const {
        const std::string label = "operator " + std::to_string(index);
        if (!model.operator_codes() || op.opcode_index() >= model.operator_codes()->size()) {
            fail(label + " has an unknown operator code");
        }
        const fb::OperatorCode* code = model.operator_codes()->Get(op.opcode_index());
        // Older files only fill the byte-sized code; newer ones put a placeholder there.
        const int32_t builtin =
            std::max<int32_t>(code->builtin_code(), code->deprecated_builtin_code());
        GraphOp out;
        bool known = true;
        // Any code not listed here fails below, so a returned Graph holds only the kinds this
        // switch names.
        switch (builtin) {
            case fb::BuiltinOperator_ADD:
                out.kind = OpKind::add;
                break;
            case fb::BuiltinOperator_CONCATENATION:
                out.kind = OpKind::concatenation;
                break;
            case fb::BuiltinOperator_CONV_2D:
                out.kind = OpKind::conv_2d;
                break;
            case fb::BuiltinOperator_DENSIFY:
                out.kind = OpKind::densify;
                break;
            case fb::BuiltinOperator_DEPTHWISE_CONV_2D:
                out.kind = OpKind::depthwise_conv_2d;
                break;
            case fb::BuiltinOperator_DEPTH_TO_SPACE:
                out.kind = OpKind::depth_to_space;
                break;
            case fb::BuiltinOperator_DEQUANTIZE:
                out.kind = OpKind::dequantize;
                break;
            case fb::BuiltinOperator_FULLY_CONNECTED:
                out.kind = OpKind::fully_connected;
                break;
            case fb::BuiltinOperator_LOGISTIC:
                out.kind = OpKind::logistic;
                break;
            case fb::BuiltinOperator_MAX_POOL_2D:
                out.kind = OpKind::max_pool_2d;
                break;
            case fb::BuiltinOperator_MEAN:
                out.kind = OpKind::mean;
                break;
            case fb::BuiltinOperator_PAD:
                out.kind = OpKind::pad;
                break;
            case fb::BuiltinOperator_PRELU:
                out.kind = OpKind::prelu;
                break;
            case fb::BuiltinOperator_RESHAPE:
                out.kind = OpKind::reshape;
                break;
            case fb::BuiltinOperator_RESIZE_BILINEAR:
                out.kind = OpKind::resize_bilinear;
                break;
            default:
                known = false;
        }
        if (!known) {
            fail(label + " uses operator code " + std::to_string(builtin) +
                 ", which this runtime does not support");
        }
        const std::string op_label = label + " (" + op_kind_name(out.kind) + ")";
        // Only inputs may be -1 for an omitted optional tensor; every output index must name an
        // existing tensor.
        out.inputs = tensor_list(op.inputs(), graph, op_label + " inputs", true);
        out.outputs = tensor_list(op.outputs(), graph, op_label + " outputs");

        bool ok = true;
        OpOptions& o = out.options;
        // Conv, depthwise conv, max pool, concatenation and depth-to-space must carry options.
        // Fully connected, add, resize and mean keep the OpOptions defaults when theirs are
        // absent, and the remaining kinds read none.
        switch (out.kind) {
            case OpKind::conv_2d: {
                const auto* p = required(op.builtin_options_as_Conv2DOptions(), op_label);
                read_window(*p, o, ok);
                o.dilation_w = p->dilation_w_factor();
                o.dilation_h = p->dilation_h_factor();
                break;
            }
            case OpKind::depthwise_conv_2d: {
                const auto* p = required(op.builtin_options_as_DepthwiseConv2DOptions(), op_label);
                read_window(*p, o, ok);
                o.dilation_w = p->dilation_w_factor();
                o.dilation_h = p->dilation_h_factor();
                o.depth_multiplier = p->depth_multiplier();
                break;
            }
            case OpKind::max_pool_2d: {
                const auto* p = required(op.builtin_options_as_Pool2DOptions(), op_label);
                read_window(*p, o, ok);
                o.filter_w = p->filter_width();
                o.filter_h = p->filter_height();
                break;
            }
            case OpKind::fully_connected:
                // Weights in any format other than the default are refused instead of being read
                // in the wrong order.
                if (auto* p = op.builtin_options_as_FullyConnectedOptions()) {
                    if (p->weights_format() != fb::FullyConnectedOptionsWeightsFormat_DEFAULT) {
                        fail(op_label + " uses shuffled weights, which are not supported");
                    }
                    o.keep_dims = p->keep_num_dims();
                    o.activation = activation(p->fused_activation_function(), ok);
                }
                break;
            case OpKind::concatenation: {
                const auto* p = required(op.builtin_options_as_ConcatenationOptions(), op_label);
                o.axis = p->axis();
                o.activation = activation(p->fused_activation_function(), ok);
                break;
            }
            case OpKind::add:
                if (auto* p = op.builtin_options_as_AddOptions()) {
                    o.activation = activation(p->fused_activation_function(), ok);
                }
                break;
            case OpKind::resize_bilinear:
                if (auto* p = op.builtin_options_as_ResizeBilinearOptions()) {
                    o.align_corners = p->align_corners();
                    o.half_pixel_centers = p->half_pixel_centers();
                }
                break;
            case OpKind::mean:
                if (auto* p = op.builtin_options_as_ReducerOptions()) o.keep_dims = p->keep_dims();
                break;
            case OpKind::depth_to_space:
                o.block_size =
                    required(op.builtin_options_as_DepthToSpaceOptions(), op_label)->block_size();
                break;
            default:
                break;
        }
        // One check after the switch covers the activation read by every kind.
        if (!ok) fail(op_label + " uses a fused activation this runtime does not support");
        return out;
    }

    std::span<const uint8_t> bytes_;
    std::string origin_;
};

}  // namespace

Graph read_tflite_bytes(std::span<const uint8_t> bytes, const std::string& origin) {
    return Reader(bytes, origin).read();
}

// A missing path and a path that is not a regular file both give FileNotFoundError; passing ec
// keeps is_regular_file from throwing on access errors.
Graph read_tflite_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw FileNotFoundError("Model file not found: " + path.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileNotFoundError("Model file not found: " + path.string());
    // The size comes from seeking to the end; tellg returns -1 on failure, which is caught below.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) throw ValueError("Cannot read model " + path.string() + ": read error");
    // The whole file is held in memory because weights stored at an offset are addressed from the
    // start of the file.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw ValueError("Cannot read model " + path.string() + ": read error");
    }
    // The buffer only has to live until this call returns, because read_tensor copies constant
    // data, names and sparsity arrays into the Graph.
    return read_tflite_bytes(bytes, path.string());
}

}  // namespace vantor::inference
