// The 3-D pose network through the real IR reader: tiny graphs written here and the real graph
// of the model zoo with synthetic weights. Every test skips, with the reason, when this build's
// Network::load cannot read IR (.xml) files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/errors.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "eye_module/pose3d/pose_fakes.hpp"

namespace vantor::pose3d::pose_ir_test {
namespace {

using pose3d::testing::NetworkFiles;

// Renders a shape as IR port <dim> elements, one per dimension.
std::string dims_xml(const std::vector<int>& dims) {
    std::string s;
    for (int d : dims) s += "<dim>" + std::to_string(d) + "</dim>";
    return s;
}

// Comma-joins a shape for IR attributes, e.g. {1, 3, 256, 448} becomes "1,3,256,448".
std::string list(const std::vector<int>& dims) {
    std::string s;
    for (int d : dims) {
        if (!s.empty()) s += ',';
        s += std::to_string(d);
    }
    return s;
}

// Writes a small IR v11 graph and its weights.
class IrWriter {
  public:
    // One output of a layer: the edge source (layer id and port id) and its dims, which later ops
    // use to derive their own shapes.
    struct Port {
        int layer;
        int port;
        std::vector<int> dims;
    };

    // The port's names attribute carries the tensor name, which is how "data" or "extra" appear as
    // input keys.
    Port parameter(const std::string& name, const std::vector<int>& dims) {
        const int id = next_id_++;
        layers_ += "<layer id=\"" + std::to_string(id) + "\" name=\"" + name +
                   "\" type=\"Parameter\" version=\"opset1\"><data shape=\"" + list(dims) +
                   "\" element_type=\"f32\"/><output><port id=\"0\" precision=\"FP32\" names=\"" +
                   name + "\">" + dims_xml(dims) + "</port></output></layer>\n";
        return {id, 0, dims};
    }

    // Values are appended at the current end of the weight blob. offset and size are in bytes,
    // e.g. 10 floats at blob size 40 give offset 40 and size 40.
    Port constant_f32(const std::string& name, const std::vector<int>& dims,
                      const std::function<float(size_t)>& value) {
        size_t count = 1;
        for (int d : dims) count *= static_cast<size_t>(d);
        const size_t offset = bin_.size();
        for (size_t i = 0; i < count; ++i) append(value(i));
        return constant(name, dims, "f32", offset, count * 4);
    }

    // Each int64 takes 8 bytes, so size is 8 times the number of values.
    Port constant_i64(const std::string& name, const std::vector<int64_t>& values) {
        const size_t offset = bin_.size();
        for (int64_t v : values) append(v);
        return constant(name, {static_cast<int>(values.size())}, "i64", offset, values.size() * 8);
    }

    // Weights are laid out as out channels, input channels, kernel, kernel, with small values of
    // 0.0005 * (1..7) / out_channels so outputs stay small.
    Port convolution(const std::string& name, const Port& in, int out_channels, int kernel,
                     int stride, const std::string& output_name = "") {
        const Port weights =
            constant_f32(name + "_weights", {out_channels, in.dims[1], kernel, kernel},
                         [out_channels](size_t i) {
                             return 0.0005f * static_cast<float>(i % 7 + 1) / out_channels;
                         });
        // Unpadded size (H - k) / s + 1. With k = s = 8 on 256 x 448 this gives 32 x 56, the
        // stride-8 grid the pose code expects.
        const std::vector<int> out{in.dims[0], out_channels, (in.dims[2] - kernel) / stride + 1,
                                   (in.dims[3] - kernel) / stride + 1};
        const std::string s = std::to_string(stride);
        return op(name, "Convolution",
                  "strides=\"" + s + "," + s +
                      "\" dilations=\"1,1\" pads_begin=\"0,0\" pads_end=\"0,0\" "
                      "auto_pad=\"explicit\"",
                  {in, weights}, out, output_name);
    }

    // The output keeps a's dims; with "numpy" broadcasting and equal shapes, this is element-wise.
    Port add(const std::string& name, const Port& a, const Port& b) {
        return op(name, "Add", "auto_broadcast=\"numpy\"", {a, b}, a.dims);
    }

