// The IR reader and its conversion to the executors' graph, on a small hand-written network:
// layout (NCHW in and out, NHWC inside), weight order, broadcasting constants, names; then a
// table of damaged files, each refused with its own error and never read past a buffer.
#include "inference/ir_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

#include "core/errors.hpp"
#include "inference/executors.hpp"
#include "inference/graph_preparation.hpp"
#include "inference/ir_conversion.hpp"
#include "inference/network.hpp"

namespace vantor::inference::ir_reader_test {
namespace {

// x [1,2,3,3] -> Convolution 2x2 (3 filters) -> Add bias [1,3,1,1] -> ReLU -> Reshape [0,-1]
// -> y [1,12]. Each knob breaks one thing.
struct TinyIr {
    // The default IR version loads; the UnknownVersion case sets "7" and expects the message to
    // quote it.
    std::string version = "11";
    std::string prefix = "\n";  // some published files start with a newline
    // The UnknownType case replaces this with "Swish" and expects the error to name that type with
    // layer 'relu'.
    std::string relu_type = "ReLU";
    // "numpy" is the broadcast mode the Add accepts; the UnsupportedAttribute case sets "pdpd" and
    // expects that word quoted back.
    std::string broadcast = "numpy";
    // 96 bytes is the 24 f32 weights at 4 bytes each; "92" must be refused because the shape and
    // type need 96.
    std::string weights_size = "96";
    // The weights start at byte 0 of the .bin; the LyingOffset case sets an offset far beyond the
    // file.
    std::string weights_offset = "0";
    // Must equal the Add output [1, 3, 2, 2]; the ShapeMismatch case makes the last dimension 3 so
    // the declared and received shapes differ.
    std::string relu_in_dims = "<dim>1</dim><dim>3</dim><dim>2</dim><dim>2</dim>";
    // Emptied by the PortWithoutDims case, leaving ReLU output port 1 with no dimensions.
    std::string relu_out_dims = "<dim>1</dim><dim>3</dim><dim>2</dim><dim>2</dim>";
    // Layer 2, port 2 is the convolution's output; the Cycle case points this at the ReLU's output
    // (layer 5, port 1) instead.
    std::string add_from = "2";  // the layer and port feeding the Add
    std::string add_from_port = "2";
    // ReLU has only input port 0; the EdgeToMissingPort case sends the Add's output to port 3.
    std::string relu_to_port = "0";
    // Spliced in after the eight regular edges, so a case can add an edge without removing any.
    std::string extra_edges;
    // With 8 bytes cut, the .bin is 116 bytes and the 16-byte i64 pattern at offset 108 runs past
    // its end.
    size_t cut_weights = 0;  // bytes cut off the end of the .bin
    // Replaces weight 0 after the others are filled; 0.5 matches the value expected_output uses
    // for index 0, and a NaN here trips the non-finite check.
    float first_weight = 0.5f;
};

// 3 filters × 2 input channels × 2 × 2 kernel = 24 floats, stored in OIHW order.
constexpr int kWeights = 3 * 2 * 2 * 2;

// (i * 7) % 11 spans 0..10, so weights fall in steps of 0.25 from -1.0 to 1.5; e.g. weight(1) =
// 0.25 * 7 - 1 = 0.75.
float weight(int i) { return 0.25f * static_cast<float>((i * 7) % 11) - 1.0f; }
// Gives 0.5, -0.25 and -1.0 for the three channels, so the biases differ in sign.
float bias(int c) { return 0.5f - 0.75f * static_cast<float>(c); }

struct IrFiles {
    std::string xml;
    std::vector<uint8_t> bin;
};

// Builds the matching .xml text and .bin bytes; the XML's offset and size attributes index into
// the .bin layout written here, and each knob in k alters one spot of either.
IrFiles tiny_ir(const TinyIr& k = {}) {
    IrFiles f;
    std::vector<float> w(kWeights);
    for (int i = 0; i < kWeights; ++i) w[i] = weight(i);
    // Set after the fill loop so that it overrides weight(0), which would be -1.0.
    w[0] = k.first_weight;
    const float b[3] = {bias(0), bias(1), bias(2)};
    const int64_t pattern[2] = {0, -1};
    // Layout: weights at bytes 0..96, the three f32 biases at 96..108, and the two i64 Reshape
    // pattern values at 108..124.
    f.bin.resize(96 + 12 + 16);
    std::memcpy(f.bin.data(), w.data(), 96);
    std::memcpy(f.bin.data() + 96, b, 12);
    std::memcpy(f.bin.data() + 108, pattern, 16);
    // Trims from the end, so a cut first removes pattern bytes while the weights and biases stay
    // whole.
    f.bin.resize(f.bin.size() - k.cut_weights);
    const std::string d4 = "<dim>1</dim><dim>2</dim><dim>3</dim><dim>3</dim>";
    const std::string c4 = "<dim>1</dim><dim>3</dim><dim>2</dim><dim>2</dim>";
    // The x Parameter lists two names, "x,image", for its one port, and the w Const's shape
    // attribute has spaces after its commas; both are read back in the tests below.
    f.xml =
        k.prefix + R"(<?xml version="1.0"?>
<net name="tiny" version=")" +
        k.version + R"(">
<layers>
<layer id="0" name="x" type="Parameter" version="opset1"><data shape="1,2,3,3" element_type="f32"/>
  <output><port id="0" precision="FP32" names="x,image">)" +
        d4 + R"(</port></output></layer>
<layer id="1" name="w" type="Const" version="opset1"><data element_type="f32" shape="3, 2, 2, 2" offset=")" +
        k.weights_offset + R"(" size=")" + k.weights_size + R"("/>
  <output><port id="0" precision="FP32"><dim>3</dim><dim>2</dim><dim>2</dim><dim>2</dim></port></output></layer>
<layer id="2" name="conv" type="Convolution" version="opset1">
  <data strides="1, 1" dilations="1, 1" pads_begin="0, 0" pads_end="0, 0" auto_pad="explicit"/>
  <input><port id="0">)" +
        d4 + R"(</port><port id="1"><dim>3</dim><dim>2</dim><dim>2</dim><dim>2</dim></port></input>
  <output><port id="2">)" +
        c4 + R"(</port></output></layer>
