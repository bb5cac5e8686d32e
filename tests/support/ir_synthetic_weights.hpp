#pragma once
// Writes a weights file for an IR graph whose real weights are not at hand, so the graph can
// still be loaded and run end to end (shapes, operator coverage, one executor against the
// other); its outputs mean nothing. The file is as long as the graph addresses (the largest
// offset + size of its Const layers). Float Consts get small deterministic values, scaled by
// their fan-in so activations neither vanish nor explode through a deep network; integer Consts
// get the values the graph's port dimensions imply (a Reshape's target is its output shape),
// zeros where nothing is implied.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantor::testing {

// Reads an IR graph into `doc` (anything before its first tag skipped).
inline void read_ir_graph(const std::filesystem::path& xml_path, pugi::xml_document& doc) {
    std::ifstream in(xml_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + xml_path.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string xml = buffer.str();
    xml.erase(0, xml.find('<'));
    if (!doc.load_string(xml.c_str())) throw std::runtime_error("not XML: " + xml_path.string());
}

// The byte range of a named Const of an IR graph.
inline std::pair<std::size_t, std::size_t> ir_const_range(const std::filesystem::path& xml_path,
                                                          const std::string& name) {
    pugi::xml_document doc;
    read_ir_graph(xml_path, doc);
    for (pugi::xml_node layer : doc.child("net").child("layers").children("layer")) {
        if (std::string(layer.attribute("type").as_string()) == "Const" &&
            name == layer.attribute("name").as_string()) {
            const pugi::xml_node data = layer.child("data");
            return {data.attribute("offset").as_ullong(), data.attribute("size").as_ullong()};
        }
    }
    throw std::runtime_error("no Const " + name + " in " + xml_path.string());
}

inline std::vector<uint8_t> ir_synthetic_weights(const std::filesystem::path& xml_path) {
    pugi::xml_document doc;
    read_ir_graph(xml_path, doc);
    const pugi::xml_node net = doc.child("net");

    // (layer, input port) -> the layer's first output dims, for the Reshape targets.
    std::map<std::string, pugi::xml_node> layers;
    for (pugi::xml_node layer : net.child("layers").children("layer")) {
        layers[layer.attribute("id").as_string()] = layer;
    }
    std::map<std::string, std::vector<int64_t>> implied;  // Const id -> values
    for (pugi::xml_node edge : net.child("edges").children("edge")) {
        const pugi::xml_node to = layers[edge.attribute("to-layer").as_string()];
        if (std::string(to.attribute("type").as_string()) != "Reshape" ||
            std::string(edge.attribute("to-port").as_string()) != "1") {
            continue;
        }
        std::vector<int64_t> dims;
        for (pugi::xml_node dim : to.child("output").child("port").children("dim")) {
            dims.push_back(std::stoll(dim.text().as_string()));
        }
        implied[edge.attribute("from-layer").as_string()] = dims;
    }

    std::vector<uint8_t> bytes;
    for (pugi::xml_node layer : net.child("layers").children("layer")) {
        if (std::string(layer.attribute("type").as_string()) != "Const") continue;
        const pugi::xml_node data = layer.child("data");
        const size_t offset = data.attribute("offset").as_ullong();
        const size_t size = data.attribute("size").as_ullong();
        const std::string type = data.attribute("element_type").as_string();
        if (bytes.size() < offset + size) bytes.resize(offset + size, 0);
        std::vector<int64_t> shape;
        std::stringstream dims(data.attribute("shape").as_string());
        for (std::string piece; std::getline(dims, piece, ',');) shape.push_back(std::stoll(piece));
        size_t count = 1;
        for (int64_t d : shape) count *= static_cast<size_t>(d);
        uint8_t* out = bytes.data() + offset;
        if (type == "f32" || type == "f16") {
            if (type != "f32") throw std::runtime_error("only f32 synthetic weights are written");
            // Per-channel constants (a leading 1) scale and shift by moderate amounts; weights
            // keep the variance of what they multiply.
            const bool weights = shape.size() >= 2 && shape[0] > 1;
            const double fan_in = weights ? static_cast<double>(count) / shape[0] : 1.0;
            const double amplitude = weights ? std::sqrt(3.0 / fan_in) : 0.25;
            for (size_t i = 0; i < count; ++i) {
                uint32_t h = static_cast<uint32_t>(offset / 4 + i) * 2654435761u;
                h ^= h >> 15;
                h *= 2246822519u;
                h ^= h >> 13;
                const double unit = (h & 0xffffff) / double(0xffffff) * 2.0 - 1.0;  // [-1, 1]
                const float v =
                    static_cast<float>(weights ? amplitude * unit : 0.75 + amplitude * unit);
                std::memcpy(out + 4 * i, &v, 4);
            }
            continue;
        }
        const auto found = implied.find(layer.attribute("id").as_string());
        for (size_t i = 0; i < count; ++i) {
            const int64_t v =
                found != implied.end() && i < found->second.size() ? found->second[i] : 0;
            if (type == "i64" || type == "u64") {
                std::memcpy(out + 8 * i, &v, 8);
            } else if (type == "i32") {
                const int32_t w = static_cast<int32_t>(v);
                std::memcpy(out + 4 * i, &w, 4);
            }
        }
    }
    return bytes;
}

}  // namespace vantor::testing
