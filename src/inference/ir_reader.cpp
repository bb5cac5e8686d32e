/*
 * Reads an OpenVINO-style IR network (XML text plus a weights blob) into an IrModel and validates
 * it before any conversion sees it. read_ir_file loads the .xml file and its sibling .bin file
 * whole, and read_ir_bytes hands both buffers to a Reader. Reader::read parses the XML with
 * pugixml and accepts only net version 10 or 11. It then reads each layer's attributes and ports,
 * decoding Const data out of the weights, collects the edges, and finally checks the edges and
 * reorders the layers so producers come first. Every rejection is a ValueError prefixed with the
 * origin string, except missing files, which raise FileNotFoundError.
 */
#include "inference/ir_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <pugixml.hpp>
#include <set>

#include "core/errors.hpp"
#include "inference/graph_preparation.hpp"

namespace vantor::inference {
namespace {

// Far above anything these networks hold; keeps hostile sizes out of size arithmetic.
constexpr int64_t kMaxIrElements = int64_t{1} << 28;
// Each dimension is at most 2^24 and a constant's running element count is at most 2^28 after
// every step, so one more multiplication stays below 2^52 and cannot overflow int64.
constexpr int64_t kMaxDim = int64_t{1} << 24;
constexpr size_t kMaxRank = 6;

// An empty file gives an empty vector because the read is skipped when the size is zero. A
// negative tellg result is reported as a read error rather than turned into a huge size_t.
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, const char* what) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw FileNotFoundError(std::string(what) + " not found: " + path.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileNotFoundError(std::string(what) + " not found: " + path.string());
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) throw ValueError("Cannot read model " + path.string() + ": read error");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw ValueError("Cannot read model " + path.string() + ": read error");
    }
    return bytes;
}

class Reader {
  public:
    Reader(std::string_view xml, std::span<const uint8_t> weights, const std::string& origin)
        : xml_(xml), weights_(weights), origin_(origin) {}

    // Runs the whole pipeline: XML, then layers, then edges, then the check-and-sort step. Any
    // failure throws through fail, so a returned model has passed every check.
    IrModel read() {
        // Some published files start with a newline before the XML declaration.
        size_t start = 0;
        // The `!= 0` test is needed because strchr treats the terminating NUL as part of the set,
        // so a NUL byte would otherwise be skipped as whitespace.
        while (start < xml_.size() && std::strchr(" \t\r\n", xml_[start]) && xml_[start] != 0) {
            ++start;
        }
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer(
            xml_.data() + start, xml_.size() - start, pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) fail(std::string("not valid XML (") + parsed.description() + ")");
        const pugi::xml_node net = doc.child("net");
        if (!net) fail("not an IR network (no <net> element)");
        const std::string version = net.attribute("version").as_string();
        if (version != "10" && version != "11") {
            fail("IR version \"" + version + "\" is not supported (10 and 11 are)");
        }
        IrModel model;
        model.origin = origin_;
        // Duplicate ids are rejected because check_edges_and_sort maps each id to a single
        // position; a second layer with the same id would silently replace the first there.
        std::set<int> ids;
        for (pugi::xml_node node : net.child("layers").children("layer")) {
            IrLayer layer = read_layer(node);
            if (!ids.insert(layer.id).second) {
                fail("two layers have id " + std::to_string(layer.id));
            }
            model.layers.push_back(std::move(layer));
        }
        if (model.layers.empty()) fail("the network has no layers");
        // A missing <edges> element yields no edges. Any layer with input ports then fails later
        // for lacking an incoming edge.
        for (pugi::xml_node node : net.child("edges").children("edge")) {
            IrEdge e;
            e.from_layer = integer_attribute(node, "from-layer");
            e.from_port = integer_attribute(node, "from-port");
            e.to_layer = integer_attribute(node, "to-layer");
            e.to_port = integer_attribute(node, "to-port");
            model.edges.push_back(e);
        }
        check_edges_and_sort(model);
        return model;
    }

  private:
    // Declared [[noreturn]], so callers such as the attribute lambda in read_constant may fall
    // through to code that is only valid when the check passed.
    [[noreturn]] void fail(const std::string& reason) const {
        throw ValueError("Cannot read model " + origin_ + ": " + reason);
    }