<layer id="3" name="b" type="Const" version="opset1"><data element_type="f32" shape="1,3,1,1" offset="96" size="12"/>
  <output><port id="0"><dim>1</dim><dim>3</dim><dim>1</dim><dim>1</dim></port></output></layer>
<layer id="4" name="add" type="Add" version="opset1"><data auto_broadcast=")" +
        k.broadcast + R"("/>
  <input><port id="0">)" +
        c4 + R"(</port><port id="1"><dim>1</dim><dim>3</dim><dim>1</dim><dim>1</dim></port></input>
  <output><port id="2">)" +
        c4 + R"(</port></output></layer>
<layer id="5" name="relu" type=")" +
        k.relu_type + R"(" version="opset1">
  <input><port id="0">)" +
        k.relu_in_dims + R"(</port></input>
  <output><port id="1">)" +
        k.relu_out_dims + R"(</port></output></layer>
<layer id="6" name="pattern" type="Const" version="opset1"><data element_type="i64" shape="2" offset="108" size="16"/>
  <output><port id="0"><dim>2</dim></port></output></layer>
<layer id="7" name="flat" type="Reshape" version="opset1"><data special_zero="true"/>
  <input><port id="0">)" +
        c4 + R"(</port><port id="1"><dim>2</dim></port></input>
  <output><port id="2" names="y"><dim>1</dim><dim>12</dim></port></output></layer>
<layer id="8" name="y/sink_port_0" type="Result" version="opset1">
  <input><port id="0"><dim>1</dim><dim>12</dim></port></input></layer>
</layers>
<edges>
<edge from-layer="0" from-port="0" to-layer="2" to-port="0"/>
<edge from-layer="1" from-port="0" to-layer="2" to-port="1"/>
<edge from-layer=")" +
        k.add_from + R"(" from-port=")" + k.add_from_port + R"(" to-layer="4" to-port="0"/>
<edge from-layer="3" from-port="0" to-layer="4" to-port="1"/>
<edge from-layer="4" from-port="2" to-layer="5" to-port=")" +
        k.relu_to_port + R"("/>
