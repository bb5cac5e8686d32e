/*
 * Tests the 3-D pose network runner (InferenceEngineOpenVINO), Pose3d and only_nose against
 * synthetic networks handed out by an injected loader, so no real model runs. The runner checks
 * input and output names at construction and shapes at every load, prints the output names once,
 * feeds images as raw BGR planes channel-first, and reloads only when the image size changes.
 * Pose3d takes its focal length from its first usable frame, cuts each frame to the network's
 * height and returns the first record's nose in 3-D, or an empty vector with a logged line. The
 * Nose3d fixture draws stick figures into the maps that a CountingLoader's fill writes out, so the
 * expected nose follows from the figure.
 */
#include "eye_module/pose3d/pose3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "eye_module/pose3d/pose_fakes.hpp"

namespace vantor::pose3d::pose3d_test {
namespace {

using inference::TensorInfo;
using pose3d::testing::NetworkFiles;
using pose3d::testing::pose_network;
using pose3d::testing::SyntheticNetwork;

// A loader that counts loads, remembers the options and serves a pose-shaped synthetic network
// for the requested input size (the file's own 256 x 448 when none is asked for).
struct CountingLoader {
    // Counts every call of the loader, the one at construction included, so a runner that never
    // reloads leaves it at 1.
    int loads = 0;
    // One entry per load in call order: entry 0 is the construction load (no input shape asked),
    // entry 1 the first reload.
    std::vector<inference::NetworkOptions> options;
    // The network most recently made; it is owned by whoever holds the returned unique_ptr, not by
    // this struct.
    SyntheticNetwork* last = nullptr;
    // Handed to every network made, so setting it before the runner is built shapes the outputs of
    // all its runs.
    SyntheticNetwork::Fill fill;

    // The lambda captures this, so the CountingLoader must outlive any runner that holds the
    // loader.
    NetworkLoader loader() {
        return [this](const std::filesystem::path&, const inference::NetworkOptions& o) {
            ++loads;
            options.push_back(o);
            // Shapes are NCHW, so index 2 is the height and 3 the width: {1, 3, 256, 336} asks for
            // a 256 x 336 network.
            int height = 256, width = 448;
            if (auto it = o.input_shapes.find("data"); it != o.input_shapes.end()) {
                height = it->second[2];
                width = it->second[3];
            }
            auto net = pose_network(height, width, fill);
            last = net.get();
            return std::unique_ptr<inference::Network>(std::move(net));
        };
    }
};

// The tensors are copied into the lambda, so each load returns a fresh network with exactly these
// names and shapes; used where only the checks matter.
NetworkLoader serving(std::vector<TensorInfo> inputs, std::vector<TensorInfo> outputs) {
    return [=](const std::filesystem::path&, const inference::NetworkOptions&) {
        return std::unique_ptr<inference::Network>(
            std::make_unique<SyntheticNetwork>(inputs, outputs));
    };
}

// The file's own input is 256 x 448; at stride 8 the maps are 256 / 8 = 32 rows by 448 / 8 = 56
// columns.
const std::vector<TensorInfo> kInputs{{"data", {1, 3, 256, 448}}};
const std::vector<TensorInfo> kOutputs{
    {"features", {1, 57, 32, 56}}, {"heatmaps", {1, 19, 32, 56}}, {"pafs", {1, 38, 32, 56}}};

// Only the loader and the output stream are set; everything else keeps its default.
InferenceEngineOptions with(NetworkLoader loader, std::ostream* out) {
    InferenceEngineOptions o;
    o.loader = std::move(loader);
    o.out = out;
    return o;
}

// An extra input is refused, while an extra output is accepted and listed; the maps still come
// only from the three named outputs.
TEST(PoseNetworkRunner, ChecksTheInputAndOutputNames) {
    NetworkFiles files;
    std::ostringstream out;
    auto extra_input = kInputs;
    extra_input.push_back({"extra", {1, 3}});
    try {
        InferenceEngineOpenVINO(files.xml(), "CPU", with(serving(extra_input, kOutputs), &out));
        FAIL() << "two inputs accepted";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "Demo supports only topologies with the following input key: data");
    }
    auto no_pafs = kOutputs;
    no_pafs.pop_back();
    try {
        InferenceEngineOpenVINO(files.xml(), "CPU", with(serving(kInputs, no_pafs), &out));
        FAIL() << "a network without pafs accepted";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(),
                     "Demo supports only topologies with the following output keys: features, "
                     "heatmaps, pafs");
    }
    auto fourth = kOutputs;
    fourth.insert(fourth.begin(), {"extra", {1, 5}});
    // Emptied so that only the line from this construction is compared.
    out.str("");
    InferenceEngineOpenVINO runner(files.xml(), "CPU", with(serving(kInputs, fourth), &out));
    EXPECT_EQ(out.str(), "3-D pose network outputs: extra, features, heatmaps, pafs\n");
    const InferenceResults maps = runner.infer(cv::Mat(256, 448, CV_8UC3, cv::Scalar(1, 2, 3)));
    EXPECT_EQ(maps.features.size(), 57u);
    EXPECT_EQ(maps.heatmaps.size(), 19u);
    EXPECT_EQ(maps.pafs.size(), 38u);
    EXPECT_EQ(maps.pafs[0].size(), cv::Size(56, 32));
}

