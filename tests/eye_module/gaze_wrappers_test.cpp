// The request base and the four network wrappers on scripted networks: the queue's rules, the
// face scan, what each wrapper sends to its network and reads back, and the checks that refuse
// a network of the wrong kind when the pipeline is built.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <opencv2/core.hpp>
#include <random>
#include <sstream>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "eye_module/core/face_detector.hpp"
#include "eye_module/core/gaze_estimator.hpp"
#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/core/head_pos_estimator.hpp"
#include "eye_module/core/landmarks_detector.hpp"
#include "eye_module/gaze_args.hpp"
#include "eye_module/process_on_frame.hpp"
#include "eye_module/utils/helper.hpp"
#include "eye_module/utils/ie_module.hpp"
#include "gaze_fakes.hpp"

namespace vantor::eye::gaze_wrappers_test {
namespace {

using testing::NetworkLog;
using testing::ScratchFolder;
using testing::ScriptedNetwork;
using testing::ScriptedPipeline;
using testing::tensor;

// Builds a network with one input "x" and one output "y", also reachable as "why", each of shape
// {1, 2}, scripted to answer {7, 8}. The log is shared, so the test can still count runs and read
// the sent values after the network has been moved into a module.
std::unique_ptr<ScriptedNetwork> counter_network(std::shared_ptr<NetworkLog> log) {
    auto net = std::make_unique<ScriptedNetwork>(std::vector{tensor("x", {1, 2})},
                                                 std::vector{tensor("y", {1, 2}, {"why"})}, log);
    net->answer(0, {7.0f, 8.0f});
    return net;
}

InputMap two_values(float a, float b) {
    InputMap input;
    input.emplace("x", std::vector<float>{a, b});
    return input;
}

// Before deploy the module holds the model but no device model and zero request slots, so enqueue
// returns false without running anything. deploy(0) is refused. A plain deploy gives one slot and
// moves the model into the device model, which empties model(). A second deploy is refused.
TEST(IeModule, RefusesRequestsUntilDeployedAndWhenTheQueueIsFull) {
    auto log = std::make_shared<NetworkLog>();
    IeModule module(counter_network(log));
    EXPECT_NE(module.model(), nullptr);
    EXPECT_EQ(module.device_model(), nullptr);
    EXPECT_EQ(module.max_requests(), 0);
    EXPECT_FALSE(module.enqueue(two_values(1, 2)));
    EXPECT_TRUE(module.get_outputs().empty());
    EXPECT_EQ(log->runs, 0);

    EXPECT_THROW(module.deploy(0), ValueError);
    module.deploy();
    EXPECT_EQ(module.model(), nullptr);
    EXPECT_NE(module.device_model(), nullptr);
    EXPECT_EQ(module.max_requests(), 1);
    EXPECT_THROW(module.deploy(), RuntimeError);

    EXPECT_TRUE(module.enqueue(two_values(1, 2)));
    EXPECT_EQ(module.active_requests(), 1);
    EXPECT_FALSE(module.enqueue(two_values(3, 4)));  // full: refused, outputs cleared
    EXPECT_EQ(module.active_requests(), 1);
    EXPECT_TRUE(module.outputs().empty());
    // The run count is already 1 before any get_outputs call, so the network runs inside enqueue
    // itself. The refused second enqueue did not add a run.
    EXPECT_EQ(log->runs, 1);
    EXPECT_EQ(log->inputs[0][0], (std::vector<float>{1, 2}));

    const std::vector<OutputMap> first = module.get_outputs();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].at("why").values, (std::vector<float>{7, 8}));
    // Collecting the outputs frees the slot. A second get_outputs with nothing newly started hands
    // back the same list without running again.
    EXPECT_EQ(module.active_requests(), 0);
    const std::vector<OutputMap> second = module.get_outputs();  // nothing new: no run
    EXPECT_EQ(second, first);
    EXPECT_EQ(log->runs, 1);

    module.clear();
    // After clear there is nothing left to collect, yet the copy returned earlier still holds its
    // record.
    EXPECT_TRUE(module.get_outputs().empty());
    ASSERT_EQ(first.size(), 1u);  // a list handed out keeps its contents
    EXPECT_TRUE(module.enqueue(two_values(5, 6)));
    // The same output values are reachable under both names of the tensor, "y" and "why". The
    // enqueue after clear ran the network a second time.
    EXPECT_EQ(first[0].at("y").values, (std::vector<float>{7, 8}));
    EXPECT_EQ(log->runs, 2);
}

