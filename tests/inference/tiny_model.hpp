#pragma once
// Writes a small TensorFlow Lite model in memory: y = reshape(x + k) with x [1, 2, 2, 1], k = 2
// and y [1, 4]. The knobs break one thing at a time for the reader's error tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "tflite_schema_generated.h"

namespace vantor::inference::testing {

struct TinyModel {
    int32_t add_first_input = 0;              // tensor index the ADD reads first
    std::vector<int32_t> output_shape{1, 4};  // declared shape of y
    int32_t second_op = 22;                   // builtin code of the second operator (RESHAPE)
    size_t constant_bytes = 4;                // bytes stored for k
};

inline std::vector<uint8_t> tiny_model_bytes(const TinyModel& spec = {}) {
    namespace fb = vantor::tflite;
    flatbuffers::FlatBufferBuilder b;
    std::vector<uint8_t> k(spec.constant_bytes, 0);
    const float two = 2.0f;
    std::memcpy(k.data(), &two, std::min<size_t>(k.size(), sizeof two));
    std::vector<uint8_t> new_shape(8);
    const int32_t shape_values[2] = {1, 4};
    std::memcpy(new_shape.data(), shape_values, sizeof shape_values);
    const std::vector<flatbuffers::Offset<fb::Buffer>> buffers = {
        fb::CreateBufferDirect(b), fb::CreateBufferDirect(b, &k),
        fb::CreateBufferDirect(b, &new_shape)};

    const std::vector<int32_t> image{1, 2, 2, 1}, scalar{1}, pair{2};
    const std::vector<flatbuffers::Offset<fb::Tensor>> tensors = {
        fb::CreateTensorDirect(b, &image, fb::TensorType_FLOAT32, 0, "x"),
        fb::CreateTensorDirect(b, &scalar, fb::TensorType_FLOAT32, 1, "k"),
        fb::CreateTensorDirect(b, &image, fb::TensorType_FLOAT32, 0, "sum"),
        fb::CreateTensorDirect(b, &pair, fb::TensorType_INT32, 2, "new_shape"),
        fb::CreateTensorDirect(b, &spec.output_shape, fb::TensorType_FLOAT32, 0, "y")};

    const std::vector<flatbuffers::Offset<fb::OperatorCode>> codes = {
        fb::CreateOperatorCode(b, 0, 0, 1, fb::BuiltinOperator_ADD),
        fb::CreateOperatorCode(b, static_cast<int8_t>(std::min(spec.second_op, 127)), 0, 1,
                               static_cast<fb::BuiltinOperator>(spec.second_op))};
    const std::vector<int32_t> add_in{spec.add_first_input, 1}, add_out{2};
    const std::vector<int32_t> reshape_in{2, 3}, reshape_out{4};
    const auto add_options = fb::CreateAddOptions(b, fb::ActivationFunctionType_NONE);
    const std::vector<flatbuffers::Offset<fb::Operator>> ops = {
        fb::CreateOperatorDirect(b, 0, &add_in, &add_out, fb::BuiltinOptions_AddOptions,
                                 add_options.Union()),
        fb::CreateOperatorDirect(b, 1, &reshape_in, &reshape_out)};
    const std::vector<int32_t> inputs{0}, outputs{4};
    const std::vector<flatbuffers::Offset<fb::SubGraph>> graphs = {
        fb::CreateSubGraphDirect(b, &tensors, &inputs, &outputs, &ops, "main")};
    b.Finish(fb::CreateModelDirect(b, 3, &codes, &graphs, "tiny", &buffers), fb::ModelIdentifier());
    return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

}  // namespace vantor::inference::testing