<edge from-layer="5" from-port="1" to-layer="7" to-port="0"/>
<edge from-layer="6" from-port="0" to-layer="7" to-port="1"/>
<edge from-layer="7" from-port="2" to-layer="8" to-port="0"/>
)" + k.extra_edges +
        R"(</edges>
<meta_data><cli_parameters><unset unset_cli_parameters=""/></cli_parameters></meta_data>
</net>
)";
    return f;
}

// The network computed directly in NCHW.
std::vector<float> expected_output(const std::vector<float>& x) {
    // The flattened [1, 3, 2, 2] output in NCHW order: index (o * 2 + r) * 2 + c, so [1, 12].
    std::vector<float> y(12);
    for (int o = 0; o < 3; ++o)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                // A valid 2 × 2 convolution with stride 1 over a 3 × 3 input gives 2 × 2 outputs;
                // each output starts from its channel's bias.
                float sum = bias(o);
                for (int i = 0; i < 2; ++i)
                    for (int ky = 0; ky < 2; ++ky)
                        for (int kx = 0; kx < 2; ++kx) {
                            // OIHW index into the 24 weights, the order they are written to the
                            // .bin.
                            const int wi = ((o * 2 + i) * 2 + ky) * 2 + kx;
                            // Index 0 uses 0.5, TinyIr's default first_weight, not weight(0); x is
                            // read as channel i, row r + ky, column c + kx of a 3 × 3 plane.
                            sum += (wi == 0 ? 0.5f : weight(wi)) * x[(i * 3 + r + ky) * 3 + c + kx];
                        }
                // The ReLU, applied before the reshape that only reorders nothing and just
                // flattens.
                y[(o * 2 + r) * 2 + c] = std::max(sum, 0.0f);
            }
    return y;
}

// The file name given to the reader and to prepare_graph is the one the error messages must carry;
// shapes optionally override input shapes by name.
Graph load_graph(const IrFiles& f, const InputShapes& shapes = {}) {
    Graph g = convert_ir(read_ir_bytes(f.xml, f.bin, "tiny.xml"), shapes);
    prepare_graph(g, "tiny.xml");
    return g;
}

TEST(IrConversion, TinyNetworkMatchesTheNchwDefinitionOnBothExecutors) {
    std::vector<float> x(18);
    // sin gives inputs of both signs, so products with the mixed-sign weights are spread around
    // zero.
    for (int i = 0; i < 18; ++i) x[i] = std::sin(0.7f * static_cast<float>(i)) * 2.0f;
    const auto expected = expected_output(x);
    for (bool fast : {false, true}) {
        // Built anew on each pass because the executor takes the graph by move.
        Graph g = load_graph(tiny_ir());
        auto net = fast ? make_xnnpack_executor(std::move(g), 1, "tiny.xml")
                        : make_reference_executor(std::move(g));
        EXPECT_EQ(net->inputs()[0].shape, (std::vector<int>{1, 2, 3, 3}));
        EXPECT_EQ(net->inputs()[0].name, "x");
        // "image", the second name of x's port, resolves to the same input.
        EXPECT_EQ(net->input_index("image"), 0u);
        EXPECT_EQ(net->outputs()[0].name, "y");
        // An output can also be found through the layer that produces it, not only by its tensor
        // name y.
        EXPECT_EQ(net->output_index("flat"), 0u);  // the producing layer's name
        EXPECT_EQ(net->outputs()[0].shape, (std::vector<int>{1, 12}));
        const std::span<const float> in[] = {x};
        const auto out = net->run(in);
        ASSERT_EQ(out[0].size(), 12u);
        for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(out[0][i], expected[i], 1e-5f) << i;
    }
}