// With three slots, get_outputs returns only the requests started since the last collection.
// Worked example: two starts, then 2 records; one more start, then 1 record. The network ran 3
// times, once per accepted enqueue.
TEST(IeModule, CollectsEveryRequestOfALargerQueueInStartOrder) {
    auto log = std::make_shared<NetworkLog>();
    IeModule module(counter_network(log));
    module.deploy(3);
    EXPECT_TRUE(module.enqueue(two_values(1, 1)));
    EXPECT_TRUE(module.enqueue(two_values(2, 2)));
    EXPECT_EQ(module.get_outputs().size(), 2u);
    EXPECT_TRUE(module.enqueue(two_values(3, 3)));
    EXPECT_EQ(module.get_outputs().size(), 1u);
    EXPECT_EQ(log->runs, 3);
}

// Each bad input is refused before a slot is taken, so active_requests stays 0. An unknown name
// gives KeyError. An empty map or a short vector gives ValueError. A null network is refused in
// the constructor.
TEST(IeModule, RefusesInputsThatDoNotFitTheNetwork) {
    IeModule module(counter_network(std::make_shared<NetworkLog>()));
    module.deploy();
    InputMap unknown;
    unknown.emplace("z", std::vector<float>{1, 2});
    EXPECT_THROW(module.enqueue(unknown), KeyError);
    EXPECT_THROW(module.enqueue(InputMap{}), ValueError);
    InputMap short_input;
    short_input.emplace("x", std::vector<float>{1.0f});
    EXPECT_THROW(module.enqueue(short_input), ValueError);
    EXPECT_EQ(module.active_requests(), 0);
    EXPECT_THROW(IeModule(nullptr), ValueError);
}

// Detection rows (confidence, corners) in the face network's output.
std::vector<float> detection_rows(const std::vector<std::array<float, 5>>& rows) {
    // Each five-value row (confidence, x0, y0, x1, y1) becomes the seven-value layout the face
    // network answers with. The first two slots are fixed at 0 and 1.
    std::vector<float> values;
    for (const auto& r : rows) {
        values.insert(values.end(), {0.0f, 1.0f, r[0], r[1], r[2], r[3], r[4]});
    }
    return values;
}

// One scan case: a name for the failure trace, the confidences of the four rows, and how many
// faces should come back.
struct ScanCase {
    const char* name;
    std::vector<float> confidences;
    size_t faces;
};

// Threshold 0.4. The scan keeps rows until the first one below the threshold and ignores
// everything after it, so 0.9, 0.6, 0.3, 0.8 gives 2 faces. Exactly 0.4 is kept. A NaN confidence
// ends the scan just like a low one.
TEST(FaceDetector, ScanEndsAtTheFirstRowBelowTheThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ScanCase cases[] = {
        {"0.9 0.6 0.3 0.8", {0.9f, 0.6f, 0.3f, 0.8f}, 2},
        {"exactly 0.4", {0.4f, 0.1f, 0.1f, 0.1f}, 1},
        {"0.39", {0.39f, 0.9f, 0.9f, 0.9f}, 0},
        {"all above", {0.9f, 0.8f, 0.7f, 0.5f}, 4},
        {"non-finite confidence", {0.9f, nan, 0.9f, 0.9f}, 1},
    };
    // A uniform 640 x 480 frame in planar form. Every row uses the same box, so every face that is
    // kept has the same geometry.
    const cv::Mat planar = to_planar(cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3)));
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh network and detector, so no scripted answer or queued request
        // carries over from the previous case.
        auto net = testing::scripted_face_network(4);
        std::vector<std::array<float, 5>> rows;
        for (float confidence : c.confidences) {
            rows.push_back({confidence, 0.25f, 0.25f, 0.75f, 0.75f});
        }
        net->answer(0, detection_rows(rows));
        FaceDetector detector(std::move(net), 0.4, 1.15);
        detector.deploy();
        detector.clear();
        detector.start_async(planar);
        const std::vector<FaceResult> faces = detector.get_roi_proposals(planar);
        ASSERT_EQ(faces.size(), c.faces);
        for (const FaceResult& face : faces) {
            // Worked numbers: the corners 0.25 to 0.75 on a 640 x 480 frame give a 320 x 240 box
            // centred at (320, 240). Scaling by 1.15 gives 368 x 276, so the left edge is 320 -
            // 184 = 136 and the top is 240 - 138 = 102.
            EXPECT_FLOAT_EQ(face.position[0], 136.0f);
            EXPECT_FLOAT_EQ(face.position[1], 102.0f);
            EXPECT_FLOAT_EQ(face.size[0], 368.0f);
            EXPECT_FLOAT_EQ(face.size[1], 276.0f);
        }
    }
}

