#pragma once
// Synthetic 3-D pose network outputs for tests: stick figures drawn into heatmaps, affinity
// fields and feature maps, and Network subclasses that serve such maps through the loader seam.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"
#include "eye_module/pose3d/modules/parse_poses.hpp"
#include "inference/network.hpp"
#include "support/fixture_files.hpp"

namespace vantor::pose3d::testing {

inline ChannelMaps zero_maps(int channels, int rows, int cols) {
    ChannelMaps maps;
    for (int c = 0; c < channels; ++c) maps.push_back(cv::Mat::zeros(rows, cols, CV_32F));
    return maps;
}

// Empty maps of the network's output layout on a rows x cols grid.
inline InferenceResults empty_results(int rows, int cols) {
    return {zero_maps(57, rows, cols), zero_maps(19, rows, cols), zero_maps(38, rows, cols)};
}

// A stick figure on the output grid: a grid cell per keypoint type (-1: type absent).
struct StickFigure {
    std::array<cv::Point, 18> cells{};
    std::array<bool, 18> present{};
    float paf_strength = 1.0f;  // length of the affinity vectors drawn for this figure
    float heat = 1.0f;          // peak value of its heatmap blobs
    // Features: within the columns [col_from, col_to), x and y of panoptic keypoint k hold
    // lambda * (its centred 2-D position), so the pose's scale comes out as lambda and the
    // translation of x and y as 0; z holds z_value.
    double lambda = 2.0;
    float z_value = 36.0f;
    int col_from = 0;
    int col_to = 0;
};

// A standing figure with its nose at (ox, oy); it spans 11 columns and 26 rows.
inline StickFigure standing_figure(int ox, int oy) {
    const int offsets[18][2] = {{0, 0},  {0, 3},  {-3, 3},  {-4, 7},  {-5, 11}, {3, 3},
                                {4, 7},  {5, 11}, {-2, 12}, {-2, 18}, {-2, 24}, {2, 12},
                                {2, 18}, {2, 24}, {-1, -1}, {1, -1},  {-3, 0},  {3, 0}};
    StickFigure f;
    for (int t = 0; t < 18; ++t) {
        f.cells[static_cast<size_t>(t)] = {ox + offsets[t][0], oy + offsets[t][1]};
        f.present[static_cast<size_t>(t)] = true;
    }
    f.col_from = ox - 8;
    f.col_to = ox + 9;
    return f;
}

// Where the grouping finds a keypoint drawn at a cell: the blob below peaks at 4 c + 2 of the
// 4-times upsampled map, that is c + 0.5 on the grid.
inline cv::Point2f found_position(cv::Point cell) { return {cell.x + 0.5f, cell.y + 0.5f}; }

// Draws the figure: a 2 x 2 blob per keypoint (peak value at its cell, half to the right and
// below, so the upsampled maximum is a single pixel), affinity vectors in a band around every
// keypoint pair, and features in its columns.
inline void draw(InferenceResults& maps, const StickFigure& f) {
    const int rows = maps.features[0].rows;
    const int cols = maps.features[0].cols;
    for (int t = 0; t < 18; ++t) {
        if (!f.present[static_cast<size_t>(t)]) continue;
        const cv::Point c = f.cells[static_cast<size_t>(t)];
        cv::Mat& h = maps.heatmaps[static_cast<size_t>(t)];
        h.at<float>(c.y, c.x) = f.heat;
        h.at<float>(c.y, c.x + 1) = f.heat * 0.5f;
        h.at<float>(c.y + 1, c.x) = f.heat * 0.5f;
        h.at<float>(c.y + 1, c.x + 1) = f.heat * 0.25f;
    }
    for (size_t p = 0; p < kBodyPartsKptIds.size(); ++p) {
        const size_t a = static_cast<size_t>(kBodyPartsKptIds[p][0]);
        const size_t b = static_cast<size_t>(kBodyPartsKptIds[p][1]);
        if (!f.present[a] || !f.present[b]) continue;
        // The segment as the upsampled samples see it on the grid: from c + 0.125 to c + 0.125.
        const cv::Point2d pa(f.cells[a].x + 0.125, f.cells[a].y + 0.125);
        const cv::Point2d pb(f.cells[b].x + 0.125, f.cells[b].y + 0.125);
        const cv::Point2d d = pb - pa;
        const double length = std::hypot(d.x, d.y);
        const cv::Point2d u = d / length;
        cv::Mat& fx = maps.pafs[static_cast<size_t>(kBodyPartsPafIds[p][0])];
        cv::Mat& fy = maps.pafs[static_cast<size_t>(kBodyPartsPafIds[p][1])];
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const cv::Point2d q(c, r);
                const double along = std::clamp((q - pa).dot(u), 0.0, length);
                const cv::Point2d nearest = pa + u * along;
                if (std::hypot(q.x - nearest.x, q.y - nearest.y) > 2.0) continue;
                fx.at<float>(r, c) = static_cast<float>(u.x * f.paf_strength);
                fy.at<float>(r, c) = static_cast<float>(u.y * f.paf_strength);
            }
        }
    }
    for (int t = 0; t < 18; ++t) {
        const size_t k = static_cast<size_t>(kMapIdToPanoptic[static_cast<size_t>(t)]);
        const cv::Point2f at = found_position(f.cells[static_cast<size_t>(t)]);
        const double x = f.lambda * (at.x - cols / 2.0);
        const double y = f.lambda * (at.y - rows / 2.0);
        for (int r = 0; r < rows; ++r) {
            for (int c = std::max(0, f.col_from); c < std::min(cols, f.col_to); ++c) {
                maps.features[3 * k].at<float>(r, c) = static_cast<float>(x / kAvgPersonHeight);
                maps.features[3 * k + 1].at<float>(r, c) = static_cast<float>(y / kAvgPersonHeight);
                maps.features[3 * k + 2].at<float>(r, c) = f.z_value / kAvgPersonHeight;
            }
        }
    }
}