    // Accepts only a whole base-10 number in 0..INT_MAX. For example, "7" gives 7, while "7a"
    // fails on *end, "-1" fails on the sign and "3000000000" exceeds the int limit. strtoll skips
    // leading whitespace, so " 7" is accepted.
    int integer_attribute(const pugi::xml_node& node, const char* name) const {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) fail(std::string("an <") + node.name() + "> lacks \"" + name + "\"");
        const std::string text = a.as_string();
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != 0 || errno != 0 || v < 0 ||
            v > std::numeric_limits<int>::max()) {
            fail(std::string("an <") + node.name() + "> has an invalid \"" + name + "\" (\"" +
                 text + "\")");
        }
        return static_cast<int>(v);
    }

    // Each port needs at least one dimension, at most kMaxRank of them, and each dimension must
    // lie in 0..kMaxDim. The result is sorted by id, which lets duplicate ids be found by
    // comparing neighbours.
    std::vector<IrPort> read_ports(const pugi::xml_node& group, const IrLayer& layer) const {
        std::vector<IrPort> ports;
        for (pugi::xml_node node : group.children("port")) {
            IrPort port;
            port.id = integer_attribute(node, "id");
            bool any_dim = false;
            for (pugi::xml_node dim : node.children("dim")) {
                any_dim = true;
                const std::string text = dim.text().as_string();
                char* end = nullptr;
                errno = 0;
                const long long v = std::strtoll(text.c_str(), &end, 10);
                if (text.empty() || *end != 0 || errno != 0 || v < 0 || v > kMaxDim) {
                    fail(ir_layer_label(layer) + " port " + std::to_string(port.id) +
                         " has an invalid dimension \"" + text + "\"");
                }
                port.dims.push_back(v);
            }
            if (port.dims.size() > kMaxRank) {
                fail(ir_layer_label(layer) + " port " + std::to_string(port.id) +
                     " has too many dimensions");
            }
            // Scalars do not occur in these networks; a port without dimensions is a damaged
            // file, not a scalar to guess at.
            if (!any_dim) {
                fail(ir_layer_label(layer) + " port " + std::to_string(port.id) +
                     " has no dimensions");
            }
            // Splits the comma-separated names and drops empty pieces. For example, "a,,b," gives
            // {"a","b"}: the loop ends once from passes the string's length.
            const std::string names = node.attribute("names").as_string();
            size_t from = 0;
            while (!names.empty() && from <= names.size()) {
                size_t comma = names.find(',', from);
                if (comma == std::string::npos) comma = names.size();
                std::string name = names.substr(from, comma - from);
                if (!name.empty()) port.names.push_back(std::move(name));
                from = comma + 1;
            }
            ports.push_back(std::move(port));
        }
        std::sort(ports.begin(), ports.end(),
                  [](const IrPort& a, const IrPort& b) { return a.id < b.id; });
        for (size_t i = 1; i < ports.size(); ++i) {
            if (ports[i].id == ports[i - 1].id) {
                fail(ir_layer_label(layer) + " has two ports with id " +
                     std::to_string(ports[i].id));
            }
        }
        return ports;
    }

    // A missing name, type or version attribute becomes an empty string, and every <data>
    // attribute is kept as raw text for later parsing.
    IrLayer read_layer(const pugi::xml_node& node) const {
        IrLayer layer;
        layer.id = integer_attribute(node, "id");
        layer.name = node.attribute("name").as_string();
        layer.type = node.attribute("type").as_string();
        layer.version = node.attribute("version").as_string();
        for (pugi::xml_attribute a : node.child("data").attributes()) {
            layer.attributes[a.name()] = a.as_string();
        }
        layer.inputs = read_ports(node.child("input"), layer);
        layer.outputs = read_ports(node.child("output"), layer);
        // Edges address a port by layer id and port id alone, so input and output port ids must
        // not overlap.
        for (const IrPort& in : layer.inputs) {
            for (const IrPort& out : layer.outputs) {
                if (in.id == out.id) {
                    fail(ir_layer_label(layer) + " has two ports with id " + std::to_string(in.id));
                }
            }
        }
        // Only Const layers carry data; the weights are decoded here so the model no longer
        // depends on the weights buffer.
        if (layer.type == "Const") read_constant(layer);
        return layer;
    }

    // Checks the element type, shape, byte size and weights range of a Const layer, then copies
    // its values into floats or, for integer types, into int64 integers.
    void read_constant(IrLayer& layer) const {
        const std::string label = ir_layer_label(layer);
        auto attribute = [&](const char* name) -> const std::string& {
            const auto it = layer.attributes.find(name);
            if (it == layer.attributes.end()) fail(label + " lacks \"" + name + "\"");
            return it->second;
        };
        auto number = [&](const char* name) -> uint64_t {
            const std::string& text = attribute(name);
            char* end = nullptr;
            errno = 0;
            const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != 0 || errno != 0 || text[0] == '-') {
                fail(label + " has an invalid \"" + name + "\" (\"" + text + "\")");
            }
            return v;
        };
        const std::string& type = attribute("element_type");
        size_t width = 0;
        if (type == "f32" || type == "i32") width = 4;
        if (type == "f16") width = 2;
        if (type == "i64" || type == "u64") width = 8;
        if (type == "u8") width = 1;
        if (width == 0) fail(label + " has element type \"" + type + "\", which is not supported");
        IrConstant& c = layer.constant;
        const std::string& shape_text = attribute("shape");
        int64_t count = 1;
        size_t from = 0;
        // Pieces are trimmed of spaces before parsing. For example, "1, 64, 3, 3" gives the shape
        // {1,64,3,3} and a count of 576. An empty shape text leaves the shape empty, which can
        // never match a port, since read_ports rejects ports without dimensions.
        while (!shape_text.empty() && from <= shape_text.size()) {
            size_t comma = shape_text.find(',', from);
            if (comma == std::string::npos) comma = shape_text.size();
            std::string piece = shape_text.substr(from, comma - from);
            piece.erase(0, piece.find_first_not_of(' '));
            piece.erase(piece.find_last_not_of(' ') + 1);
            char* end = nullptr;
            errno = 0;
            const long long v = std::strtoll(piece.c_str(), &end, 10);
            if (piece.empty() || *end != 0 || errno != 0 || v < 0 || v > kMaxDim) {
                fail(label + " has an invalid shape \"" + shape_text + "\"");
            }
            c.shape.push_back(v);
            count *= std::max<int64_t>(v, 1);
            // A zero dimension keeps the count at zero from then on, so "2,0,5" gives 0 elements
            // and requires a size of 0.
            if (v == 0) count = 0;
            if (count > kMaxIrElements) fail(label + " is too large");
            from = comma + 1;
        }
        if (c.shape.size() > kMaxRank) fail(label + " has too many dimensions");
        // The single output port must declare exactly the shape the constant holds, so later shape
        // inference can rely on either.
        if (layer.outputs.size() != 1 || layer.outputs[0].dims != c.shape) {
            fail(label + " output port does not match its shape \"" + shape_text + "\"");
        }
        const uint64_t offset = number("offset");
        const uint64_t size = number("size");
        // For example, shape {1,64,3,3} as f32 must state size 576 * 4 = 2304 bytes.
        if (size != static_cast<uint64_t>(count) * width) {
            fail(label + " has " + std::to_string(size) + " bytes, but its shape and type need " +
                 std::to_string(static_cast<uint64_t>(count) * width));
        }
        // Compares size against the bytes left after offset instead of computing offset + size,
        // which could wrap around. For example, with 100 bytes, offset 96 and size 8, the check
        // finds 8 > 4 and fails.
        if (offset > weights_.size() || size > weights_.size() - offset) {
            fail(label + " reads bytes " + std::to_string(offset) + ".." +
                 std::to_string(offset + size) + " of a weights file of " +
                 std::to_string(weights_.size()) + " bytes");
        }
        // memcpy reads elements at any alignment and takes their bytes in host byte order.
        const uint8_t* p = weights_.data() + offset;
        const size_t n = static_cast<size_t>(count);
        if (type == "f32" || type == "f16") {
            c.floats.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (type == "f32") {
                    std::memcpy(&c.floats[i], p + 4 * i, 4);
                } else {
                    uint16_t bits;
                    std::memcpy(&bits, p + 2 * i, 2);
                    c.floats[i] = half_to_float(bits);
                }
                // NaN and infinity are refused at load, whether they were stored as f32 or
                // produced by f16 conversion.
                if (!std::isfinite(c.floats[i])) {
                    fail(label + " holds a non-finite weight at element " + std::to_string(i));
                }
            }
            return;
        }
        // Every integer type widens to int64. u8 is zero-extended, i32 is sign-extended, and u64
        // values above INT64_MAX are rejected rather than wrapped negative.
        c.integer = true;
        c.integers.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (type == "i64") {
                std::memcpy(&c.integers[i], p + 8 * i, 8);
            } else if (type == "u64") {
                uint64_t v;
                std::memcpy(&v, p + 8 * i, 8);
                if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                    fail(label + " holds a value too large at element " + std::to_string(i));
                }
                c.integers[i] = static_cast<int64_t>(v);
            } else if (type == "i32") {
                int32_t v;
                std::memcpy(&v, p + 4 * i, 4);
                c.integers[i] = v;
            } else {
                c.integers[i] = p[i];
            }
        }
    }

    // Every input port gets exactly one edge from an existing output port; the layers are then
    // sorted so producers come first (the file's order is not trusted), refusing cycles.
    void check_edges_and_sort(IrModel& model) const {
        // index maps each layer id to its position in file order. read has already made the ids
        // unique.
        std::map<int, size_t> index;
        for (size_t i = 0; i < model.layers.size(); ++i) index[model.layers[i].id] = i;
        auto has_port = [](const std::vector<IrPort>& ports, int id) {
            return std::any_of(ports.begin(), ports.end(),
                               [&](const IrPort& p) { return p.id == id; });
        };
        // fed records (layer id, port id) pairs so that a second edge into the same input port is
        // caught.
        std::set<std::pair<int, int>> fed;
        std::vector<std::vector<size_t>> consumers(model.layers.size());
        std::vector<size_t> pending(model.layers.size(), 0);
        for (const IrEdge& e : model.edges) {
            const auto from = index.find(e.from_layer);
            const auto to = index.find(e.to_layer);
            if (from == index.end() || to == index.end()) {
                fail("an edge joins layer " + std::to_string(e.from_layer) + " to layer " +
                     std::to_string(e.to_layer) + ", which does not exist");
            }
            const IrLayer& source = model.layers[from->second];
            const IrLayer& target = model.layers[to->second];
            if (!has_port(source.outputs, e.from_port)) {
                fail("an edge leaves " + ir_layer_label(source) + " from port " +
                     std::to_string(e.from_port) + ", which is not one of its outputs");
            }
            if (!has_port(target.inputs, e.to_port)) {
                fail("an edge enters " + ir_layer_label(target) + " at port " +
                     std::to_string(e.to_port) + ", which is not one of its inputs");
            }
            if (!fed.insert({e.to_layer, e.to_port}).second) {
                fail(ir_layer_label(target) + " port " + std::to_string(e.to_port) +
                     " has two incoming edges");
            }
            // Two edges from one producer to one consumer add two consumer entries and a pending
            // count of 2, and both are decremented during the sort.
            consumers[from->second].push_back(to->second);
            ++pending[to->second];
        }
        for (const IrLayer& layer : model.layers) {
            for (const IrPort& p : layer.inputs) {
                if (!fed.count({layer.id, p.id})) {
                    fail(ir_layer_label(layer) + " input port " + std::to_string(p.id) +
                         " has no incoming edge");
                }
            }
        }
        // Kahn's algorithm, keeping the file order among ready layers.
        std::vector<size_t> order;
        std::vector<size_t> ready;
        // ready is filled in reverse so that back() yields the lowest file index first. Layers
        // made ready later are popped before older ones. For example, with layers A, B, C and the
        // edge A->C, the order comes out A, C, B.
        for (size_t i = model.layers.size(); i-- > 0;) {
            if (pending[i] == 0) ready.push_back(i);
        }
        while (!ready.empty()) {
            const size_t i = ready.back();
            ready.pop_back();
            order.push_back(i);
            for (size_t c : consumers[i]) {
                if (--pending[c] == 0) ready.push_back(c);
            }
        }
        // When some layers were never emitted, the error names the first one in file order that
        // still waits for an input.
        if (order.size() != model.layers.size()) {
            for (size_t i = 0; i < model.layers.size(); ++i) {
                if (pending[i] != 0) fail(ir_layer_label(model.layers[i]) + " is part of a cycle");
            }
        }
        std::vector<IrLayer> sorted;
        sorted.reserve(order.size());
        // The layers are moved, not copied, into the new order, and the model's vector is then
        // replaced.
        for (size_t i : order) sorted.push_back(std::move(model.layers[i]));
        model.layers = std::move(sorted);
    }

    // Non-owning views into the caller's buffers, which must outlive the Reader. The model it
    // returns holds copies of everything it needs.
    std::string_view xml_;
    std::span<const uint8_t> weights_;
    std::string origin_;
};

}  // namespace