// The detector built with only a network defaults to threshold 0.5 and scale 1.15, and reads the
// blob names and the 1 x 3 x 300 x 300 input shape from that network. The second row has an
// infinite y0, so the scan stops after the first row.
TEST(FaceDetector, SendsTheFrameAtTheNetworksSizeAndEndsAtANonFiniteCorner) {
    auto net = testing::scripted_face_network(3);
    const auto log = net->log();
    const float inf = std::numeric_limits<float>::infinity();
    net->answer(0, detection_rows({{0.9f, 0.0f, 0.1f, 0.5f, 0.9f},
                                   {0.9f, 0.1f, inf, 0.5f, 0.9f},
                                   {0.9f, 0.1f, 0.1f, 0.5f, 0.9f}}));
    FaceDetector detector(std::move(net));
    EXPECT_DOUBLE_EQ(detector.confidence_threshold(), 0.5);
    EXPECT_DOUBLE_EQ(detector.roi_scale_factor(), 1.15);
    EXPECT_EQ(detector.input_blob(), "data");
    EXPECT_EQ(detector.output_blob(), "detection_out");
    EXPECT_EQ(detector.input_shape(), (std::vector<int>{1, 3, 300, 300}));
    detector.deploy();

    cv::Mat image(480, 640, CV_8UC3);
    cv::randu(image, 0, 256);
    const cv::Mat planar = to_planar(image);
    // Collecting before any start_async throws; it does not return an empty list.
    EXPECT_THROW(detector.get_roi_proposals(planar), RuntimeError);  // nothing started
    detector.clear();
    detector.start_async(planar);
    const std::vector<FaceResult> faces = detector.get_roi_proposals(planar);
    ASSERT_EQ(faces.size(), 1u);
    // Clipped: the box grown past the left edge keeps its width.
    EXPECT_FLOAT_EQ(faces[0].position[0], 0.0f);
    // Worked numbers: the first box spans x 0 to 320, centre 160. Scaled, it is 368 wide, so its
    // left edge would be 160 - 184 = -24. That edge is clipped to 0 and the width stays 368.
    EXPECT_FLOAT_EQ(faces[0].size[0], 320.0f * 1.15f);

    // 8-bit samples, planar, resized, never normalised, as floats.
    ASSERT_EQ(log->runs, 1);
    // The sent values are the planar frame resized to 300 x 300, turned to floats without scaling.
    // A maximum above 200 across 270000 random samples shows the 0 to 255 range is kept.
    const cv::Mat expected = resize_input(planar, {1, 3, 300, 300});
    EXPECT_EQ(log->inputs[0][0], to_floats(expected));
    EXPECT_GT(*std::max_element(log->inputs[0][0].begin(), log->inputs[0][0].end()), 200.0f);
}

// The three scripted answers go to the network's three outputs in order, and angles() lists them
// in that order. Collecting before any start throws.
TEST(HeadPosEstimator, RunsTheFirstRegionOnlyWithOneSlot) {
    auto net = testing::scripted_head_network();
    const auto log = net->log();
    net->answer(0, {12.5f});
    net->answer(1, {-3.0f});
    net->answer(2, {0.5f});
    HeadPosEstimator estimator(std::move(net));
    estimator.deploy();
    EXPECT_THROW(estimator.get_head_position(), RuntimeError);

    cv::Mat image(100, 120, CV_8UC3);
    cv::randu(image, 0, 256);
    const cv::Mat planar = to_planar(image);
    FaceResult first(std::vector<float>{0, 1, 0.9f, 10, 20, 30, 40});
    FaceResult second(std::vector<float>{0, 1, 0.9f, 50, 50, 20, 20});
    estimator.clear();
    // The estimator has one slot and is given two regions, so only the first region runs: one run,
    // with the first region's crop resized to 60 x 60.
    estimator.start_async(planar, {first, second});
    const HeadResult head = estimator.get_head_position();
    EXPECT_EQ(head.angles(), (std::vector<float>{12.5f, -3.0f, 0.5f}));
    ASSERT_EQ(log->runs, 1);
    EXPECT_EQ(log->inputs[0][0], to_floats(resize_input(cut_roi(planar, first), {1, 3, 60, 60})));
}