// The 480 x 640 image differs from the loaded 256 x 448 and forces a reload, yet the capture holds
// a single line, and a null stream sends that line to standard output.
TEST(PoseNetworkRunner, WritesExactlyOneLineToStandardOutput) {
    NetworkFiles files;
    CountingLoader counting;
    ::testing::internal::CaptureStdout();
    InferenceEngineOpenVINO runner(files.xml(), "CPU", with(counting.loader(), nullptr));
    runner.infer(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)));  // a reload writes nothing
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "3-D pose network outputs: features, heatmaps, pafs\n");
}

// Each case fails at construction, the first load: the input must be rank 4 with 3 channels, the
// outputs rank 4 with batch 1, 19 heatmaps, 38 pafs and one common grid, and the message must name
// the tensor at fault.
TEST(PoseNetworkRunner, ShapesAreCheckedAtEveryLoad) {
    struct Case {
        const char* name;
        std::vector<TensorInfo> inputs, outputs;
        const char* named;
    };
    auto out_with = [](size_t i, std::vector<int> shape) {
        auto o = kOutputs;
        o[i].shape = std::move(shape);
        return o;
    };
    const std::vector<Case> cases = {
        {"4 input channels", {{"data", {1, 4, 256, 448}}}, kOutputs, "input data"},
        {"input of rank 3", {{"data", {3, 256, 448}}}, kOutputs, "input data"},
        {"56 features", kInputs, out_with(0, {1, 56, 32, 56}), "output features"},
        {"18 heatmaps", kInputs, out_with(1, {1, 18, 32, 56}), "output heatmaps"},
        {"39 pafs", kInputs, out_with(2, {1, 39, 32, 56}), "output pafs"},
        {"batch 2", kInputs, out_with(1, {2, 19, 32, 56}), "output heatmaps"},
        {"rank 3", kInputs, out_with(2, {38, 32, 56}), "output pafs"},
        {"another grid", kInputs, out_with(2, {1, 38, 32, 55}), "output pafs"},
    };
    NetworkFiles files;
    std::ostringstream out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            InferenceEngineOpenVINO(files.xml(), "CPU", with(serving(c.inputs, c.outputs), &out));
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // More feature channels than the 57 read are fine.
    EXPECT_NO_THROW(InferenceEngineOpenVINO(
        files.xml(), "CPU", with(serving(kInputs, out_with(0, {1, 60, 32, 56})), &out)));
}

TEST(PoseNetworkRunner, ReloadsOnlyWhenTheImageSizeChanges) {
    NetworkFiles files;
    CountingLoader counting;
    std::ostringstream out;
    InferenceEngineOptions options = with(counting.loader(), &out);
    options.threads = 3;
    InferenceEngineOpenVINO runner(files.xml(), "CPU", options);
    // The construction load asks for no input shape, so the network keeps the file's own 256 x
    // 448.
    EXPECT_EQ(counting.loads, 1);
    EXPECT_TRUE(counting.options[0].input_shapes.empty());
    EXPECT_EQ(counting.options[0].threads, 3);

    const cv::Mat wide(256, 448, CV_8UC3, cv::Scalar::all(0));
    const cv::Mat narrow(256, 336, CV_8UC3, cv::Scalar::all(0));
    runner.infer(wide);
    runner.infer(wide);
    // A second image of the loaded size does not reload.
    EXPECT_EQ(counting.loads, 1);
    runner.infer(narrow);
    EXPECT_EQ(counting.loads, 2);
    EXPECT_EQ(counting.options[1].input_shapes.at("data"), (std::vector<int>{1, 3, 256, 336}));
    // The thread count reaches every load, not just the first.
    EXPECT_EQ(counting.options[1].threads, 3);
    runner.infer(narrow);
    EXPECT_EQ(counting.loads, 2);
    // Wide, narrow, wide, narrow after a narrow run changes size four times: loads 3 to 6, ending
    // on narrow.
    for (int i = 0; i < 4; ++i) runner.infer(i % 2 ? narrow : wide);
    EXPECT_EQ(counting.loads, 6);
    EXPECT_EQ(runner.input_shape(), (std::vector<int>{1, 3, 256, 336}));
}