// The shared wording for naming a layer in every error message, giving its name, id and type.
std::string ir_layer_label(const IrLayer& layer) {
    return "layer '" + layer.name + "' (id " + std::to_string(layer.id) + ", type " + layer.type +
           ")";
}

// Swaps or adds the extension. For example, "net.xml" becomes "net.bin", and "net" also becomes
// "net.bin".
std::filesystem::path ir_weights_path(const std::filesystem::path& xml_path) {
    std::filesystem::path bin = xml_path;
    bin.replace_extension(".bin");
    return bin;
}

// origin appears only in error messages and in IrModel::origin; it is never opened as a path.
IrModel read_ir_bytes(std::string_view xml, std::span<const uint8_t> weights,
                      const std::string& origin) {
    return Reader(xml, weights, origin).read();
}

// Both files are read completely before parsing starts, and the XML path becomes the origin used
// in error messages.
IrModel read_ir_file(const std::filesystem::path& xml_path) {
    const std::vector<uint8_t> xml = read_whole_file(xml_path, "Model file");
    const std::filesystem::path bin = ir_weights_path(xml_path);
    const std::vector<uint8_t> weights = read_whole_file(bin, "Model weights file");
    return read_ir_bytes(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()),
                         weights, xml_path.string());
}

}  // namespace vantor::inference