// The 70 output values pair up into 35 points. Point 34 is (68, 69). left_lip_corner reads values
// 6 and 7, which is point 3.
TEST(LandmarksDetector, GivesOneRecordPerRequestWithThePointsInPairs) {
    auto net = testing::scripted_landmark_network(70);
    std::vector<float> values(70);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    net->answer(0, values);
    LandmarksDetector detector(std::move(net));
    EXPECT_EQ(detector.output_blob(), "align_fc3");
    detector.deploy();
    detector.clear();
    // With nothing started, get_landmarks returns an empty list rather than throwing, unlike the
    // face and head wrappers.
    EXPECT_TRUE(detector.get_landmarks().empty());
    const cv::Mat planar = to_planar(cv::Mat(100, 100, CV_8UC3, cv::Scalar(9, 9, 9)));
    FaceResult face(std::vector<float>{0, 1, 0.9f, 10, 10, 50, 50});
    // The same face is given twice but there is one slot, so one record comes back.
    detector.start_async(planar, {face, face});
    const std::vector<LandMarkResult> records = detector.get_landmarks();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].points.size(), 35u);
    EXPECT_EQ(records[0].points[34], cv::Vec2f(68, 69));
    EXPECT_EQ(records[0].left_lip_corner, cv::Vec2f(6, 7));

    // A crop with nothing in it fails before any request starts.
    FaceResult outside(std::vector<float>{0, 1, 0.9f, 200, 10, 50, 50});
    detector.clear();
    // The second region lies beyond the 100-pixel-wide image, so start_async throws before any
    // request starts, even though the first region is fine. Nothing is left to collect afterwards.
    EXPECT_THROW(detector.start_async(planar, {face, outside}), ValueError);
    EXPECT_TRUE(detector.get_landmarks().empty());
}

// The right and left eyes are placed by input name, not by argument position. Eyes of 23 x 31 and
// 90 x 90 are both resized to 60 x 60, and the angles pass through unchanged.
TEST(GazeEstimator, MapsEachEyeToItsInputByName) {
    auto net = testing::scripted_gaze_network();
    const auto log = net->log();
    net->answer(0, {0.1f, 0.2f, -0.9f});
    GazeEstimator estimator(std::move(net));
    estimator.deploy();

    const cv::Mat right(23, 31, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat left(90, 90, CV_8UC3, cv::Scalar(200, 210, 220));
    const std::vector<float> angles{4.0f, -5.0f, 6.0f};  // three rows of one value, flattened
    estimator.clear();
    estimator.start_async(angles, right, left);
    const std::vector<OutputMap> outputs = estimator.get_gaze_vector();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].at("gaze_vector").values, (std::vector<float>{0.1f, 0.2f, -0.9f}));

    ASSERT_EQ(log->runs, 1);
    const auto& sent = log->inputs[0];  // in the network's order: left, right, angles
    ASSERT_EQ(sent[0].size(), 3u * 60 * 60);
    ASSERT_EQ(sent[1].size(), 3u * 60 * 60);
    // The left eye's first plane holds its first channel value, 200. Its last sample, at 3 * 3600
    // - 1, holds the third channel value, 220. For the right eye, index 3600 is the start of the
    // second plane, which holds 20.
    EXPECT_EQ(sent[0][0], 200.0f);
    EXPECT_EQ(sent[0][3 * 3600 - 1], 220.0f);  // last plane red
    EXPECT_EQ(sent[1][0], 10.0f);
    EXPECT_EQ(sent[1][3600], 20.0f);
    EXPECT_EQ(sent[2], angles);

    // Two angles instead of three, or an empty eye image, are refused before the network runs, so
    // the run count stays at 1.
    EXPECT_THROW(estimator.start_async(std::vector<float>{1, 2}, right, left), ValueError);
    EXPECT_THROW(estimator.start_async(angles, cv::Mat(), left), ValueError);
    EXPECT_EQ(log->runs, 1);
}

// prepare_eye gives the same values as a cv::INTER_AREA resize to 60 x 60 followed by to_planar.
// The result is a three-dimensional Mat whose first dimension is the 3 planes.
TEST(GazeEstimator, ResizesEyeImagesWithAreaInterpolation) {
    cv::Mat eye(90, 90, CV_8UC3);
    cv::randu(eye, 0, 256);
    cv::Mat expected;
    cv::resize(eye, expected, cv::Size(60, 60), 0, 0, cv::INTER_AREA);
    const cv::Mat prepared = GazeEstimator::prepare_eye(eye);
    ASSERT_EQ(prepared.dims, 3);
    EXPECT_EQ(prepared.size[0], 3);
    EXPECT_EQ(to_floats(prepared), to_floats(to_planar(expected)));
}

TEST(GazeEstimator, SendsTheValuesOfThePreparedEyeForEveryKindOfEyeImage) {
    // The eyes go straight from the resized image into the request's values; they must be
    // the values of the prepared planar eye, for any size and for a view into a larger image.
    cv::Mat frame(120, 160, CV_8UC3);
    cv::randu(frame, 0, 256);
    // The cases cover a view with row padding into a larger frame, an eye already at 60 x 60, an
    // eye larger than 60, and a 1 x 2 sliver. For each one, eye_input_values must match the
    // prepared planar eye value for value. A one-channel image is refused.
    const cv::Mat eyes[] = {frame(cv::Rect(7, 9, 41, 37)), frame(cv::Rect(0, 0, 60, 60)),
                            frame(cv::Rect(30, 20, 97, 83)), frame(cv::Rect(3, 3, 1, 2))};
    for (const cv::Mat& eye : eyes) {
        SCOPED_TRACE(std::to_string(eye.cols) + " x " + std::to_string(eye.rows));
        EXPECT_EQ(eye_input_values(eye, GazeEstimator::kEyeSide),
                  to_floats(GazeEstimator::prepare_eye(eye)));
    }
    EXPECT_THROW(eye_input_values(cv::Mat(10, 10, CV_8UC1), 60), ValueError);
}

