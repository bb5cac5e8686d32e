// The model-zoo IR networks on real photos: both executors agree, and invariants that a layout
// or weight-order fault would break (the face is found where it is, a mirrored image gives the
// mirrored answer). The two graphs without published weights here run on synthetic weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "core/errors.hpp"
#include "inference/network.hpp"
#include "model_files.hpp"
#include "support/fixture_files.hpp"
#include "support/ir_synthetic_weights.hpp"

namespace vantor::inference::ir_network_test {
namespace {

using vantor::testing::omz_file;
using vantor::testing::photo_path;

// Paths handed to omz_file below; the detector is read from its FP32 folder, the head-pose and
// gaze graphs from FP16.
const std::string kFace = "face-detection-retail-0004/FP32/face-detection-retail-0004.xml";
const std::string kHeadPose =
    "head-pose-estimation-adas-0001/FP16/head-pose-estimation-adas-0001.xml";
const std::string kGaze = "gaze-estimation-adas-0002/FP16/gaze-estimation-adas-0002.xml";
// kLandmarks and kPose3d are only loaded through SyntheticGraph, which copies the .xml and writes
// its own .bin beside the copy.
const std::string kLandmarks =
    "facial-landmarks-35-adas-0002/FP32/facial-landmarks-35-adas-0002.xml";
const std::string kPose3d = "human-pose-estimation-3d-0001/human-pose-estimation-3d.xml";

// A region of an image, resized to `size` x `size`, as planar BGR 0..255 (the networks' input).
std::vector<float> planar(const cv::Mat& image, cv::Rect region, int width, int height,
                          bool mirror = false) {
    // Clipping the region to the image first keeps image(region) inside the Mat when a detected
    // face box or an eye square reaches past the border.
    region &= cv::Rect(0, 0, image.cols, image.rows);
    cv::Mat part;
    cv::resize(image(region), part, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    // Flipping after the resize (flip code 1, about the vertical axis) makes the mirrored input
    // exactly the plain one with each row's columns reversed.
    if (mirror) cv::flip(part, part, 1);
    // Channel-major layout: value (c, y, x) sits at (c * height + y) * width + x, so for 300 × 300
    // the second channel starts at 90000; channels keep the BGR order imread gives.
    std::vector<float> out(3 * width * height);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                out[(static_cast<size_t>(c) * height + y) * width + x] =
                    part.at<cv::Vec3b>(y, x)[c];
            }
    return out;
}

// Throwing instead of returning an empty Mat makes a photo that exists but cannot be decoded fail
// the test rather than reach planar.
cv::Mat load_photo(const std::string& name) {
    cv::Mat image = cv::imread(photo_path(name).string(), cv::IMREAD_COLOR);
    if (image.empty()) throw std::runtime_error("cannot decode " + name);
    return image;
}

std::vector<std::vector<float>> run(Network& net, const std::vector<std::vector<float>>& inputs) {
    // Each input vector becomes a span over its own data, so `inputs` must stay alive for the
    // whole call.
    std::vector<std::span<const float>> spans(inputs.begin(), inputs.end());
    const auto& out = net.run(spans);
    // The outputs are copied into vectors the caller owns, so results from separate runs can be
    // held and compared side by side.
    std::vector<std::vector<float>> copy;
    for (const auto& o : out) copy.emplace_back(o.begin(), o.end());
    return copy;
}

// Relative agreement as for the TensorFlow Lite models: within 1e-3 of each output's scale.
void expect_close(const std::vector<std::vector<float>>& fast,
                  const std::vector<std::vector<float>>& slow) {
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t o = 0; o < fast.size(); ++o) {
        ASSERT_EQ(fast[o].size(), slow[o].size());
        // The tolerance scales with the largest magnitude in the reference output, with a floor: a
        // slow output peaking at 250 allows 0.25 per value, an all-zero one allows 1e-6.
        float scale = 0.0f;
        for (float v : slow[o]) {
            // Only the reference output is checked for finiteness; a NaN in the fast output still
            // fails, through ASSERT_NEAR.
            ASSERT_TRUE(std::isfinite(v));
            scale = std::max(scale, std::abs(v));
        }
        for (size_t i = 0; i < fast[o].size(); ++i) {
            ASSERT_NEAR(fast[o][i], slow[o][i], 1e-3f * std::max(scale, 1e-3f))
                << "output " << o << " at " << i;
        }
    }
}

struct Face {
    float score, xmin, ymin, xmax, ymax;
};

// The detections above `threshold`, up to the terminating row.
std::vector<Face> faces(const std::vector<float>& rows, float threshold) {
    std::vector<Face> out;
    // The output is a list of 7-float rows: a negative first value ends the list, index 2 is the
    // score and 3..6 the box; a trailing partial row is never read because of r + 7 <= size.
    for (size_t r = 0; r + 7 <= rows.size(); r += 7) {
        if (rows[r] < 0) break;
        // The comparison is strict, so a score exactly at the threshold is dropped.
        if (rows[r + 2] > threshold) {
            out.push_back({rows[r + 2], rows[r + 3], rows[r + 4], rows[r + 5], rows[r + 6]});
        }
    }
    return out;
}

struct Photo {
    const char* name;
    // cv::Rect2f order is x, y, width, height, so {0.33, 0.08, 0.23, 0.3} spans x 0.33..0.56 and y
    // 0.08..0.38.
    cv::Rect2f face;  // where the face is, in fractions of the image
};

// With PrintTo, gtest shows the photo's name in failure messages for this parameter type.
void PrintTo(const Photo& p, std::ostream* os) { *os << p.name; }

class FaceDetection : public ::testing::TestWithParam<Photo> {};

TEST_P(FaceDetection, FindsTheOneFaceOnBothExecutorsAndMirrorsIt) {
    const Photo& photo = GetParam();
    const auto model = omz_file(kFace);
    VANTOR_REQUIRE_FIXTURE(model);
    VANTOR_REQUIRE_FIXTURE(photo_path(photo.name));
    const cv::Mat image = load_photo(photo.name);
    auto fast = Network::load(model);
    // Only the backend is set; every other option keeps its default, so both executors load the
    // same graph the same way.
    auto slow = Network::load(model, {.backend = Backend::reference});
    ASSERT_EQ(fast->inputs()[0].shape, (std::vector<int>{1, 3, 300, 300}));
    // 200 rows of 7 values, the layout faces() walks.
    ASSERT_EQ(fast->outputs()[0].shape, (std::vector<int>{1, 1, 200, 7}));
    EXPECT_EQ(fast->output_index("detection_out"), 0u);

    const cv::Rect whole(0, 0, image.cols, image.rows);
    const auto plain = run(*fast, {planar(image, whole, 300, 300)});
    const auto checked = run(*slow, {planar(image, whole, 300, 300)});
    // The mirrored input goes only to the fast executor; the first check already ties it to the
    // reference.
    const auto mirrored = run(*fast, {planar(image, whole, 300, 300, true)});

    // Both executors find the same confident detections (rows may swap only on equal scores).
    const auto a = faces(plain[0], 0.05f);
    // At the low threshold of 0.05 the two executors must yield the same number of detections in
    // the same row order.
    const auto b = faces(checked[0], 0.05f);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].score, b[i].score, 1e-4f);
        EXPECT_NEAR(a[i].xmin, b[i].xmin, 1e-4f);
        EXPECT_NEAR(a[i].ymax, b[i].ymax, 1e-4f);
    }

    const auto found = faces(plain[0], 0.4f);
    ASSERT_EQ(found.size(), 1u);
    const Face& f = found[0];
    // The box centre, in the same 0..1 fractions as photo.face, must fall inside the expected
    // rectangle, and the box width must lie between half and twice the expected width.
    const float cx = (f.xmin + f.xmax) / 2, cy = (f.ymin + f.ymax) / 2;
    EXPECT_TRUE(photo.face.contains(cv::Point2f(cx, cy))) << "centre " << cx << ", " << cy;
    EXPECT_GT(f.xmax - f.xmin, photo.face.width * 0.5f);
    EXPECT_LT(f.xmax - f.xmin, photo.face.width * 2.0f);

    const auto flipped = faces(mirrored[0], 0.4f);
    ASSERT_EQ(flipped.size(), 1u);
    // Mirroring maps x to 1 - x, so the edges swap: a box at x 0.30..0.45 should come back at
    // 0.55..0.70, with y unchanged, each within 0.01.
    EXPECT_NEAR(flipped[0].xmin, 1.0f - f.xmax, 0.01f);
    EXPECT_NEAR(flipped[0].xmax, 1.0f - f.xmin, 0.01f);
    EXPECT_NEAR(flipped[0].ymin, f.ymin, 0.01f);
    EXPECT_NEAR(flipped[0].ymax, f.ymax, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Photos, FaceDetection,
                         ::testing::Values(Photo{"astronaut.png", {0.33f, 0.08f, 0.23f, 0.3f}},
                                           Photo{"messi5.jpg", {0.40f, 0.25f, 0.08f, 0.15f}},
                                           Photo{"basketball1.png", {0.10f, 0.17f, 0.08f, 0.14f}}),
                         [](const auto& info) {
                             // The test name is the file name up to its first dot, "messi5.jpg"
                             // giving "messi5", since gtest parameter names cannot hold a dot.
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// The face box of a photo, found by the detector, in pixels.
cv::Rect detect_face(Network& detector, const cv::Mat& image) {
    const auto out = run(detector, {planar(image, {0, 0, image.cols, image.rows}, 300, 300)});
    // The first detection above 0.4 in output order is taken; a photo with none throws instead of
    // returning an empty box.
    const auto found = faces(out[0], 0.4f);
    if (found.empty()) throw std::runtime_error("no face");
    const Face& f = found[0];
    // Normalised corners become pixels by truncation: xmin 0.33 on a 512-column image gives x 168.
    return cv::Rect(
        cv::Point(static_cast<int>(f.xmin * image.cols), static_cast<int>(f.ymin * image.rows)),
        cv::Point(static_cast<int>(f.xmax * image.cols), static_cast<int>(f.ymax * image.rows)));
}

class FaceCrops : public ::testing::Test {
  protected:
    // Every model and photo either test in this fixture uses is checked before the detector is
    // loaded once, and both tests share it as detector_.
    void SetUp() override {
        for (const std::string& m : {kFace, kHeadPose, kGaze}) {
            VANTOR_REQUIRE_FIXTURE(omz_file(m));
        }
        for (const char* p : {"astronaut.png", "messi5.jpg"}) {
            VANTOR_REQUIRE_FIXTURE(photo_path(p));
        }
        detector_ = Network::load(omz_file(kFace));
    }
    std::unique_ptr<Network> detector_;
};

TEST_F(FaceCrops, HeadPoseIsFrontalForTheAstronautAndMirrorsForMessi) {
    auto fast = Network::load(omz_file(kHeadPose));
    auto slow = Network::load(omz_file(kHeadPose), {.backend = Backend::reference});
    ASSERT_EQ(fast->outputs().size(), 3u);
    // A port answers to each of its names: "angle_y_fc,fc_y".
    EXPECT_EQ(fast->output_index("fc_y"), fast->output_index("angle_y_fc"));
    // Yaw is read by port name rather than by position, because the order of the three outputs is
    // not assumed.
    const size_t yaw = fast->output_index("fc_y");
    EXPECT_EQ(fast->outputs()[yaw].name, "fc_y");
    EXPECT_EQ(fast->outputs()[yaw].shape, (std::vector<int>{1, 1}));

    const cv::Mat astronaut = load_photo("astronaut.png");
    const cv::Rect face = detect_face(*detector_, astronaut);
    const auto input = planar(astronaut, face, 60, 60);
    const auto angles = run(*fast, {input});
    expect_close(angles, run(*slow, {input}));
    // A frontal face should give a yaw magnitude under 15 on the network's own scale.
    EXPECT_LT(std::abs(angles[yaw][0]), 15.0f);

    const cv::Mat messi = load_photo("messi5.jpg");
    const cv::Rect turned = detect_face(*detector_, messi);
    const float messi_yaw = run(*fast, {planar(messi, turned, 60, 60)})[yaw][0];
    const float mirrored_yaw = run(*fast, {planar(messi, turned, 60, 60, true)})[yaw][0];
    EXPECT_GT(std::abs(messi_yaw), 10.0f);
    // Opposite signs make the product negative, so mirroring Messi's turned face must flip the
    // sign of his yaw.
    EXPECT_LT(messi_yaw * mirrored_yaw, 0.0f) << messi_yaw << " vs " << mirrored_yaw;
}

TEST_F(FaceCrops, GazeMirrorsWithTheEyesAndLooksAtTheCamera) {
    auto pose = Network::load(omz_file(kHeadPose));
    auto fast = Network::load(omz_file(kGaze));
    auto slow = Network::load(omz_file(kGaze), {.backend = Backend::reference});
    ASSERT_EQ(fast->inputs().size(), 3u);
    const size_t left = fast->input_index("left_eye_image");
    const size_t right = fast->input_index("right_eye_image");
    const size_t angles_in = fast->input_index("head_pose_angles");
    EXPECT_EQ(fast->inputs()[angles_in].shape, (std::vector<int>{1, 3}));
    EXPECT_EQ(fast->outputs()[0].shape, (std::vector<int>{1, 3}));

    const cv::Mat image = load_photo("astronaut.png");
    const cv::Rect face = detect_face(*detector_, image);
    // The head-pose angles for the gaze input come from the fast pose network on the detected
    // face.
    const auto head = run(*pose, {planar(image, face, 60, 60)});
    const float y = head[pose->output_index("fc_y")][0];
    const float p = head[pose->output_index("fc_p")][0];
    const float r = head[pose->output_index("fc_r")][0];
    // Eye centres as fractions of the face box, square crops; "left_eye_image" takes the eye
    // on the image's left. The network is sensitive to the framing: a few pixels more or less
    // move the vector by 0.1, so these crops sit where the eyes are.
    const int side = face.width * 37 / 100;
    // Each eye square is centred on a point given as fractions of the face box, offset by half the
    // side.
    auto eye = [&](float fx, float fy) {
        return cv::Rect(face.x + static_cast<int>(fx * face.width) - side / 2,
                        face.y + static_cast<int>(fy * face.height) - side / 2, side, side);
    };
    const cv::Rect image_left = eye(0.253f, 0.36f), image_right = eye(0.714f, 0.385f);
    auto gaze = [&](Network& net, bool mirror) {
        std::vector<std::vector<float>> in(3);
        // Mirroring swaps the eyes and negates yaw and roll.
        in[left] = planar(image, mirror ? image_right : image_left, 60, 60, mirror);
        in[right] = planar(image, mirror ? image_left : image_right, 60, 60, mirror);
        // Pitch stays the same under mirroring; yaw and roll change sign.
        in[angles_in] = mirror ? std::vector<float>{-y, p, -r} : std::vector<float>{y, p, r};
        return run(net, in);
    };
    const auto straight = gaze(*fast, false);
    expect_close(straight, gaze(*slow, false));
    const auto mirrored = gaze(*fast, true);
    const auto& v = straight[0];
    const auto& m = mirrored[0];
    EXPECT_LT(v[2], 0.0f) << "a face looking at the camera looks back along -z";
    // The network itself is not exactly mirror-symmetric; with these crops its x differs from
    // the mirrored one by 0.04, while a swapped eye order or a layout fault gives 0.2 and more.
    EXPECT_GT(std::abs(v[0]), 0.1f);
    // The mirrored x must be the negated straight x within 0.05, while y and z stay the same.
    EXPECT_NEAR(m[0], -v[0], 0.05f);
    EXPECT_NEAR(m[1], v[1], 0.05f);
    EXPECT_NEAR(m[2], v[2], 0.05f);
}

// A copy of a weightless graph with synthetic weights, in a temporary folder.
class SyntheticGraph {
  public:
    explicit SyntheticGraph(const std::filesystem::path& xml, const std::string& name) {
        std::random_device rd;
        // A random number names the folder, so runs that happen to overlap get separate folders.
        dir_ = std::filesystem::temp_directory_path() / ("vantor-ir-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        xml_ = dir_ / (name + ".xml");
        // The graph is copied under the name given, and the synthetic .bin below is written with
        // the same stem beside it.
        std::filesystem::copy_file(xml, xml_);
        const auto bytes = vantor::testing::ir_synthetic_weights(xml);
        std::ofstream(dir_ / (name + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~SyntheticGraph() {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& xml() const { return xml_; }

  private:
    std::filesystem::path dir_, xml_;
};

std::vector<float> pattern(size_t count) {
    // The fixed input is multiplied by 255 to bring it to the 0..255 pixel range planar gives the
    // image networks.
    std::vector<float> v = testing::fixed_input(count);
    for (float& x : v) x *= 255.0f;
    return v;
}

TEST(WeightlessGraphs, LandmarksRunOnBothExecutorsWithTheReadmeShapes) {
    const auto model = omz_file(kLandmarks);
    VANTOR_REQUIRE_FIXTURE(model);
    SyntheticGraph graph(model, "facial-landmarks-35-adas-0002");
    auto fast = Network::load(graph.xml());
    auto slow = Network::load(graph.xml(), {.backend = Backend::reference});
    EXPECT_EQ(fast->inputs()[0].shape, (std::vector<int>{1, 3, 60, 60}));
    ASSERT_EQ(fast->outputs().size(), 1u);
    EXPECT_EQ(fast->outputs()[0].name, "align_fc3");
    // 70 outputs, one value per coordinate of the 35 points the graph's name refers to.
    EXPECT_EQ(fast->outputs()[0].shape, (std::vector<int>{1, 70}));
    const auto input = pattern(3 * 60 * 60);
    expect_close(run(*fast, {input}), run(*slow, {input}));
}

TEST(WeightlessGraphs, Pose3dRunsOnBothExecutorsAndTakesAnyWidth) {
    const auto model = omz_file(kPose3d);
    VANTOR_REQUIRE_FIXTURE(model);
    SyntheticGraph graph(model, "human-pose-estimation-3d");
    // Two threads for the full-size run, which only the fast executor performs; its outputs are
    // checked only for being finite.
    auto full = Network::load(graph.xml(), {.threads = 2});
    EXPECT_EQ(full->inputs()[0].shape, (std::vector<int>{1, 3, 256, 448}));
    const std::vector<std::pair<const char*, std::vector<int>>> expected = {
        {"features", {1, 57, 32, 56}}, {"heatmaps", {1, 19, 32, 56}}, {"pafs", {1, 38, 32, 56}}};
    for (const auto& [name, shape] : expected) {
        EXPECT_EQ(full->outputs()[full->output_index(name)].shape, shape) << name;
    }
    const auto big = run(*full, {pattern(3 * 256 * 448)});
    for (const auto& o : big) {
        for (float v : o) ASSERT_TRUE(std::isfinite(v));
    }

    // The network is fully convolutional: a narrower input carries through every layer. The
    // executors are compared at that size, which keeps the plain-loop run short.
    const NetworkOptions narrow{.input_shapes = {{"data", {1, 3, 256, 128}}}};
    auto fast = Network::load(graph.xml(), narrow);
    // The reference options copy `narrow` before the backend is switched, so both executors see
    // the same shape override.
    NetworkOptions reference = narrow;
    reference.backend = Backend::reference;
    auto slow = Network::load(graph.xml(), reference);
    // The outputs keep the eightfold reduction: 256 × 448 gives 32 × 56, and 256 × 128 gives 32 ×
    // 16.
    EXPECT_EQ(fast->outputs()[fast->output_index("heatmaps")].shape,
              (std::vector<int>{1, 19, 32, 16}));
    const auto input = pattern(3 * 256 * 128);
    expect_close(run(*fast, {input}), run(*slow, {input}));
}

TEST(IrInputShapes, AnOverrideAGraphCannotCarryNamesTheLayer) {
    const auto model = omz_file(kHeadPose);
    VANTOR_REQUIRE_FIXTURE(model);
    // The head-pose network ends in fully connected layers sized for a 60 x 60 input.
    try {
        // A 90 × 90 input cannot pass the fixed-size layers, and the error is expected to name the
        // layer type that fails.
        Network::load(model, {.input_shapes = {{"data", {1, 3, 90, 90}}}});
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("type Reshape"), std::string::npos) << e.what();
    }
    // An unknown input name and a shape of the wrong rank are both refused when the model is
    // loaded.
    EXPECT_THROW(Network::load(model, {.input_shapes = {{"nope", {1, 3, 60, 60}}}}), ValueError);
    EXPECT_THROW(Network::load(model, {.input_shapes = {{"data", {1, 3, 60}}}}), ValueError);
    // The same shape as stored is no change at all.
    auto same = Network::load(model, {.input_shapes = {{"data", {1, 3, 60, 60}}}});
    // An override equal to the stored shape loads normally, with all three head-pose outputs.
    EXPECT_EQ(same->outputs().size(), 3u);
}

TEST(IrInputShapes, TfliteModelsRefuseAnOverride) {
    // This test expects any input-shape override on a TensorFlow Lite model to throw ValueError,
    // whatever shape is given.
    const auto path = vantor::testing::mediapipe_model("palm_detection_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    EXPECT_THROW(Network::load(path, {.input_shapes = {{"input_1", {1, 3, 192, 192}}}}),
                 ValueError);
}

}  // namespace
}  // namespace vantor::inference::ir_network_test