TEST(PoseNetworkRunner, FeedsRawBgrChannelFirstAndReturnsOwnedCopies) {
    NetworkFiles files;
    CountingLoader counting;
    // Every output of run n holds n + 1, so the first inference reads 1 and the second 2.
    counting.fill = [](int run, std::vector<std::vector<float>>& outputs) {
        for (auto& o : outputs) std::fill(o.begin(), o.end(), static_cast<float>(run + 1));
    };
    std::ostringstream out;
    InferenceEngineOpenVINO runner(files.xml(), "CPU", with(counting.loader(), &out));
    cv::Mat img(256, 448, CV_8UC3);
    for (int r = 0; r < img.rows; ++r) {
        for (int c = 0; c < img.cols; ++c) {
            // Blue holds the column mod 256, green the row and red 255, so every value in the
            // input block shows its plane and position.
            img.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>(c % 256), static_cast<uchar>(r),
                                                static_cast<uchar>(255));
        }
    }
    const InferenceResults first = runner.infer(img);
    const std::vector<float>& block = counting.last->seen_inputs.at(0);
    ASSERT_EQ(block.size(), 3u * 256 * 448);
    const size_t plane = 256 * 448;
    for (int r : {0, 17, 255}) {
        for (int c : {0, 300, 447}) {
            const size_t at = static_cast<size_t>(r) * 448 + static_cast<size_t>(c);
            // Plane 0 is blue with the byte value as it stands, so no scaling, mean subtraction or
            // channel swap happens on the way in.
            EXPECT_EQ(block[at], static_cast<float>(c % 256));    // blue
            EXPECT_EQ(block[plane + at], static_cast<float>(r));  // green
            EXPECT_EQ(block[2 * plane + at], 255.0f);             // red
        }
    }
    const InferenceResults second = runner.infer(img);
    // The first result still reads 1 after the second run wrote 2, so results do not share the
    // network's output buffers.
    EXPECT_EQ(first.heatmaps[3].at<float>(5, 5), 1.0f);
    EXPECT_EQ(second.heatmaps[3].at<float>(5, 5), 2.0f);
    // A one-channel image and an empty image throw ValueError instead of being fed in.
    EXPECT_THROW(runner.infer(cv::Mat(256, 448, CV_8UC1, cv::Scalar::all(0))), ValueError);
    EXPECT_THROW(runner.infer(cv::Mat()), ValueError);
}

TEST(PoseNetworkRunner, RefusesOtherDevicesAndMissingFiles) {
    NetworkFiles files;
    CountingLoader counting;
    std::ostringstream out;
    try {
        // The device is checked before the files and the loader.
        InferenceEngineOpenVINO(files.xml(), "GPU", with(counting.loader(), &out));
        FAIL() << "GPU accepted";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("GPU"), std::string::npos);
    }
    // The bin goes first while the xml remains, so the error must name the bin; then the xml goes
    // as well.
    for (const std::filesystem::path& gone : {files.bin(), files.xml()}) {
        std::filesystem::remove(gone);
        try {
            InferenceEngineOpenVINO(files.xml(), "CPU", with(counting.loader(), &out));
            FAIL() << "missing " << gone << " accepted";
        } catch (const FileNotFoundError& e) {
            EXPECT_NE(std::string(e.what()).find(gone.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("README"), std::string::npos) << e.what();
        }
    }
    // None of the refused constructions reached the loader.
    EXPECT_EQ(counting.loads, 0);
}

// nose3d on a figure drawn for the 336 x 256 cut of a 640 x 480 frame (grid 42 x 32).
class Nose3d : public ::testing::Test {
  protected:
    // The fill ignores the run number and derives the grid width from the features buffer, which
    // holds 57 * 32 * cols floats: 57 * 32 * 42 gives 42. The scene draws into empty maps, which
    // are flattened into outputs 0, 1 and 2 as features, heatmaps and pafs.
    Pose3d make(std::function<void(InferenceResults&)> scene) {
        counting.fill = [scene](int, std::vector<std::vector<float>>& outputs) {
            const int cols = static_cast<int>(outputs[0].size() / (57 * 32));
            InferenceResults maps = pose3d::testing::empty_results(32, cols);
            scene(maps);
            pose3d::testing::flatten(maps.features, outputs[0]);
            pose3d::testing::flatten(maps.heatmaps, outputs[1]);
            pose3d::testing::flatten(maps.pafs, outputs[2]);
        };
        PoseArgs args;
        args.model = files.xml();
        args.engine = with(counting.loader(), &out);
        return Pose3d(args);
    }
    // Returns what was written since the last call and clears the stream, so each check sees only
    // its own lines.
    std::string lines() {
        std::string s = out.str();
        out.str("");
        return s;
    }