    // The target shape becomes an i64 Const. Since special_zero is false, every number in it is
    // taken literally and the result stays fixed when the input size changes.
    Port reshape(const std::string& name, const Port& in, const std::vector<int>& shape,
                 const std::string& output_name) {
        const Port target =
            constant_i64(name + "_shape", std::vector<int64_t>(shape.begin(), shape.end()));
        return op(name, "Reshape", "special_zero=\"false\"", {in, target}, shape, output_name);
    }

    // The sink is named after the output with "/sink_port_0" and has a single input port 0 wired
    // from in.
    void result(const std::string& output_name, const Port& in) {
        const int id = next_id_++;
        layers_ += "<layer id=\"" + std::to_string(id) + "\" name=\"" + output_name +
                   "/sink_port_0\" type=\"Result\" version=\"opset1\"><input><port id=\"0\" "
                   "precision=\"FP32\">" +
                   dims_xml(in.dims) + "</port></input></layer>\n";
        edge(in, id, 0);
    }

    // The weights go beside the graph under the same stem with a .bin extension.
    void write(const std::filesystem::path& xml) const {
        std::ofstream(xml) << "<?xml version=\"1.0\"?>\n<net name=\"tiny\" version=\"11\">\n"
                           << "<layers>\n"
                           << layers_ << "</layers>\n<edges>\n"
                           << edges_ << "</edges>\n</net>\n";
        std::filesystem::path bin = xml;
        bin.replace_extension(".bin");
        std::ofstream(bin, std::ios::binary)
            .write(reinterpret_cast<const char*>(bin_.data()),
                   static_cast<std::streamsize>(bin_.size()));
    }

  private:
    // Copies the raw bytes of v in host byte order.
    template <typename T>
    void append(T v) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
        bin_.insert(bin_.end(), bytes, bytes + sizeof(T));
    }

    // The port precision follows the element type: FP32 for "f32", otherwise I64.
    Port constant(const std::string& name, const std::vector<int>& dims, const char* type,
                  size_t offset, size_t size) {
        const int id = next_id_++;
        layers_ += "<layer id=\"" + std::to_string(id) + "\" name=\"" + name +
                   "\" type=\"Const\" version=\"opset1\"><data element_type=\"" + type +
                   "\" shape=\"" + list(dims) + "\" offset=\"" + std::to_string(offset) +
                   "\" size=\"" + std::to_string(size) + "\"/><output><port id=\"0\" precision=\"" +
                   (std::string(type) == "f32" ? "FP32" : "I64") + "\">" + dims_xml(dims) +
                   "</port></output></layer>\n";
        return {id, 0, dims};
    }

    // Input ports are numbered 0..n-1 and the output port n. That number is returned in the Port
    // so later edges leave from the right port. A 1-D input to a Reshape is its i64 shape and gets
    // I64 precision.
    Port op(const std::string& name, const std::string& type, const std::string& data,
            const std::vector<Port>& inputs, const std::vector<int>& out,
            const std::string& output_name = "") {
        const int id = next_id_++;
        std::string in_ports;
        for (size_t i = 0; i < inputs.size(); ++i) {
            in_ports += "<port id=\"" + std::to_string(i) + "\" precision=\"" +
                        (inputs[i].dims.size() == 1 && type == "Reshape" ? "I64" : "FP32") + "\">" +
                        dims_xml(inputs[i].dims) + "</port>";
            edge(inputs[i], id, static_cast<int>(i));
        }
        const int out_port = static_cast<int>(inputs.size());
        layers_ += "<layer id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
                   "\" version=\"opset1\"><data " + data + "/><input>" + in_ports +
                   "</input><output><port id=\"" + std::to_string(out_port) +
                   "\" precision=\"FP32\"" +
                   (output_name.empty() ? "" : " names=\"" + output_name + "\"") + ">" +
                   dims_xml(out) + "</port></output></layer>\n";
        return {id, out_port, out};
    }

    void edge(const Port& from, int to_layer, int to_port) {
        edges_ += "<edge from-layer=\"" + std::to_string(from.layer) + "\" from-port=\"" +
                  std::to_string(from.port) + "\" to-layer=\"" + std::to_string(to_layer) +
                  "\" to-port=\"" + std::to_string(to_port) + "\"/>\n";
    }