// A construction case: build makes one wrapper on a network of the wrong kind, and tensor is the
// name the error message must contain.
struct ConstructionCase {
    const char* name;
    std::function<void()> build;
    const char* tensor;  // named in the message
};

// Each wrapper checks its network in the constructor. Face: 7-value rows, rank 4, a 3-plane input.
// Landmarks: an even count, with 8 refused. Head: all three angle outputs, one value each. Gaze:
// both 60 x 60 eyes, 3 angles, a 3-value "gaze_vector".
TEST(Wrappers, RefuseNetworksOfTheWrongKindNamingFileAndTensor) {
    using testing::scripted_face_network;
    // These networks carry no log. They only have to be built and refused.
    auto net = [](std::vector<inference::TensorInfo> in, std::vector<inference::TensorInfo> out) {
        return std::make_unique<ScriptedNetwork>(std::move(in), std::move(out));
    };
    const ConstructionCase cases[] = {
        {"face rows of five",
         [&] {
             FaceDetector(net({tensor("data", {1, 3, 300, 300})}, {tensor("det", {1, 1, 200, 5})}),
                          0.4, 1.15, "face.xml");
         },
         "det"},
        {"face output of rank 3",
         [&] {
             FaceDetector(net({tensor("data", {1, 3, 300, 300})}, {tensor("det", {1, 200, 7})}),
                          0.4, 1.15, "face.xml");
         },
         "det"},
        {"face input of one plane",
         [&] {
             FaceDetector(net({tensor("gray", {1, 1, 300, 300})}, {tensor("det", {1, 1, 200, 7})}),
                          0.4, 1.15, "face.xml");
         },
         "gray"},
        {"landmarks odd",
         [&] {
             LandmarksDetector(net({tensor("data", {1, 3, 60, 60})}, {tensor("pts", {1, 69})}),
                               "lm.xml");
         },
         "pts"},
        {"landmarks too few",
         [&] {
             LandmarksDetector(net({tensor("data", {1, 3, 60, 60})}, {tensor("pts", {1, 8})}),
                               "lm.xml");
         },
         "pts"},
        {"head pose without roll",
         [&] {
             HeadPosEstimator(
                 net({tensor("data", {1, 3, 60, 60})}, {tensor("fc_y", {1, 1}, {"angle_y_fc"}),
                                                        tensor("fc_p", {1, 1}, {"angle_p_fc"})}),
                 "hp.xml");
         },
         "angle_r_fc"},
        {"head pose of two values",
         [&] {
             HeadPosEstimator(
                 net({tensor("data", {1, 3, 60, 60})}, {tensor("fc_y", {1, 2}, {"angle_y_fc"}),
                                                        tensor("fc_p", {1, 1}, {"angle_p_fc"}),
                                                        tensor("fc_r", {1, 1}, {"angle_r_fc"})}),
                 "hp.xml");
         },
         "fc_y"},
        {"gaze without the right eye",
         [&] {
             GazeEstimator(
                 net({tensor("left_eye_image", {1, 3, 60, 60}), tensor("head_pose_angles", {1, 3})},
                     {tensor("gaze_vector", {1, 3})}),
                 "gz.xml");
         },
         "right_eye_image"},
        {"gaze eye of 64",
         [&] {
             GazeEstimator(net({tensor("left_eye_image", {1, 3, 60, 60}),
                                tensor("right_eye_image", {1, 3, 64, 64}),
                                tensor("head_pose_angles", {1, 3})},
                               {tensor("gaze_vector", {1, 3})}),
                           "gz.xml");
         },
         "right_eye_image"},
        {"gaze with two angles",
         [&] {
             GazeEstimator(net({tensor("left_eye_image", {1, 3, 60, 60}),
                                tensor("right_eye_image", {1, 3, 60, 60}),
                                tensor("head_pose_angles", {1, 2})},
                               {tensor("gaze_vector", {1, 3})}),
                           "gz.xml");
         },
         "head_pose_angles"},
        {"gaze of two values",
         [&] {
             GazeEstimator(net({tensor("left_eye_image", {1, 3, 60, 60}),
                                tensor("right_eye_image", {1, 3, 60, 60}),
                                tensor("head_pose_angles", {1, 3})},
                               {tensor("gaze_vector", {1, 2})}),
                           "gz.xml");
         },
         "gaze_vector"},
        {"gaze without its output",
         [&] {
             GazeEstimator(net({tensor("left_eye_image", {1, 3, 60, 60}),
                                tensor("right_eye_image", {1, 3, 60, 60}),
                                tensor("head_pose_angles", {1, 3})},
                               {tensor("gaze", {1, 3})}),
                           "gz.xml");
         },
         "gaze_vector"},
    };
    // Only a ValueError is caught. A wrapper that is built gets a test failure, and any other
    // exception escapes the case and fails the test.
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.build();
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(".xml"), std::string::npos) << message;
            EXPECT_NE(message.find(c.tensor), std::string::npos) << message;
        }
    }
}