TEST(IrConversion, ConvolutionBiasAndReluBecomeOneOperator) {
    const Graph g = load_graph(tiny_ir());
    // Input transpose to NHWC, the convolution with the bias Add and the ReLU folded in, the
    // transpose back to NCHW order that the flatten needs, the flatten.
    std::vector<OpKind> kinds;
    for (const GraphOp& op : g.ops) kinds.push_back(op.kind);
    EXPECT_EQ(kinds, (std::vector<OpKind>{OpKind::transpose, OpKind::conv_2d, OpKind::transpose,
                                          OpKind::reshape}));
    // Index 1 is the convolution in the order just checked.
    const GraphOp& conv = g.ops[1];
    EXPECT_EQ(conv.options.activation, Activation::relu);
    // Since input channels, kernel height and kernel width are all 2, OIHW and OHWI give the same
    // shape, so this checks the shape only, not the reordering.
    EXPECT_EQ(g.tensors[conv.inputs[1]].shape, (std::vector<int>{3, 2, 2, 2}));  // OHWI
    ASSERT_EQ(conv.inputs.size(), 3u);
    // The [1, 3, 1, 1] bias constant of the folded Add becomes the convolution's third input as
    // three plain values.
    EXPECT_EQ(g.tensors[conv.inputs[2]].f32, (std::vector<float>{bias(0), bias(1), bias(2)}));
}

TEST(IrConversion, InputShapesCarryThroughOrNameTheLayerThatCannot) {
    // A 4 x 4 input gives a 3 x 3 feature map; the Reshape [0, -1] carries it.
    const Graph g = load_graph(tiny_ir(), {{"x", {1, 2, 4, 4}}});
    // 4 × 4 input with a 2 × 2 kernel gives 3 × 3 per channel; 3 channels × 9 = 27 after [0, -1].
    EXPECT_EQ(g.tensors[g.outputs[0]].shape, (std::vector<int>{1, 27}));
    EXPECT_EQ(g.tensors[g.inputs[0]].shape, (std::vector<int>{1, 2, 4, 4}));
    try {
        // Given through the alias "image", 3 channels no longer match the weights' 2 input
        // channels, so the error names the convolution.
        load_graph(tiny_ir(), {{"image", {1, 3, 3, 3}}});
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("layer 'conv' (id 2, type Convolution)"),
                  std::string::npos)
            << e.what();
    }
    // A shape for a name no input has is refused rather than ignored.
    EXPECT_THROW(load_graph(tiny_ir(), {{"z", {1, 2, 3, 3}}}), ValueError);
}

struct BrokenIr {
    const char* name;
    TinyIr knobs;
    const char* error;  // a piece of the message
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const BrokenIr& c, std::ostream* os) { *os << c.name; }

std::vector<BrokenIr> broken_cases() {
    // Starts each case from the default knobs so that each case changes only what its setter
    // touches.
    auto with = [](auto set) {
        TinyIr k;
        set(k);
        return k;
    };
    // TruncatedWeights: 124 - 8 = 116 bytes remain, while the pattern reads 108..124. LyingOffset:
    // an offset that large puts even the first weight past the file's end, and the message still
    // names layer w.
    return {
        {"TruncatedWeights", with([](TinyIr& k) { k.cut_weights = 8; }),
         "layer 'pattern' (id 6, type Const) reads bytes 108..124 of a weights file of 116 bytes"},
        {"LyingOffset", with([](TinyIr& k) { k.weights_offset = "18446744073709551600"; }),
         "layer 'w' (id 1, type Const) reads bytes"},
        {"SizeDisagreesWithShape", with([](TinyIr& k) { k.weights_size = "92"; }),
         "has 92 bytes, but its shape and type need 96"},
        {"NonFiniteWeight",
         with([](TinyIr& k) { k.first_weight = std::numeric_limits<float>::quiet_NaN(); }),
         "layer 'w' (id 1, type Const) holds a non-finite weight at element 0"},
        {"EdgeToMissingPort", with([](TinyIr& k) { k.relu_to_port = "3"; }),
         "at port 3, which is not one of its inputs"},
        {"Cycle", with([](TinyIr& k) {
             // The Add now takes the ReLU's output while the ReLU still takes the Add's, so the
             // two feed each other.
             k.add_from = "5";
             k.add_from_port = "1";
         }),
         "is part of a cycle"},
        {"PortWithoutDims", with([](TinyIr& k) { k.relu_out_dims = ""; }),
         "layer 'relu' (id 5, type ReLU) port 1 has no dimensions"},
        {"ShapeMismatch", with([](TinyIr& k) {
             // A last dimension of 3 against the 2 the Add produces.
             k.relu_in_dims = "<dim>1</dim><dim>3</dim><dim>2</dim><dim>3</dim>";
         }),
         "layer 'relu' (id 5, type ReLU) input 0 receives shape [1, 3, 2, 2] but declares"},
        {"UnknownType", with([](TinyIr& k) { k.relu_type = "Swish"; }),
         "Cannot load model tiny.xml: layer 'relu' (id 5, type Swish) has a type"},
        {"UnsupportedAttribute", with([](TinyIr& k) { k.broadcast = "pdpd"; }),
         "layer 'add' (id 4, type Add) broadcasts with \"pdpd\""},
        {"TwoEdgesIntoOnePort", with([](TinyIr& k) {
             // Port 0 of the ReLU already receives the Add's output; this adds a second edge into
             // it.
             k.extra_edges = R"(<edge from-layer="0" from-port="0" to-layer="5" to-port="0"/>)";
         }),
         "port 0 has two incoming edges"},
        {"EdgeFromMissingLayer", with([](TinyIr& k) {
             // No layer has id 42.
             k.extra_edges = R"(<edge from-layer="42" from-port="0" to-layer="5" to-port="0"/>)";
         }),
         "joins layer 42 to layer 5, which does not exist"},
        {"UnknownVersion", with([](TinyIr& k) { k.version = "7"; }), "IR version \"7\""},
        {"NotXml", with([](TinyIr& k) { k.prefix = "<<<"; }), "not valid XML"},
    };
}