    NetworkFiles files;
    CountingLoader counting;
    std::ostringstream out;
    const cv::Mat frame{480, 640, CV_8UC3, cv::Scalar::all(90)};
    // Base height over frame height: 640 x 480 scales to about 341 x 256, and the cut to 336 gives
    // 42 columns at stride 8.
    const double input_scale = 256.0 / 480.0;
};

TEST_F(Nose3d, ReturnsTheFirstPersonsNoseReordered) {
    pose3d::testing::StickFigure figure = pose3d::testing::standing_figure(12, 3);
    Pose3d pose = make([&](InferenceResults& maps) { pose3d::testing::draw(maps, figure); });
    // Drops the construction lines so the later check sees only what nose3d writes.
    lines();
    const std::vector<float> nose = pose.nose3d(frame);
    ASSERT_EQ(nose.size(), 3u);
    const auto expected = pose3d::testing::expected_nose(figure, 32, 42, 512, input_scale, 8);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(nose[i], expected[i], 2e-3) << i;
    EXPECT_EQ(lines(), "");
    EXPECT_EQ(pose.fx(), 512.0f);
    // Construction loads the file's 256 x 448; the 640 x 480 frame then needs 256 x 336, hence the
    // second load.
    EXPECT_EQ(counting.loads, 2);  // the 640 x 480 frame needs the network for 256 x 336
    EXPECT_EQ(pose.net().input_shape(), (std::vector<int>{1, 3, 256, 336}));
}

TEST_F(Nose3d, TwoPersonsGiveTheNoseOfTheFirstRecord) {
    pose3d::testing::StickFigure left = pose3d::testing::standing_figure(10, 3);
    pose3d::testing::StickFigure right = pose3d::testing::standing_figure(30, 3);
    left.lambda = 1.5;
    // Weaker affinities put the right person second, so the returned nose must be the left one's,
    // scaled by its lambda of 1.5.
    right.paf_strength = 0.6f;  // weaker affinities: the left person's entry comes first
    Pose3d pose = make([&](InferenceResults& maps) {
        pose3d::testing::draw(maps, left);
        pose3d::testing::draw(maps, right);
    });
    const std::vector<float> nose = pose.nose3d(frame);
    ASSERT_EQ(nose.size(), 3u);
    const auto expected = pose3d::testing::expected_nose(left, 32, 42, 512, input_scale, 8);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(nose[i], expected[i], 2e-3) << i;
}

TEST_F(Nose3d, NobodyOrANonFinitePointGivesNoLandmark) {
    Pose3d nobody = make([](InferenceResults&) {});
    lines();
    EXPECT_TRUE(nobody.nose3d(frame).empty());
    EXPECT_TRUE(nobody.nose3d(frame).empty());
    // Every call with nobody found writes the info line again.
    EXPECT_EQ(lines(),
              "[info] pose 3d process finished, no human detected\n"
              "[info] pose 3d process finished, no human detected\n");

    // Through the grouping every kept person has two distinct 2-D keypoints at least, so a
    // non-finite point comes from non-finite features (a NaN or an overflow to infinity).
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 1e38f}) {
        SCOPED_TRACE(bad);
        pose3d::testing::StickFigure figure = pose3d::testing::standing_figure(12, 3);
        Pose3d pose = make([&](InferenceResults& maps) {
            pose3d::testing::draw(maps, figure);
            // Feature channel 3 * k is the x of panoptic k, so 18 is x of panoptic 6; 1e38
            // overflows to infinity once scaled.
            maps.features[3 * 6].setTo(bad);  // x of panoptic 6, a valid keypoint
        });
        lines();
        EXPECT_TRUE(pose.nose3d(frame).empty());
        // A non-finite point gives an empty result without writing anything.
        EXPECT_EQ(lines(), "");
    }
}