    // Each layer takes the next id, so ids are unique and in creation order.
    int next_id_ = 0;
    std::string layers_;
    std::string edges_;
    std::vector<uint8_t> bin_;
};

// The defaults give one input, the three expected outputs at 256 x 448 and convolutions that
// follow the input size.
struct TinyGraph {
    bool extra_input = false;
    bool pafs = true;
    bool fourth_output = false;
    bool constant_reshape = false;  // features through a Reshape to a constant shape
    int height = 256;
    int width = 448;
};

// Parameter "data" -> stride-8 convolutions -> Results "features", "heatmaps", "pafs".
void write_tiny(const std::filesystem::path& xml, const TinyGraph& g) {
    IrWriter w;
    IrWriter::Port data = w.parameter("data", {1, 3, g.height, g.width});
    // A second Parameter summed into data makes a graph with two inputs.
    if (g.extra_input) data = w.add("sum", data, w.parameter("extra", {1, 3, g.height, g.width}));
    IrWriter::Port features =
        w.convolution("features_conv", data, 57, 8, 8, g.constant_reshape ? "" : "features");
    if (g.constant_reshape) {
        features = w.reshape("features_reshape", features, features.dims, "features");
    }
    w.result("features", features);
    w.result("heatmaps", w.convolution("heatmaps_conv", data, 19, 8, 8, "heatmaps"));
    if (g.pafs) w.result("pafs", w.convolution("pafs_conv", data, 38, 8, 8, "pafs"));
    if (g.fourth_output)
        w.result("extra_out", w.convolution("extra_conv", data, 2, 8, 8, "extra_out"));
    w.write(xml);
}

// Why this build cannot read IR, or nothing when it can. Before the IR reader is in, .xml files
// reach the TensorFlow Lite reader, which refuses them for the missing TFL3 marker.
const std::optional<std::string>& ir_unsupported() {
    // Probed once per process with a default tiny graph. Only a ValueError mentioning "TFL3"
    // counts as a missing IR reader; any other error is rethrown, so a broken reader fails the
    // test instead of skipping it.
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        NetworkFiles files;
        write_tiny(files.xml(), {});
        try {
            inference::Network::load(files.xml());
            return std::nullopt;
        } catch (const ValueError& e) {
            const std::string what = e.what();
            if (what.find("TFL3") != std::string::npos) {
                return "Network::load reads no OpenVINO IR (.xml) on this build: " + what;
            }
            throw;
        }
    }();
    return reason;
}

// Skips the current test with the probe's reason when IR cannot be read.
#define VANTOR_REQUIRE_IR()                   \
    if (const auto& why = ir_unsupported()) { \
        GTEST_SKIP() << *why;                 \
    }

// Counts loads and records what every run of the real network was given.
class RecordingNetwork : public inference::Network {
  public:
    // Declares the same inputs and outputs as the wrapped network and forwards every run to it.
    explicit RecordingNetwork(std::unique_ptr<inference::Network> inner)
        : Network(inner->inputs(), inner->outputs()), inner_(std::move(inner)) {}
    std::vector<float> last_input;

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override {
        // Only the first input is kept, which is the "data" block in these graphs.
        last_input.assign(inputs[0].begin(), inputs[0].end());
        for (auto out : inner_->run(inputs)) outputs.push_back(out);
    }

  private:
    std::unique_ptr<inference::Network> inner_;
};

// last is a non-owning pointer; the network itself moves into the returned unique_ptr. The lambda
// captures this, so the RealLoader must outlive every engine that uses its loader.
struct RealLoader {
    int loads = 0;
    RecordingNetwork* last = nullptr;
    NetworkLoader loader() {
        return [this](const std::filesystem::path& path, const inference::NetworkOptions& o) {
            ++loads;
            auto net = std::make_unique<RecordingNetwork>(inference::Network::load(path, o));
            last = net.get();
            return std::unique_ptr<inference::Network>(std::move(net));
        };
    }
};

InferenceEngineOptions through(NetworkLoader loader, std::ostream* out) {
    InferenceEngineOptions o;
    o.loader = std::move(loader);
    o.out = out;
    return o;
}