// A one-layer IR network: "data" [1, 2] -> ReLU "out".
void write_tiny_ir(const std::filesystem::path& xml, const std::filesystem::path& bin) {
    // A one-input ReLU network whose output also carries the alias "relu_out". ReLU has no
    // weights, so the weights file is written empty.
    std::ofstream(xml) << R"(<?xml version="1.0"?>
<net name="tiny" version="11"><layers>
<layer id="0" name="data" type="Parameter" version="opset1"><data shape="1,2" element_type="f32"/>
<output><port id="0" precision="FP32" names="data"><dim>1</dim><dim>2</dim></port></output></layer>
<layer id="1" name="out" type="ReLU" version="opset1"><input><port id="0" precision="FP32"><dim>1</dim><dim>2</dim></port></input>
<output><port id="1" precision="FP32" names="out,relu_out"><dim>1</dim><dim>2</dim></port></output></layer>
<layer id="2" name="out/sink_port_0" type="Result" version="opset1"><input><port id="0" precision="FP32"><dim>1</dim><dim>2</dim></port></input></layer>
</layers><edges><edge from-layer="0" from-port="0" to-layer="1" to-port="0"/><edge from-layer="1" from-port="1" to-layer="2" to-port="0"/></edges></net>)";
    std::ofstream(bin, std::ios::binary) << "";
}

// The topology file is named "model" with no extension, yet the weights are found beside it as
// "model.bin". The run sends one span per input and gets ReLU back: -1 becomes 0 and 2 stays 2.
TEST(LoadIecore, ReadsAnyTopologyNameWithItsWeightsBeside) {
    ScratchFolder folder;
    write_tiny_ir(folder.path() / "model", folder.path() / "model.bin");
    auto net = load_iecore("CPU", folder.path() / "model", 1);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->inputs()[0].name, "data");
    EXPECT_EQ(net->output_index("relu_out"), 0u);
    const float in[] = {-1.0f, 2.0f};
    const std::span<const float> input(in);
    const auto& out = net->run(std::span(&input, 1));
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_EQ(out[0][1], 2.0f);

    // A name with several dots works as well. Two loads of the same file give two distinct
    // networks.
    write_tiny_ir(folder.path() / "face.retail.xml", folder.path() / "face.retail.bin");
    EXPECT_NE(load_iecore("CPU", folder.path() / "face.retail.xml"), nullptr);
    EXPECT_NE(load_iecore("CPU", folder.path() / "face.retail.xml").get(),
              load_iecore("CPU", folder.path() / "face.retail.xml").get());
}

// Any device other than "CPU" is refused with a ValueError that names it. A missing weights file
// is reported by its own name, net.bin, and a missing topology file by its name. Each report nests
// a second FileNotFoundError that names the fetch script.
TEST(LoadIecore, RefusesOtherDevicesAndNamesAMissingFileWithTheWayToInstallIt) {
    ScratchFolder folder;
    write_tiny_ir(folder.path() / "net.xml", folder.path() / "net.bin");
    try {
        load_iecore("GPU", folder.path() / "net.xml");
        FAIL() << "GPU accepted";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("GPU"), std::string::npos);
    }
    std::filesystem::remove(folder.path() / "net.bin");
    for (const char* file : {"net.xml", "absent.xml"}) {
        SCOPED_TRACE(file);
        try {
            load_iecore("CPU", folder.path() / file);
            FAIL() << "a missing file was accepted";
        } catch (const FileNotFoundError& e) {
            const std::string expected_name = std::string(file) == "net.xml" ? "net.bin" : file;
            EXPECT_NE(std::string(e.what()).find(expected_name), std::string::npos) << e.what();
            try {
                std::rethrow_if_nested(e);
                FAIL() << "no hint nested";
            } catch (const FileNotFoundError& hint) {
                EXPECT_NE(std::string(hint.what()).find("scripts/fetch_eye_models.sh"),
                          std::string::npos);
            }
        }
    }
}