// The 3-D nose point nose3d should give for a figure that parse_poses ranks first:
// (-(z + lambda * f), x, -y) with f = fx * input_scale / stride.
inline std::array<double, 3> expected_nose(const StickFigure& f, int rows, int cols, double fx,
                                           double input_scale, int stride) {
    const cv::Point2f at = found_position(f.cells[0]);
    const double focal = fx * input_scale / stride;
    return {-(f.z_value + f.lambda * focal), f.lambda * (at.x - cols / 2.0),
            -f.lambda * (at.y - rows / 2.0)};
}

// A network that serves fixed tensors: its inputs and outputs are what the test declares, and
// every run fills the outputs from a callback of the run count.
class SyntheticNetwork : public inference::Network {
  public:
    using Fill = std::function<void(int run, std::vector<std::vector<float>>& outputs)>;

    SyntheticNetwork(std::vector<inference::TensorInfo> inputs,
                     std::vector<inference::TensorInfo> outputs, Fill fill = {})
        : Network(std::move(inputs), std::move(outputs)), fill_(std::move(fill)) {
        for (const auto& out : this->outputs()) buffers_.emplace_back(out.element_count(), 0.0f);
    }

    std::vector<std::vector<float>> seen_inputs;  // every input of the last run, copied
    int runs = 0;

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override {
        seen_inputs.clear();
        for (auto in : inputs) seen_inputs.emplace_back(in.begin(), in.end());
        if (fill_) fill_(runs, buffers_);
        ++runs;
        for (const auto& buffer : buffers_) outputs.emplace_back(buffer);
    }

  private:
    Fill fill_;
    std::vector<std::vector<float>> buffers_;
};

// Flattens maps into one NCHW output buffer (batch 1).
inline void flatten(const ChannelMaps& maps, std::vector<float>& out) {
    size_t at = 0;
    for (const cv::Mat& m : maps) {
        for (int r = 0; r < m.rows; ++r) {
            for (int c = 0; c < m.cols; ++c) out[at++] = m.at<float>(r, c);
        }
    }
}

// The pose network's layout for an input of height x width: "data" in, the three maps out on
// the stride-8 grid.
inline std::unique_ptr<SyntheticNetwork> pose_network(int height, int width,
                                                      SyntheticNetwork::Fill fill = {}) {
    const int rows = height / 8;
    const int cols = width / 8;
    return std::make_unique<SyntheticNetwork>(
        std::vector<inference::TensorInfo>{{"data", {1, 3, height, width}}},
        std::vector<inference::TensorInfo>{{"features", {1, 57, rows, cols}},
                                           {"heatmaps", {1, 19, rows, cols}},
                                           {"pafs", {1, 38, rows, cols}}},
        std::move(fill));
}

// A folder with empty stand-ins of the network's .xml and .bin (the synthetic loaders do not
// read them), removed with the object.
class NetworkFiles {
  public:
    NetworkFiles() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("vantor-pose3d-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        std::ofstream(xml()) << "<net/>";
        std::ofstream(bin()) << "";
    }
    ~NetworkFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    NetworkFiles(const NetworkFiles&) = delete;
    NetworkFiles& operator=(const NetworkFiles&) = delete;

    std::filesystem::path dir() const { return dir_; }
    std::filesystem::path xml() const { return dir_ / "human-pose-estimation-3d.xml"; }
    std::filesystem::path bin() const { return dir_ / "human-pose-estimation-3d.bin"; }

  private:
    std::filesystem::path dir_;
};

// The model zoo's 3-D pose graph (its weights are not among the fixtures).
inline std::filesystem::path zoo_graph() { return vantor::testing::omz_pose_graph(); }

// Copies an IR graph to files.xml() and writes files.bin() with synthetic f32 weights covering
// every Const's [offset, offset + size): zeros, or small deterministic values. False when the
// graph addresses no weights.
inline bool copy_with_synthetic_weights(const std::filesystem::path& graph,
                                        const NetworkFiles& files, bool zeros) {
    std::ifstream in(graph);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    std::ofstream(files.xml()) << xml;
    // Every Const's data element reads offset="N" size="M".
    auto number_after = [&xml](const std::string& key, size_t from) -> std::optional<size_t> {
        const size_t at = xml.find(key, from);
        if (at == std::string::npos) return std::nullopt;
        return static_cast<size_t>(std::stoull(xml.substr(at + key.size(), 20)));
    };
    size_t end = 0;
    for (size_t at = xml.find(" offset=\""); at != std::string::npos;
         at = xml.find(" offset=\"", at + 1)) {
        const auto offset = number_after(" offset=\"", at);
        const auto size = number_after(" size=\"", at);
        if (offset && size) end = std::max(end, *offset + *size);
    }
    if (end == 0) return false;
    std::vector<float> weights((end + 3) / 4, 0.0f);
    if (!zeros) {
        for (size_t i = 0; i < weights.size(); ++i) {
            weights[i] = 0.02f * static_cast<float>(std::sin(static_cast<double>(i) * 0.731));
        }
    }
    std::ofstream(files.bin(), std::ios::binary)
        .write(reinterpret_cast<const char*>(weights.data()),
               static_cast<std::streamsize>(weights.size() * sizeof(float)));
    return true;
}

}  // namespace vantor::pose3d::testing
