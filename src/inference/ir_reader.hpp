#pragma once
// Reads an OpenVINO IR network (an .xml graph, version 10 or 11, and the .bin its Const layers
// address) into an IrModel: layers with their attributes and port dimensions, edges, and every
// Const decoded. Every byte range is checked against the weights file before it is read, so a
// truncated or lying file gives a ValueError naming the file and the layer rather than a crash.
// ir_conversion.hpp turns the model into a Graph.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::inference {

struct IrPort {
    int id = 0;
    std::vector<int64_t> dims;
    std::vector<std::string> names;  // the port's comma-separated names, in order
};

struct IrConstant {
    std::vector<int64_t> shape;
    bool integer = false;
    std::vector<float> floats;      // f32 and f16 (widened exactly)
    std::vector<int64_t> integers;  // i64, i32, u64, u8
};

struct IrLayer {
    int id = 0;
    std::string name;
    std::string type;
    std::string version;
    std::map<std::string, std::string, std::less<>> attributes;  // of its <data> element
    std::vector<IrPort> inputs;                                  // sorted by port id
    std::vector<IrPort> outputs;                                 // sorted by port id
    IrConstant constant;                                         // Const layers only
};

struct IrEdge {
    int from_layer = 0, from_port = 0, to_layer = 0, to_port = 0;
};

struct IrModel {
    std::string origin;           // names the file in messages
    std::vector<IrLayer> layers;  // in an order where every layer follows its producers
    std::vector<IrEdge> edges;
};

// FileNotFoundError when the .xml or its .bin is missing; ValueError naming the file when either
// is damaged, inconsistent, or has a non-finite weight.
IrModel read_ir_file(const std::filesystem::path& xml_path);

// The weights file of an .xml path: its last extension replaced by ".bin".
std::filesystem::path ir_weights_path(const std::filesystem::path& xml_path);

// `origin` names the bytes in error messages.
IrModel read_ir_bytes(std::string_view xml, std::span<const uint8_t> weights,
                      const std::string& origin);

// "layer 'name' (id 3, type Convolution)", the way every message names a layer.
std::string ir_layer_label(const IrLayer& layer);

}  // namespace vantor::inference