// The pipeline loads its four networks in this fixed order. The face network gets the two threads
// asked for and the other three get one each. Each wrapper gets one slot, and the face settings
// 0.4 and 1.15 come from the pipeline rather than the detector's own defaults.
TEST(ProcessOnFrame, LoadsTheFourNetworksInOrderAndDeploysThem) {
    ScriptedPipeline pipeline;
    EXPECT_EQ(pipeline.loaded,
              (std::vector<std::string>{
                  "face-detection-retail-0004.xml", "head-pose-estimation-adas-0001.xml",
                  "facial-landmarks-35-adas-0002.xml", "gaze-estimation-adas-0002.xml"}));
    // The face network on the threads asked for, the small ones on the calling thread.
    EXPECT_EQ(pipeline.threads_given, (std::vector<int>{2, 1, 1, 1}));
    ProcessOnFrame& p = *pipeline.process;
    EXPECT_EQ(p.threads(), 2);
    EXPECT_EQ(p.face_detector().max_requests(), 1);
    EXPECT_EQ(p.gaze_estimator().max_requests(), 1);
    EXPECT_DOUBLE_EQ(p.face_detector().confidence_threshold(), 0.4);
    EXPECT_DOUBLE_EQ(p.face_detector().roi_scale_factor(), 1.15);
}

// GazeArgs is made while the data path points at an empty folder, and the path is reset right
// after. The build still fails on the first network file, so that folder is what it used.
// describe_exception includes the nested hint.
TEST(ProcessOnFrame, WithoutItsNetworksFailsNamingTheFileAndTheWayToInstallThem) {
    ScratchFolder empty;
    set_data_path(empty.path());
    GazeArgs args;
    set_data_path({});
    try {
        ProcessOnFrame process(args, ProcessOnFrameOptions{.threads = 1});
        FAIL() << "built without networks";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("face-detection-retail-0004.xml"), std::string::npos)
            << e.what();
        EXPECT_NE(describe_exception(e).find("fetch_eye_models.sh"), std::string::npos);
    }
}