// The refusals must match these exact AssertionError texts. An extra fourth output is accepted,
// printing one stdout line that names it, and infer still returns 38 affinity channels.
TEST(PoseNetworkIr, NamesOfTinyGraphsAreChecked) {
    VANTOR_REQUIRE_IR();
    NetworkFiles files;
    std::ostringstream out;
    write_tiny(files.xml(), {.extra_input = true});
    try {
        InferenceEngineOpenVINO(files.xml(), "CPU", through({}, &out));
        FAIL() << "two inputs accepted";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "Demo supports only topologies with the following input key: data");
    }
    write_tiny(files.xml(), {.pafs = false});
    try {
        InferenceEngineOpenVINO(files.xml(), "CPU", through({}, &out));
        FAIL() << "a graph without pafs accepted";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(),
                     "Demo supports only topologies with the following output keys: features, "
                     "heatmaps, pafs");
    }
    write_tiny(files.xml(), {.fourth_output = true});
    ::testing::internal::CaptureStdout();
    // Built without options so its report goes to stdout, where CaptureStdout collects it.
    InferenceEngineOpenVINO runner(files.xml(), "CPU");
    const std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find("extra_out"), std::string::npos) << line;
    EXPECT_EQ(runner.infer(cv::Mat(256, 448, CV_8UC3, cv::Scalar::all(7))).pafs.size(), 38u);
}

// One load at construction serves repeated frames of the same size; a 336-wide frame forces a
// reload and gives 42 x 32 maps. The five alternating frames start with wide after narrow, so each
// reloads: 2 + 5 = 7.
TEST(PoseNetworkIr, ReloadsThroughTheSeamAndFeedsRawBgrChannelFirst) {
    VANTOR_REQUIRE_IR();
    NetworkFiles files;
    write_tiny(files.xml(), {});
    RealLoader real;
    std::ostringstream out;
    InferenceEngineOpenVINO runner(files.xml(), "CPU", through(real.loader(), &out));
    cv::Mat wide(256, 448, CV_8UC3);
    cv::randu(wide, 0, 256);
    const cv::Mat narrow = wide(cv::Rect(0, 0, 336, 256)).clone();
    runner.infer(wide);
    runner.infer(wide);
    EXPECT_EQ(real.loads, 1);
    const InferenceResults small = runner.infer(narrow);
    EXPECT_EQ(real.loads, 2);
    EXPECT_EQ(small.features[0].size(), cv::Size(42, 32));
    // Alternating sizes reload every time; the last frame is the wide one.
    for (int i = 0; i < 5; ++i) runner.infer(i % 2 ? narrow : wide);
    EXPECT_EQ(real.loads, 7);

    // The input block holds raw BGR bytes as floats, one full plane per channel. Element ch *
    // plane + r * 448 + c equals channel ch of pixel (r, c), with no scaling.
    const std::vector<float>& block = real.last->last_input;
    ASSERT_EQ(block.size(), 3u * 256 * 448);
    const size_t plane = 256 * 448;
    for (int r : {0, 100, 255}) {
        for (int c : {0, 201, 447}) {
            const cv::Vec3b px = wide.at<cv::Vec3b>(r, c);
            const size_t at = static_cast<size_t>(r) * 448 + static_cast<size_t>(c);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(block[plane * static_cast<size_t>(ch) + at], px[ch]);
            }
        }
    }
}

// The fixed Reshape works at its own 256 x 448, but a 336-wide frame needs a reshape that it
// cannot follow. The ValueError must name that layer. Removing the weights file makes construction
// throw FileNotFoundError.
TEST(PoseNetworkIr, MissingFilesAndFixedShapeGraphs) {
    VANTOR_REQUIRE_IR();
    NetworkFiles files;
    write_tiny(files.xml(), {.constant_reshape = true});
    std::ostringstream out;
    InferenceEngineOpenVINO runner(files.xml(), "CPU", through({}, &out));
    runner.infer(cv::Mat(256, 448, CV_8UC3, cv::Scalar::all(1)));  // its own size: no reload
    try {
        runner.infer(cv::Mat(256, 336, CV_8UC3, cv::Scalar::all(1)));
        FAIL() << "a constant Reshape was re-derived";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("features_reshape"), std::string::npos) << e.what();
    }
    std::filesystem::remove(files.bin());
    EXPECT_THROW(InferenceEngineOpenVINO(files.xml(), "CPU", through({}, &out)), FileNotFoundError);
}