class BrokenIrFiles : public ::testing::TestWithParam<BrokenIr> {};

TEST_P(BrokenIrFiles, AreRefusedWithTheirOwnError) {
    const BrokenIr& c = GetParam();
    try {
        load_graph(tiny_ir(c.knobs));
        // Reached only if loading succeeded, which every case must prevent.
        FAIL() << "no error";
    } catch (const ValueError& e) {
        // Each message must hold its case's fragment and also the file name passed to the reader.
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("tiny.xml"), std::string::npos) << e.what();
    }
}

// Names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(Table, BrokenIrFiles, ::testing::ValuesIn(broken_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A scratch directory that removes itself and its contents when the object is destroyed.
class TempFolder {
  public:
    TempFolder() {
        std::random_device rd;
        // A random suffix keeps separate runs from sharing a directory.
        path_ = std::filesystem::temp_directory_path() / ("vantor-ir-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports failure through ec instead of throwing from the
        // destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path write(const std::string& name, const void* data, size_t size) const {
        // The stream is a temporary, so the file is closed and flushed at the end of this
        // statement, before the path is returned.
        std::ofstream(path_ / name, std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

TEST(IrFiles, LoadPicksTheReaderByExtensionAndLoadIrTakesAnyName) {
    const IrFiles f = tiny_ir();
    TempFolder dir;
    const auto xml = dir.write("tiny.xml", f.xml.data(), f.xml.size());
    dir.write("tiny.bin", f.bin.data(), f.bin.size());
    // Both tiny.bin and tiny.net.bin exist, the second beside the model of the unusual name.
    const auto other = dir.write("tiny.net.model", f.xml.data(), f.xml.size());
    dir.write("tiny.net.bin", f.bin.data(), f.bin.size());
    // load chooses the IR reader from the .xml extension.
    EXPECT_EQ(Network::load(xml)->outputs()[0].shape, (std::vector<int>{1, 12}));
    EXPECT_EQ(Network::load_ir(other)->outputs()[0].shape, (std::vector<int>{1, 12}));
    EXPECT_THROW(Network::load(other), ValueError);  // neither .tflite nor .xml
}

TEST(IrFiles, MissingWeightsFileIsNamed) {
    const IrFiles f = tiny_ir();
    TempFolder dir;
    const auto xml = dir.write("alone.xml", f.xml.data(), f.xml.size());
    try {
        Network::load(xml);
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        // Loading alone.xml looks for alone.bin, and the error must name that file.
        EXPECT_NE(std::string(e.what()).find("alone.bin"), std::string::npos) << e.what();
    }
    // A missing XML file is reported as not found too.
    EXPECT_THROW(Network::load_ir(xml.parent_path() / "absent.xml"), FileNotFoundError);
}

}  // namespace
}  // namespace vantor::inference::ir_reader_test
