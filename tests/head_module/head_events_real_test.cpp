// The nose events on the real face model: the face photo slides sideways through the frame as
// the camera would hand it over (mirrored already), and the events of the default data drive
// the recording input backend.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/model.hpp"
#include "event_mapper.hpp"
#include "facade/facade_support.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_events/move_nose_box_event.hpp"
#include "head_fixtures.hpp"
#include "platform/recording/recording_input.hpp"
#include "tools/config.hpp"

namespace vantor::head_events_real_test {
namespace {

// The photo at 360 x 360 in a black 640 x 480 frame, its left edge at `left`.
cv::Mat frame_with_face_at(const cv::Mat& photo, int left) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
    cv::Mat face;
    cv::resize(photo, face, cv::Size(360, 360), 0, 0, cv::INTER_AREA);
    const int width = std::min(360, 640 - left);
    face(cv::Rect(0, 0, width, 360)).copyTo(frame(cv::Rect(left, 60, width, 360)));
    return frame;
}

double nose_x(const RawData& raw) {
    const auto head = raw.get_data("head");
    if (!head) return -1.0;
    return (*head->at("nose_point"))[0];
}

TEST(HeadEventsRealFace, TheNoseMovesThePointerAndCentresTheBox) {
    VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
    VANTOR_REQUIRE_FIXTURE(testing::face_predictor());
    testing::TempDataDir data;
    const cv::Mat photo =
        cv::imread(testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    auto view = std::make_shared<testing::RecordingHandlerView>();
    auto system = std::make_shared<platform::RecordingInput>();
    auto handlers =
        std::make_shared<GestureEventHandlers>([](std::optional<std::string>) {}, view, system);
    EventMapper mapper(handlers);
    Model model;
    const auto cursor_x = [&] {
        return system->cursor_position().value_or(platform::PixelPoint{}).x;
    };

    // The box variant of the default data, and a centring event whose start-up call comes in
    // the first frame with the face.
    mapper.switch_events_in_model(model, {}, {"nose_box_steps"});
    auto centre = std::make_shared<MoveNoseBoxEvent>("centre nose box");
    centre->set_trigger_functions(
        {{"centre nose box", handlers->get_handler_func("NoseBox", "update_nose_box_centre")}});
    centre->set_bodypart_names({{"head", "head"}, {"speech", "speech"}});
    model.switch_events({}, {{"centre", centre}});

    const auto first = model.process_frame(frame_with_face_at(photo, 40));
    const double nose = nose_x(*first);
    ASSERT_GT(nose, 0.0) << "no face found in the first frame";
    EXPECT_DOUBLE_EQ(
        Config::instance().get_data("events/nose_tracking/nose_box_centre_X").get<double>(), nose);

    // The nose well beyond the box's larger-x edge: every frame moves the pointer right.
    int before = cursor_x();
    for (const int left : {240, 260, 280}) {
        const auto raw = model.process_frame(frame_with_face_at(photo, left));
        ASSERT_GT(nose_x(*raw), nose + 0.2);
        EXPECT_GT(cursor_x(), before) << "face at " << left;
        before = cursor_x();
    }

    // Nose tracking places the pointer: a nose further right puts it further right.
    model.switch_events({"centre"}, {});
    mapper.switch_events_in_model(model, {"nose_box_steps"}, {"nose_pointer"});
    std::vector<int> xs;
    for (const int left : {40, 120, 200, 280}) {
        model.process_frame(frame_with_face_at(photo, left));
        xs.push_back(cursor_x());
    }
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GT(xs[i], xs[i - 1]) << i;
    mapper.switch_events_in_model(model, {"nose_pointer"}, {});
    EXPECT_TRUE(system->held().empty());
}

}  // namespace
}  // namespace vantor::head_events_real_test
