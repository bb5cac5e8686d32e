/*
 * Loads and checks the 3-D pose network, feeds it one channel-first copy of each image and copies
 * its three outputs into per-channel maps. The constructor fixes the device and thread count, then
 * calls load. infer calls load again whenever the image size differs from the network's input. The
 * stored network and the three output indices therefore always describe the latest successful
 * load. The shape checks after every load let the map copying index channels, rows and columns
 * without checking them again.
 */
#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"

#include <iostream>
#include <set>
#include <span>

#include "core/errors.hpp"

namespace vantor::pose3d {

namespace {

constexpr const char* kInputName = "data";

// Formats a shape as [1, 3, 256, 448] for error texts.
std::string shape_text(const std::vector<int>& shape) {
    std::string text = "[";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

std::filesystem::path weights_path(const std::filesystem::path& xml) {
    std::filesystem::path bin = xml;
    bin.replace_extension(".bin");
    return bin;
}

// Both files are checked before the loader runs, so a missing one is reported by its path along
// with the README pointer.
void require_file(const std::filesystem::path& file) {
    if (!std::filesystem::is_regular_file(file)) {
        throw FileNotFoundError(
            std::vector<std::string>{"Missing 3-D pose network file: ", file.string(),
                                     " (README.md tells how to make the 3-D pose network)"});
    }
}

[[noreturn]] void bad_shape(const std::string& name, const std::vector<int>& shape,
                            const std::string& need) {
    throw ValueError(std::vector<std::string>{"The 3-D pose network's ", name, " has the shape ",
                                              shape_text(shape), "; it must be ", need});
}

// The pose parsing reads these maps by channel, row and column without further checks, so every
// shape it relies on is checked here, after each load.
void check_shapes(const inference::Network& net, size_t features, size_t heatmaps, size_t pafs) {
    // The input must be one image: batch 1, three channels, positive height and width.
    const std::vector<int>& in = net.inputs()[net.input_index(kInputName)].shape;
    if (in.size() != 4 || in[0] != 1 || in[1] != 3 || in[2] < 1 || in[3] < 1) {
        bad_shape("input data", in, "(1, 3, height, width)");
    }
    struct Need {
        size_t index;
        const char* what;
        int min_channels;
        int max_channels;
    };
    // Heatmaps and pafs need an exact channel count, features only a lower bound; the upper bound
    // 1 << 30 just leaves that one open-ended.
    const Need needs[] = {{features, "features", 57, 1 << 30},
                          {heatmaps, "heatmaps", 19, 19},
                          {pafs, "pafs", 38, 38}};
    const std::vector<int>& grid = net.outputs()[features].shape;
    for (const Need& need : needs) {
        const inference::TensorInfo& out = net.outputs()[need.index];
        const std::vector<int>& s = out.shape;
        const std::string channels =
            need.min_channels == need.max_channels
                ? std::to_string(need.min_channels) + " channels"
                : "at least " + std::to_string(need.min_channels) + " channels";
        if (s.size() != 4 || s[0] != 1 || s[1] < need.min_channels || s[1] > need.max_channels ||
            s[2] < 1 || s[3] < 1) {
            bad_shape("output " + out.name, s, "(1, " + channels + ", rows, columns)");
        }
        // Every output, features included, must lie on the spatial grid of features. Features
        // comes first in the list, so its rank is already known to be 4 when the others are
        // compared.
        if (grid.size() == 4 && (s[2] != grid[2] || s[3] != grid[3])) {
            bad_shape("output " + out.name, s,
                      "on the grid of features (" + std::to_string(grid[2]) + " x " +
                          std::to_string(grid[3]) + ")");
        }
    }
}

ChannelMaps copy_maps(std::span<const float> values, const inference::TensorInfo& info) {
    const std::vector<int>& shape = info.shape;
    const int channels = shape[1];
    const int rows = shape[2];
    const int cols = shape[3];
    const size_t plane = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    // The run's value count must match the declared shape before any copy, since the loop below
    // reads channels × rows × cols floats.
    if (values.size() != info.element_count()) {
        throw RuntimeError("The 3-D pose network gave " + std::to_string(values.size()) +
                           " values for its output " + info.name + " of shape " +
                           shape_text(shape));
    }
    ChannelMaps maps;
    maps.reserve(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        cv::Mat map(rows, cols, CV_32F);
        // Channel c starts c planes into the flat buffer; for shape (1, 19, 32, 56) a plane holds
        // 1792 values, so channel 2 starts at 3584.
        std::copy_n(values.data() + plane * static_cast<size_t>(c), plane, map.ptr<float>());
        maps.push_back(std::move(map));
    }
    return maps;
}

}  // namespace

InferenceEngineOpenVINO::InferenceEngineOpenVINO(std::filesystem::path net_model_xml_path,
                                                 std::string device, InferenceEngineOptions options)
    : xml_path_(std::move(net_model_xml_path)),
      bin_path_(weights_path(xml_path_)),
      device_(std::move(device)),
      options_(std::move(options)) {
    // Only CPU is accepted; any other name fails before a file is read.
    if (device_ != "CPU") {
        throw ValueError(std::vector<std::string>{
            "The 3-D pose network runs only on the device CPU, not on ", device_});
    }
    // The lease is held by the runner, so the threads stay reserved until it is destroyed; the
    // first stream's count becomes the thread number.
    if (options_.threads == inference::kAutomaticThreads) {
        // One network, the heaviest of all: one stream, a pool of two where the budget has them.
        lease_.emplace(inference::ThreadBudget::process().lease(1, 2));
        options_.threads = lease_->streams().front();
    }
    // This check runs after the lease too, so an explicit zero or negative count fails here, and
    // so does a lease that gives none.
    if (options_.threads < 1) {
        throw ValueError("The 3-D pose network needs at least 1 thread, not " +
                         std::to_string(options_.threads));
    }
    // An empty loader falls back to the library load; a supplied loader gets the same path and
    // options.
    if (!options_.loader) {
        options_.loader = [](const std::filesystem::path& path,
                             const inference::NetworkOptions& network_options) {
            return inference::Network::load(path, network_options);
        };
    }
    // The first load requests no shape, so the network keeps the input size stored in its graph.
    load(nullptr);
}

const std::vector<int>& InferenceEngineOpenVINO::input_shape() const {
    return net_->inputs()[net_->input_index(kInputName)].shape;
}

// Loads into a local network and checks it fully before replacing net_ and the indices, so a
// failed reload leaves the previous network in use. load_count_ counts every network the loader
// returned, even one that then fails a check.
void InferenceEngineOpenVINO::load(const std::vector<int>* input_shape) {
    require_file(xml_path_);
    require_file(bin_path_);
    inference::NetworkOptions network_options;
    network_options.threads = options_.threads;
    if (input_shape) network_options.input_shapes.emplace(kInputName, *input_shape);
    std::unique_ptr<inference::Network> net = options_.loader(xml_path_, network_options);
    if (!net) throw RuntimeError("The 3-D pose network loader returned no network");
    ++load_count_;

    std::set<std::string> inputs;
    for (const inference::TensorInfo& in : net->inputs()) inputs.insert(in.name);
    if (inputs != std::set<std::string>{kInputName}) {
        throw AssertionError(std::vector<std::string>{
            "Demo supports only topologies with the following input key: ", kInputName});
    }
    if (!net_) {
        // The output names, once per runner (a reload has the same ones).
        std::string line = "3-D pose network outputs:";
        for (size_t i = 0; i < net->outputs().size(); ++i) {
            line += (i == 0 ? " " : ", ") + net->outputs()[i].name;
        }
        // Flushed at once, so the line appears before any later output.
        std::ostream& out = options_.out ? *options_.out : std::cout;
        out << line << '\n';
        out.flush();
    }
    std::set<std::string> outputs;
    for (const inference::TensorInfo& out : net->outputs()) outputs.insert(out.name);
    for (const char* name : {"features", "heatmaps", "pafs"}) {
        if (!outputs.contains(name)) {
            throw AssertionError(std::vector<std::string>{
                "Demo supports only topologies with the following output keys: ",
                "features, heatmaps, pafs"});
        }
    }
    // The indices are looked up by name because the outputs may come in any order; infer reads its
    // outputs through them.
    const size_t features = net->output_index("features");
    const size_t heatmaps = net->output_index("heatmaps");
    const size_t pafs = net->output_index("pafs");
    check_shapes(*net, features, heatmaps, pafs);
    net_ = std::move(net);
    features_index_ = features;
    heatmaps_index_ = heatmaps;
    pafs_index_ = pafs;
}

InferenceResults InferenceEngineOpenVINO::infer(const cv::Mat& img) {
    if (img.empty() || img.dims != 2 || img.type() != CV_8UC3) {
        throw ValueError("The 3-D pose network needs a non-empty 8-bit 3-channel image");
    }
    // Example: a 480 × 640 image against input (1, 3, 256, 448) reloads with (1, 3, 480, 640); the
    // second comparison catches a network that still has another size after the reload.
    const std::vector<int>& current = input_shape();
    if (current[2] != img.rows || current[3] != img.cols) {
        const std::vector<int> wanted{current[0], current[1], img.rows, img.cols};
        load(&wanted);
        const std::vector<int>& now = input_shape();
        if (now[2] != img.rows || now[3] != img.cols) {
            throw ValueError("The 3-D pose network was loaded for the input shape " +
                             shape_text(wanted) + " but has " + shape_text(now));
        }
    }

    // Channel-first, one batch, raw 0..255 BGR: the graph holds its own mean and scale.
    const size_t plane = static_cast<size_t>(img.rows) * static_cast<size_t>(img.cols);
    std::vector<float> block(plane * 3);
    for (int r = 0; r < img.rows; ++r) {
        const cv::Vec3b* row = img.ptr<cv::Vec3b>(r);
        for (int c = 0; c < img.cols; ++c) {
            // Example: in a 2 × 2 image the pixel at row 1, column 0 has at = 2, so its three
            // channels go to 2, 6 and 10.
            const size_t at =
                static_cast<size_t>(r) * static_cast<size_t>(img.cols) + static_cast<size_t>(c);
            for (int ch = 0; ch < 3; ++ch) block[plane * static_cast<size_t>(ch) + at] = row[c][ch];
        }
    }
    const std::span<const float> input(block);
    const std::vector<std::span<const float>>& out = net_->run(std::span(&input, 1));

    // Copies: the network's views die at its next run.
    InferenceResults results;
    // The count is checked first, so the stored indices cannot read past the end of out.
    if (out.size() != net_->outputs().size()) {
        throw RuntimeError("The 3-D pose network gave a wrong number of outputs");
    }
    results.features = copy_maps(out[features_index_], net_->outputs()[features_index_]);
    results.heatmaps = copy_maps(out[heatmaps_index_], net_->outputs()[heatmaps_index_]);
    results.pafs = copy_maps(out[pafs_index_], net_->outputs()[pafs_index_]);
    return results;
}

}  // namespace vantor::pose3d