// The real graph of the model zoo with weights written here.
using pose3d::testing::zoo_graph;

void write_zoo_copy(const NetworkFiles& files, bool zeros) {
    ASSERT_TRUE(pose3d::testing::copy_with_synthetic_weights(zoo_graph(), files, zeros));
}

// The graph loads first at its own 256 x 448. 640 x 480 scaled to height 256 is about 341 wide and
// the network ends at 336; 1280 x 720 gives about 455 and ends at 448, both multiples of the
// stride 8.
TEST(PoseNetworkZoo, RunsAndReloadsForTheFrameSize) {
    VANTOR_REQUIRE_FIXTURE(zoo_graph());
    VANTOR_REQUIRE_IR();
    NetworkFiles files;
    write_zoo_copy(files, false);
    RealLoader real;
    std::ostringstream out;
    PoseArgs args;
    args.model = files.xml();
    args.engine = through(real.loader(), &out);
    Pose3d pose(args);
    EXPECT_EQ(pose.net().input_shape(), (std::vector<int>{1, 3, 256, 448}));
    pose.nose3d(cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 90, 160)));
    EXPECT_EQ(real.loads, 2);
    EXPECT_EQ(pose.net().input_shape(), (std::vector<int>{1, 3, 256, 336}));

    // A separate runner with a default loader, so its loads are not counted in real.loads.
    InferenceEngineOpenVINO runner(files.xml(), "CPU", through({}, &out));
    const InferenceResults small = runner.infer(cv::Mat(256, 336, CV_8UC3, cv::Scalar::all(9)));
    EXPECT_EQ(small.features.size(), 57u);
    EXPECT_EQ(small.heatmaps.size(), 19u);
    EXPECT_EQ(small.pafs.size(), 38u);
    for (const ChannelMaps* maps : {&small.features, &small.heatmaps, &small.pafs}) {
        EXPECT_EQ((*maps)[0].size(), cv::Size(42, 32));
    }
    pose.nose3d(cv::Mat(720, 1280, CV_8UC3, cv::Scalar(40, 90, 160)));
    EXPECT_EQ(real.loads, 3);
    const InferenceResults wide = runner.infer(cv::Mat(256, 448, CV_8UC3, cv::Scalar::all(9)));
    // 448 / 8 = 56 columns and 256 / 8 = 32 rows.
    EXPECT_EQ(wide.pafs[0].size(), cv::Size(56, 32));
}

// With all weights zero, every output channel must be constant over the map, and nose3d finds
// nobody.
TEST(PoseNetworkZoo, ZeroWeightsGiveConstantMapsAndNobody) {
    VANTOR_REQUIRE_FIXTURE(zoo_graph());
    VANTOR_REQUIRE_IR();
    NetworkFiles files;
    write_zoo_copy(files, true);
    std::ostringstream out;
    InferenceEngineOpenVINO runner(files.xml(), "CPU", through({}, &out));
    cv::Mat img(256, 336, CV_8UC3);
    cv::randu(img, 0, 256);
    const InferenceResults maps = runner.infer(img);
    for (const ChannelMaps* group : {&maps.features, &maps.heatmaps, &maps.pafs}) {
        for (const cv::Mat& m : *group) {
            double lo = 0, hi = 0;
            cv::minMaxLoc(m, &lo, &hi);
            EXPECT_EQ(lo, hi);
        }
    }
    PoseArgs args;
    args.model = files.xml();
    args.engine.out = &out;
    Pose3d pose(args);
    // Clears what construction wrote, so only the message from nose3d is compared.
    out.str("");
    EXPECT_TRUE(pose.nose3d(cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 90, 160))).empty());
    EXPECT_EQ(out.str(), "[info] pose 3d process finished, no human detected\n");
}

}  // namespace
}  // namespace vantor::pose3d::pose_ir_test