TEST_F(Nose3d, MissingUnusableAndForeignFrames) {
    Pose3d pose = make([](InferenceResults&) {});
    lines();
    const std::string warning = "[warning] no frame input in nose 3d\n";
    EXPECT_TRUE(pose.nose3d(std::nullopt).empty());
    EXPECT_EQ(lines(), warning);
    for (const cv::Mat& unusable :
         {cv::Mat(), cv::Mat(0, 640, CV_8UC3), cv::Mat(480, 10, CV_8UC3, cv::Scalar::all(0))}) {
        EXPECT_TRUE(pose.nose3d(unusable).empty());
        EXPECT_EQ(lines(), warning);
    }
    // Frames that are not 8-bit three-channel throw instead of warning.
    EXPECT_THROW(pose.nose3d(cv::Mat(480, 640, CV_8UC1, cv::Scalar::all(0))), ValueError);
    EXPECT_THROW(pose.nose3d(cv::Mat(480, 640, CV_32FC3, cv::Scalar::all(0))), ValueError);
    // None of these frames was usable, so the focal length is still unset and no reload happened.
    EXPECT_LT(pose.fx(), 0.0f);  // no usable frame yet
    EXPECT_EQ(counting.loads, 1);
}

TEST_F(Nose3d, TheFirstFrameSetsTheFocalLengthAndTheCutFollowsTheFrame) {
    Pose3d pose = make([](InferenceResults&) {});
    // 1280 x 720 scales to about 455 x 256, cut to 448, the size already loaded, so no reload; the
    // focal length becomes 1024.
    pose.nose3d(cv::Mat(720, 1280, CV_8UC3, cv::Scalar::all(0)));
    EXPECT_EQ(counting.loads, 1);  // 455 x 256 cut to 448: the file's own size
    EXPECT_EQ(pose.fx(), 1024.0f);
    pose.nose3d(frame);
    EXPECT_EQ(counting.loads, 2);
    EXPECT_EQ(pose.net().input_shape(), (std::vector<int>{1, 3, 256, 336}));
    // The focal length stays that of the first usable frame even after a 640-wide frame.
    EXPECT_EQ(pose.fx(), 1024.0f);

    Pose3d other = make([](InferenceResults&) {});
    other.nose3d(frame);
    // Started with the 640-wide frame, the focal length stays 512 after the 1280-wide one, and the
    // cut returns to 448.
    other.nose3d(cv::Mat(720, 1280, CV_8UC3, cv::Scalar::all(0)));
    EXPECT_EQ(other.fx(), 512.0f);
    EXPECT_EQ(other.net().input_shape(), (std::vector<int>{1, 3, 256, 448}));
}

TEST_F(Nose3d, WrongOutputShapesFailAtLoad) {
    PoseArgs args;
    args.model = files.xml();
    auto outputs = kOutputs;
    outputs[1].shape = {1, 18, 32, 56};
    args.engine = with(serving(kInputs, outputs), &out);
    // A wrong heatmap count fails while the Pose3d is being built, not at the first frame.
    EXPECT_THROW(Pose3d{args}, ValueError);
}

TEST(PoseArgsAndOnlyNose, FixedSettingsAndTheConstructionLines) {
    const PoseArgs args;
    EXPECT_EQ(args.model, data_path() / "ml_models" / "eye" / "public" /
                              "human-pose-estimation-3d-0001" / "human-pose-estimation-3d.xml");
    EXPECT_EQ(args.device, "CPU");
    EXPECT_EQ(args.height_size, 256);
    EXPECT_EQ(args.fx, -1.0f);
    // The engine default leaves the thread count to the library.
    EXPECT_EQ(args.engine.threads, inference::kAutomaticThreads);

    NetworkFiles files;
    CountingLoader counting;
    PoseArgs adjusted;
    adjusted.model = files.xml();
    adjusted.engine.loader = counting.loader();
    ::testing::internal::CaptureStdout();
    // only_nose prints the runner's output line, then one line for Pose3d and one for itself.
    const Pose3d pose = only_nose(adjusted);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "3-D pose network outputs: features, heatmaps, pafs\n"
              "pose3d initialized\n"
              "initialized onlyNose\n");
    EXPECT_EQ(pose.stride(), 8);
    EXPECT_EQ(pose.base_height(), 256);
}

TEST(PoseArgsAndOnlyNose, AMissingNetworkNamesTheFileAndTheReadme) {
    PoseArgs args;
    // A folder that does not exist, so neither network file can be found.
    args.model = std::filesystem::temp_directory_path() / "vantor-no-such-folder" / "net.xml";
    try {
        only_nose(args);
        FAIL() << "loaded a missing network";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find(args.model.string()), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("README"), std::string::npos);
    }
    // The data folder of the repository holds no network: the user makes it.
    if (!std::filesystem::exists(PoseArgs().model)) {
        EXPECT_THROW(only_nose(), FileNotFoundError);
    }
}

}  // namespace
}  // namespace vantor::pose3d::pose3d_test