// One wrong field at a time: the error names it, and no network is loaded.
TEST(ProcessOnFrame, RefusesEachWrongSettingNamingItsField) {
    // Each case spoils one field. The error must start with "The gaze setting" followed by the
    // field, and the counting loader must never run, so every setting is checked before any load.
    // Refused: negative threads, empty model names, any device but "CPU", t_fd outside 0 to 1 or
    // NaN, exp_r_fd zero, negative or infinite.
    struct BadSetting {
        const char* field;
        std::function<void(GazeArgs&, ProcessOnFrameOptions&)> spoil;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const BadSetting cases[] = {
        {"ProcessOnFrameOptions::threads",
         [](GazeArgs&, ProcessOnFrameOptions& o) { o.threads = -1; }},
        {"GazeArgs::mode_face_detection",
         [](GazeArgs& a, ProcessOnFrameOptions&) { a.mode_face_detection.clear(); }},
        {"GazeArgs::model_head_position",
         [](GazeArgs& a, ProcessOnFrameOptions&) { a.model_head_position.clear(); }},
        {"GazeArgs::model_landmark_regressor",
         [](GazeArgs& a, ProcessOnFrameOptions&) { a.model_landmark_regressor.clear(); }},
        {"GazeArgs::model_gaze", [](GazeArgs& a, ProcessOnFrameOptions&) { a.model_gaze.clear(); }},
        {"GazeArgs::d_fd", [](GazeArgs& a, ProcessOnFrameOptions&) { a.d_fd = "GPU"; }},
        {"GazeArgs::d_hp", [](GazeArgs& a, ProcessOnFrameOptions&) { a.d_hp = "cpu"; }},
        {"GazeArgs::d_lm", [](GazeArgs& a, ProcessOnFrameOptions&) { a.d_lm = ""; }},
        {"GazeArgs::d_gm", [](GazeArgs& a, ProcessOnFrameOptions&) { a.d_gm = "MYRIAD"; }},
        {"GazeArgs::t_fd", [](GazeArgs& a, ProcessOnFrameOptions&) { a.t_fd = 1.5; }},
        {"GazeArgs::t_fd", [](GazeArgs& a, ProcessOnFrameOptions&) { a.t_fd = -0.1; }},
        {"GazeArgs::t_fd", [nan](GazeArgs& a, ProcessOnFrameOptions&) { a.t_fd = nan; }},
        {"GazeArgs::exp_r_fd", [](GazeArgs& a, ProcessOnFrameOptions&) { a.exp_r_fd = 0.0; }},
        {"GazeArgs::exp_r_fd", [](GazeArgs& a, ProcessOnFrameOptions&) { a.exp_r_fd = -1.15; }},
        {"GazeArgs::exp_r_fd",
         [](GazeArgs& a, ProcessOnFrameOptions&) {
             a.exp_r_fd = std::numeric_limits<double>::infinity();
         }},
    };
    for (const BadSetting& bad : cases) {
        GazeArgs args;
        int loads = 0;
        ProcessOnFrameOptions options;
        options.threads = 1;
        options.loader =
            [&loads](const std::filesystem::path&,
                     const inference::NetworkOptions&) -> std::unique_ptr<inference::Network> {
            ++loads;
            return testing::scripted_face_network(1);
        };
        bad.spoil(args, options);
        try {
            ProcessOnFrame process(args, std::move(options));
            ADD_FAILURE() << "accepted a wrong " << bad.field;
        } catch (const ValueError& e) {
            EXPECT_NE(
                std::string(e.what()).find(std::string("The gaze setting ") + bad.field + " "),
                std::string::npos)
                << e.what();
        }
        EXPECT_EQ(loads, 0) << bad.field;
    }
}

// The face network answers with two faces. Only the first row's face is kept, and one warning line
// reports "1 of 2".
TEST(ProcessOnFrame, KeepsTheFirstOfTwoFacesWithOneWarningLine) {
    ScriptedPipeline pipeline;
    ProcessOnFrame& p = *pipeline.process;
    pipeline.face->answer(
        0, detection_rows({{0.9f, 0.1f, 0.1f, 0.3f, 0.4f}, {0.8f, 0.6f, 0.1f, 0.8f, 0.4f}}));
    const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(50, 60, 70));
    const std::vector<FaceResult> faces = p.face_detector_process(frame);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(pipeline.log.str(),
              "Too many faces for processing. Will be processed only 1 of 2.\n");
    EXPECT_LT(faces[0].position[0], 320.0f);  // the first row's face, on the left

    // Head pose and landmarks run on the kept region, on the image or its planar frame alike.
    p.head_position_estimator_process(frame, faces);
    EXPECT_EQ(pipeline.head_log->runs, 1);
    EXPECT_EQ(p.face_landmark_detector_process(frame, faces).size(), 1u);
    EXPECT_EQ(pipeline.landmark_log->runs, 1);
    const cv::Mat planar = ProcessOnFrame::frame_pre_process(frame);
    p.head_position_estimator_process(planar, faces);
    EXPECT_EQ(p.face_landmark_detector_process(planar, faces).size(), 1u);
    EXPECT_EQ(pipeline.head_log->inputs.at(1), pipeline.head_log->inputs.at(0));
    EXPECT_EQ(pipeline.landmark_log->inputs.at(1), pipeline.landmark_log->inputs.at(0));
    // More regions than the queue holds: the first only.
    const std::vector<FaceResult> two{faces[0], faces[0]};
    // Two regions with one slot still give a single landmark record.
    EXPECT_EQ(p.face_landmark_detector_process(planar, two).size(), 1u);

    // One face: no warning. No face: empty, also after a frame with a face.
    pipeline.log.str("");
    pipeline.face->answer(0, detection_rows({{0.9f, 0.1f, 0.1f, 0.3f, 0.4f}}));
    EXPECT_EQ(p.face_detector_process(frame).size(), 1u);
    EXPECT_EQ(pipeline.log.str(), "");
    // An empty detection answer gives no faces, even right after a frame that had one. With no
    // faces the head step throws, while the landmark step returns empty.
    pipeline.face->answer(0, {});
    const std::vector<FaceResult> none = p.face_detector_process(frame);
    EXPECT_TRUE(none.empty());
    EXPECT_THROW(p.head_position_estimator_process(frame, none), RuntimeError);
    EXPECT_TRUE(p.face_landmark_detector_process(frame, none).empty());
}

// The step takes the right eye before the left, but the network receives the left eye first, then
// the right, then the angles unchanged.
TEST(ProcessOnFrame, PassesGazeArgumentsThroughInOrder) {
    ScriptedPipeline pipeline;
    ProcessOnFrame& p = *pipeline.process;
    const cv::Mat right(20, 20, CV_8UC3, cv::Scalar(1, 1, 1));
    const cv::Mat left(20, 20, CV_8UC3, cv::Scalar(2, 2, 2));
    const std::vector<float> angles{1, 2, 3};
    const std::vector<OutputMap> out = p.gaze_estimation_process(angles, right, left);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].contains("gaze_vector"));
    const auto& sent = pipeline.gaze_log->inputs.at(0);
    EXPECT_EQ(sent[0][0], 2.0f);  // left_eye_image
    EXPECT_EQ(sent[1][0], 1.0f);  // right_eye_image
    EXPECT_EQ(sent[2], angles);
}

}  // namespace
}  // namespace vantor::eye::gaze_wrappers_test
