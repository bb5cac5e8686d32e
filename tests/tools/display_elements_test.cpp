// Display elements drawn on plain frames: pixels where an element must draw, and where it
// must not; argument errors that leave an element as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"
#include "tools/button.hpp"
#include "tools/display_elements/area_of_interest_element.hpp"
#include "tools/display_elements/display_element.hpp"
#include "tools/display_elements/head_pos_element.hpp"
#include "tools/display_elements/in_air_keyboard_element.hpp"
#include "tools/display_elements/nose_box_element.hpp"
#include "tools/display_elements/text_lines.hpp"
#include "tools/view.hpp"

namespace vantor::display_elements_test {
namespace {

// kGrey below is the same (40, 40, 40), so changed() counts every pixel an element painted in any
// colour other than the background's.
const cv::Scalar kBackground(40, 40, 40);
// cv::Vec3b values are in OpenCV's BGR order: kBlue is (255, 0, 0) and kRed is (0, 0, 255).
const cv::Vec3b kBlue(255, 0, 0), kGreen(0, 255, 0), kRed(0, 0, 255), kBlack(0, 0, 0),
    kWhite(255, 255, 255), kCyan(255, 255, 0), kGrey(40, 40, 40);

// The 640 x 480 size matches the camera size that the drawing fixture writes into its settings.
cv::Mat blank() { return cv::Mat(480, 640, CV_8UC3, kBackground); }

Value pair(double x, double y) { return Value(ValueList{Value(x), Value(y)}); }
Value list(std::initializer_list<Value> items) { return Value(ValueList(items)); }

// Pixels of `colour` inside `area`.
int count(const cv::Mat& img, cv::Rect area, cv::Vec3b colour) {
    int n = 0;
    // Clipping the area to the image lets callers pass rectangles that run past an edge, such as
    // the 640-wide strips below, without reading outside the frame.
    area &= cv::Rect(0, 0, img.cols, img.rows);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) n += img.at<cv::Vec3b>(y, x) == colour;
    }
    return n;
}

// Pixels within `tolerance` of `colour` in every channel: anti-aliased text rarely hits the
// exact colour.
int count_like(const cv::Mat& img, cv::Rect area, cv::Vec3b colour, int tolerance) {
    int n = 0;
    area &= cv::Rect(0, 0, img.cols, img.rows);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
            bool near = true;
            // Every channel must be close: with tolerance 15 against black, (10, 12, 14) counts
            // and (16, 0, 0) does not.
            for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - colour[c]) <= tolerance;
            n += near;
        }
    }
    return n;
}

// Pixels that differ from the background inside `area`.
int changed(const cv::Mat& img, cv::Rect area) { return area.area() - count(img, area, kGrey); }

// at is (x, y), since Mat::at with a cv::Point reads row at.y and column at.x.
struct PixelCheck {
    cv::Point at;
    cv::Vec3b colour;
};

struct DrawCase {
    const char* label;
    const char* element;
    DisplayArgs args;
    std::vector<PixelCheck> drawn;    // exact colours where the element draws
    std::vector<cv::Rect> untouched;  // areas it must leave alone
    // Optional check for pixels whose exact colour is not fixed, such as anti-aliased text.
    std::function<void(const cv::Mat&)> extra = {};
};

// Each test writes camera size 640 x 480 and keyboard transparency 1.0 into a temporary data
// folder. Elements built from the settings therefore match blank(), and keys are drawn at full
// opacity.
class DisplayElementDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::override_setting(data_, "general/camera/camera_w", 640);
        testing::override_setting(data_, "general/camera/camera_h", 480);
        testing::override_setting(data_, "events/keyboard/default_transparency", 1.0);
    }
    // A fresh blank frame on each call keeps one drawing from showing through into the next.
    cv::Mat draw(View& view, const std::string& name) {
        cv::Mat frame = blank();
        view.element(name)->update_display(frame);
        return frame;
    }
    testing::TempDataDir data_;
};

TEST_F(DisplayElementDrawing, EachElementDrawsWhereItMustAndNowhereElse) {
    // Going by the pixel checks below, this key covers x 300 to 360 and y 300 to 340 in its own
    // colour.
    auto key =
        std::make_shared<Button>("Q", 300, 300, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    const std::vector<DrawCase> cases = {
        {"area of interest 0.5 x 0.5",
         "area_of_interest_element",
         {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}},
         {{{160, 120}, kBlue}, {{480, 360}, kBlue}, {{320, 120}, kBlue}, {{160, 240}, kBlue}},
         {cv::Rect(162, 122, 316, 236), cv::Rect(0, 0, 158, 480), cv::Rect(482, 0, 158, 480)}},
        {"nose box with a nose point",
         "nose_box_display_element",
         {{"nose_box_size", Value(0.1)},
          {"nose_point", pair(0.6, 0.45)},
          {"nose_box_centre", pair(0.5, 0.5)}},
         {{{256, 192}, kBlue},
          {{384, 288}, kBlue},
          {{320, 192}, kBlue},
          {{352, 228}, kGreen},
          {{384, 216}, kRed},
          {{387, 216}, kRed}},
         {cv::Rect(260, 196, 50, 85), cv::Rect(0, 0, 250, 480), cv::Rect(392, 0, 248, 480)}},
        {"active mode name",
         "active_mode_name",
         {{"name", Value("Mouse mode")}},
         {},
         {cv::Rect(0, 40, 640, 440), cv::Rect(200, 0, 440, 40)},
         [](const cv::Mat& img) {
             // The mode name is black text near the top-left corner; tolerance 15 allows for
             // anti-aliased edges.
             EXPECT_GT(count_like(img, cv::Rect(10, 10, 150, 22), kBlack, 15), 10);
         }},
        {"transcription on",
         "transcribe_element",
         {{"transcribing", Value(true)}},
         {},
         {cv::Rect(0, 0, 640, 420), cv::Rect(250, 420, 390, 60)},
         [](const cv::Mat& img) {
             // The transcription marker is red text near the bottom-left; the wide tolerance of 60
             // covers anti-aliased letters.
             EXPECT_GT(count_like(img, cv::Rect(10, 420, 230, 22), kRed, 60), 10);
         }},
        {"exercise counters",
         "exercise_display_element",
         {{"exericses_repeats_dict",
           Value(ValueDict{{"walking", Value(12)}, {"squat", Value(0)}})}},
         {},
         {cv::Rect(0, 0, 640, 33), cv::Rect(0, 100, 640, 380), cv::Rect(200, 0, 440, 480)},
         [](const cv::Mat& img) {
             // Squat, with 0 repeats, still gets its own line, so both rows must hold blue text.
             EXPECT_GT(count(img, cv::Rect(10, 35, 180, 22), kBlue), 20);  // line 1, y = 55
             EXPECT_GT(count(img, cv::Rect(10, 65, 180, 22), kBlue), 20);  // line 2, y = 85
         }},
        {"extremity circle, triggered",
         "extremity_circles_element",
         {{"extremity_circles_dict",
           Value(ValueDict{{"left_hand", list({pair(320, 240), Value(true), Value(7)})}})}},
         {{{345, 240}, kGreen}, {{320, 215}, kGreen}, {{295, 240}, kGreen}},
         {cv::Rect(0, 0, 640, 205), cv::Rect(0, 275, 640, 205), cv::Rect(0, 0, 285, 480),
          cv::Rect(355, 0, 285, 480)},
         [](const cv::Mat& img) {
             EXPECT_GT(count(img, cv::Rect(310, 230, 20, 20), kBlack), 5);  // the label 7
             // A triggered circle is green with radius 25 about (320, 240), as the checks at x 295
             // and 345 show, and no red may appear around it.
             EXPECT_EQ(count(img, cv::Rect(280, 200, 80, 80), kRed), 0);
         }},
        {"extremity circle, not triggered",
         "extremity_circles_element",
         {{"extremity_circles_dict",
           Value(ValueDict{{"left_hand", list({pair(320, 240), Value(false), Value(7)})}})}},
         {{{345, 240}, kRed}, {{320, 215}, kRed}},
         {cv::Rect(0, 0, 285, 480)},
         [](const cv::Mat& img) { EXPECT_EQ(count(img, cv::Rect(280, 200, 80, 80), kGreen), 0); }},
        {"face box",
         "facebox_display_element",
         {{"tl", pair(10.7, 20.2)}, {"br", pair(110.9, 220.5)}},
         {{{10, 20}, kGreen}, {{110, 220}, kGreen}, {{60, 20}, kGreen}, {{10, 120}, kGreen}},
         {cv::Rect(13, 23, 95, 195), cv::Rect(113, 0, 527, 480), cv::Rect(0, 223, 640, 257)}},
        {"head pose at zero angles",
         "head_pos_display_element",
         {{"headInfo", list({Value(0), Value(0), Value(0)})},
          {"headTl", pair(100, 100)},
          {"headBr", pair(200, 300)}},
         {{{170, 200}, kRed},
          {{189, 200}, kRed},
          {{150, 180}, kGreen},
          {{150, 161}, kGreen},
          {{150, 200}, kBlue}},
         {cv::Rect(0, 60, 140, 420), cv::Rect(153, 203, 487, 277), cv::Rect(194, 60, 446, 420)},
         [](const cv::Mat& img) {
             // Three outlined lines of white letters in the top-left corner.
             EXPECT_GT(count_like(img, cv::Rect(0, 0, 80, 14), kWhite, 80), 5);
             EXPECT_GT(count_like(img, cv::Rect(0, 14, 90, 14), kWhite, 80), 5);
             EXPECT_GT(count_like(img, cv::Rect(0, 28, 90, 16), kWhite, 80), 5);
             // The black pixels are the outline drawn around the white letters.
             EXPECT_GT(count_like(img, cv::Rect(0, 0, 90, 44), kBlack, 10), 20);
         }},
        {"face landmark",
         "face_landmark_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 300)},
          {"landmarks", list({pair(0.5, 0.5)})}},
         {{{150, 200}, kCyan}, {{152, 200}, kCyan}, {{150, 197}, kCyan}},
         {cv::Rect(0, 0, 640, 195), cv::Rect(0, 205, 640, 275), cv::Rect(0, 0, 145, 480),
          cv::Rect(155, 0, 485, 480)}},
        {"eye gaze",
         "eye_gaze_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 200)},
          {"landmarks",
           list({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4), pair(0.8, 0.4), pair(0.5, 0.9)})},
          {"gaze", list({Value(0.5), Value(0.5), Value(-0.7)})}},
         {{{130, 140}, kGreen}, {{140, 130}, kGreen}, {{170, 140}, kGreen}, {{180, 130}, kGreen}},
         {cv::Rect(0, 145, 640, 335), cv::Rect(0, 0, 640, 113), cv::Rect(0, 0, 125, 480),
          cv::Rect(197, 0, 443, 480)}},
        {"in-air keyboard key",
         "in_air_keyboard_element",
         {{"buttons", ButtonList{key}},
          {"hovered_keys", ButtonSet{}},
          {"clicked_keys", ButtonSet{}}},
         {{{302, 302}, cv::Vec3b(50, 100, 150)}, {{358, 338}, cv::Vec3b(50, 100, 150)}},
         {cv::Rect(0, 0, 640, 298), cv::Rect(0, 0, 298, 480), cv::Rect(362, 0, 278, 480)},
         [](const cv::Mat& img) { EXPECT_GT(count(img, cv::Rect(306, 310, 30, 20), kWhite), 10); }},
    };
    // Each case gets a new View, so no update from an earlier case leaks into its frame.
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.label);
        View view(true, true);
        view.update_display_element(c.element, c.args);
        const cv::Mat img = draw(view, c.element);
        for (const PixelCheck& p : c.drawn) {
            EXPECT_EQ(img.at<cv::Vec3b>(p.at), p.colour) << "at " << p.at;
        }
        // changed() must be zero in each untouched rectangle, meaning every pixel there is still
        // background.
        for (const cv::Rect& r : c.untouched) EXPECT_EQ(changed(img, r), 0) << "in " << r;
        if (c.extra) c.extra(img);
        // Requiring some change anywhere fails a case whose element drew nothing, which the other
        // checks alone could miss when drawn is empty.
        EXPECT_GT(changed(img, cv::Rect(0, 0, 640, 480)), 0);
    }
}

// The update that hides each element: afterwards its frame stays blank.
TEST_F(DisplayElementDrawing, HidingUpdatesLeaveTheFrameBlank) {
    auto key =
        std::make_shared<Button>("Q", 300, 300, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    struct Case {
        const char* element;
        DisplayArgs show;
        DisplayArgs hide;
    };
    // An empty argument list hides some elements, such as the face box and the head pose. The nose
    // box instead needs all three of its values set to empty.
    const std::vector<Case> cases = {
        {"area_of_interest_element",
         {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}},
         {}},
        {"nose_box_display_element",
         {{"nose_box_size", Value(0.1)},
          {"nose_point", pair(0.6, 0.45)},
          {"nose_box_centre", pair(0.5, 0.5)}},
         {{"nose_box_size", Value()}, {"nose_point", Value()}, {"nose_box_centre", Value()}}},
        {"transcribe_element", {{"transcribing", Value(true)}}, {{"transcribing", Value(false)}}},
        {"exercise_display_element",
         {{"exericses_repeats_dict", Value(ValueDict{{"walking", Value(1)}})}},
         {{"exericses_repeats_dict", Value(ValueDict{})}}},
        {"extremity_circles_element",
         {{"extremity_circles_dict",
           Value(ValueDict{{"a", list({pair(100, 100), Value(false), Value(0)})}})}},
         {{"extremity_circles_dict", Value(ValueDict{})}}},
        {"facebox_display_element", {{"tl", pair(10, 10)}, {"br", pair(50, 50)}}, {}},
        {"head_pos_display_element",
         {{"headInfo", list({Value(1), Value(2), Value(3)})},
          {"headTl", pair(100, 100)},
          {"headBr", pair(200, 300)}},
         {}},
        {"face_landmark_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 300)},
          {"landmarks", list({pair(0.5, 0.5)})}},
         {}},
        {"eye_gaze_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 200)},
          {"landmarks", list({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4), pair(0.8, 0.4)})},
          {"gaze", pair(0.5, 0.5)}},
         {}},
        {"in_air_keyboard_element",
         {{"buttons", ButtonList{key}},
          {"hovered_keys", ButtonSet{}},
          {"clicked_keys", ButtonSet{}}},
         {{"buttons", ButtonList{}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        View view(true, true);
        view.update_display_element(c.element, c.show);
        EXPECT_GT(changed(draw(view, c.element), cv::Rect(0, 0, 640, 480)), 0);
        // The hiding update goes to the same View, so a blank frame here shows the element dropped
        // what it drew before.
        view.update_display_element(c.element, c.hide);
        EXPECT_EQ(changed(draw(view, c.element), cv::Rect(0, 0, 640, 480)), 0);
    }
}

// Values that are missing or too short: the element draws nothing and raises nothing.
TEST_F(DisplayElementDrawing, MissingOrShortValuesDrawNothing) {
    const Value four_points =
        list({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4), pair(0.8, 0.4)});
    struct Case {
        const char* label;
        const char* element;
        DisplayArgs args;
    };
    // These inputs are accepted but incomplete: a corner or point with too few components, a
    // missing angle list, too few eye landmarks, a NaN coordinate, or an empty name.
    const std::vector<Case> cases = {
        {"face box with only tl", "facebox_display_element", {{"tl", pair(10, 10)}}},
        {"face box corner of one component",
         "facebox_display_element",
         {{"tl", list({Value(10)})}, {"br", pair(50, 50)}}},
        {"head pose without angles",
         "head_pos_display_element",
         {{"headTl", pair(100, 100)}, {"headBr", pair(200, 300)}}},
        {"head pose with two angles",
         "head_pos_display_element",
         {{"headInfo", pair(1, 2)}, {"headTl", pair(100, 100)}, {"headBr", pair(200, 300)}}},
        {"landmarks omitted",
         "face_landmark_display_element",
         {{"headTl", pair(100, 100)}, {"headBr", pair(200, 300)}}},
        {"landmark of one component",
         "face_landmark_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 300)},
          {"landmarks", list({list({Value(0.5)})})}}},
        {"gaze missing",
         "eye_gaze_display_element",
         {{"headTl", pair(100, 100)}, {"headBr", pair(200, 200)}, {"landmarks", four_points}}},
        {"gaze of one component",
         "eye_gaze_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 200)},
          {"landmarks", four_points},
          {"gaze", list({Value(0.5)})}}},
        {"three gaze points",
         "eye_gaze_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 200)},
          {"landmarks", list({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4)})},
          {"gaze", pair(0.5, 0.5)}}},
        {"non-finite corner",
         "facebox_display_element",
         {{"tl", pair(std::nan(""), 10)}, {"br", pair(50, 50)}}},
        {"mode name never given", "active_mode_name", {{"name", Value()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        View view(true, true);
        view.update_display_element(c.element, c.args);
        cv::Mat frame = blank();
        EXPECT_NO_THROW(view.element(c.element)->update_display(frame));
        // Accepted but unusable values must leave the whole frame as background, not a partial
        // drawing.
        EXPECT_EQ(changed(frame, cv::Rect(0, 0, 640, 480)), 0);
    }
}

// A refused update raises a TypeError and leaves what the element draws unchanged.
TEST_F(DisplayElementDrawing, RefusedUpdatesChangeNothing) {
    auto key =
        std::make_shared<Button>("Q", 300, 300, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    struct Case {
        const char* label;
        const char* element;
        DisplayArgs good;
        DisplayArgs bad;
    };
    const DisplayArgs nose{{"nose_box_size", Value(0.1)},
                           {"nose_point", pair(0.6, 0.45)},
                           {"nose_box_centre", pair(0.5, 0.5)}};
    const DisplayArgs keys{
        {"buttons", ButtonList{key}}, {"hovered_keys", ButtonSet{}}, {"clicked_keys", ButtonSet{}}};
    // Unlike the short values above, these are refused outright. They cover unknown, repeated or
    // misspelt names, a missing required name, wrong value types, a nose point of three
    // components, a partial nose box, a null key, and a circle record of two items.
    const std::vector<Case> cases = {
        {"one spacing only",
         "area_of_interest_element",
         {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}},
         {{"width_spacing", Value(0.8)}}},
        {"unknown name",
         "area_of_interest_element",
         {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}},
         {{"width_spacing", Value(0.8)}, {"height_spacing", Value(0.8)}, {"depth", Value(1)}}},
        {"name given twice",
         "active_mode_name",
         {{"name", Value("A")}},
         {{"name", Value("B")}, {"name", Value("C")}}},
        {"required name missing", "active_mode_name", {{"name", Value("A")}}, {}},
        {"text expected", "active_mode_name", {{"name", Value("A")}}, {{"name", Value(3)}}},
        {"required nose point missing",
         "nose_box_display_element",
         nose,
         {{"nose_box_size", Value(0.2)}, {"nose_box_centre", pair(0.3, 0.3)}}},
        {"centre without size",
         "nose_box_display_element",
         nose,
         {{"nose_box_size", Value()},
          {"nose_point", Value()},
          {"nose_box_centre", pair(0.3, 0.3)}}},
        {"nose point of three components",
         "nose_box_display_element",
         nose,
         {{"nose_box_size", Value(0.2)},
          {"nose_point", list({Value(1), Value(2), Value(3)})},
          {"nose_box_centre", pair(0.3, 0.3)}}},
        {"transcribing not a boolean",
         "transcribe_element",
         {{"transcribing", Value(true)}},
         {{"transcribing", Value(0)}}},
        {"keys without clicked_keys",
         "in_air_keyboard_element",
         keys,
         {{"buttons", ButtonList{}}, {"hovered_keys", ButtonSet{}}}},
        {"an empty key",
         "in_air_keyboard_element",
         keys,
         {{"buttons", ButtonList{nullptr}},
          {"hovered_keys", ButtonSet{}},
          {"clicked_keys", ButtonSet{}}}},
        {"repeats not an integer",
         "exercise_display_element",
         {{"exericses_repeats_dict", Value(ValueDict{{"walking", Value(1)}})}},
         {{"exericses_repeats_dict", Value(ValueDict{{"walking", Value("many")}})}}},
        {"circle record too short",
         "extremity_circles_element",
         {{"extremity_circles_dict",
           Value(ValueDict{{"a", list({pair(100, 100), Value(false), Value(0)})}})}},
         {{"extremity_circles_dict",
           Value(ValueDict{{"a", list({pair(200, 200), Value(true)})}})}}},
        {"corner not numbers",
         "facebox_display_element",
         {{"tl", pair(10, 10)}, {"br", pair(50, 50)}},
         {{"tl", list({Value("x"), Value(1)})}, {"br", pair(60, 60)}}},
        {"misspelt parameter",
         "head_pos_display_element",
         {{"headInfo", list({Value(1), Value(2), Value(3)})},
          {"headTl", pair(100, 100)},
          {"headBr", pair(200, 300)}},
         {{"headinfo", list({Value(1), Value(2), Value(3)})}}},
        {"landmarks not points",
         "eye_gaze_display_element",
         {{"headTl", pair(100, 100)},
          {"headBr", pair(200, 200)},
          {"landmarks", list({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4), pair(0.8, 0.4)})},
          {"gaze", pair(0.5, 0.5)}},
         {{"landmarks", list({Value(1)})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        View view(true, true);
        view.update_display_element(c.element, c.good);
        const cv::Mat before = draw(view, c.element);
        EXPECT_THROW(view.update_display_element(c.element, c.bad), TypeError);
        // A NORM_INF of zero means no pixel differs in any channel, so the refused update left the
        // element drawing what the good update set.
        EXPECT_EQ(cv::norm(before, draw(view, c.element), cv::NORM_INF), 0.0);
    }
}

// The exact geometry of the worked examples, against the same primitives drawn at the
// expected coordinates.
TEST_F(DisplayElementDrawing, GeometryOfTheWorkedExamples) {
    // The area of interest is centred on (320, 240) to within one pixel: spacing 0.8 of 640 gives
    // x 63 to 576, and 0.6 of 480 gives y 96 to 384.
    AreaOfInterestElement aoi(480, 640);
    aoi.update({{"width_spacing", Value(0.8)}, {"height_spacing", Value(0.6)}});
    EXPECT_EQ(*aoi.aoi_start(), cv::Point(63, 96));
    EXPECT_EQ(*aoi.aoi_end(), cv::Point(576, 384));
    aoi.update({{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}});
    EXPECT_EQ(*aoi.aoi_start(), cv::Point(160, 120));
    EXPECT_EQ(*aoi.aoi_end(), cv::Point(480, 360));

    NoseBoxElement nose(480, 640);
    nose.update({{"nose_box_size", Value(0.1)},
                 {"nose_point", pair(0.6, 0.45)},
                 {"nose_box_centre", pair(0.03, 0.5)}});
    // Each half-extent is size times the frame side: 0.1 x 640 = 64 and 0.1 x 480 = 48 around the
    // centre (19.2, 240). So x runs from -44.8 to 83.2, cut toward zero to -44 and 83, partly off
    // the frame.
    EXPECT_EQ(*nose.nose_box_start(), cv::Point(-44, 192));
    EXPECT_EQ(*nose.nose_box_end(), cv::Point(83, 288));
    cv::Mat got = blank(), want = blank();
    nose.update_display(got);
    cv::rectangle(want, {-44, 192}, {83, 288}, cv::Scalar(255, 0, 0), 2);
    // The green line runs from the box centre, truncated to (19, 240), to the nose point at 0.6 x
    // 640 = 384 and 0.45 x 480 = 216. The red dot of radius 5 sits on that point.
    cv::line(want, {19, 240}, {384, 216}, cv::Scalar(0, 255, 0), 1);
    cv::circle(want, {384, 216}, 5, cv::Scalar(0, 0, 255), cv::FILLED);
    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0);
    // Without a nose point the dot stays where it was; all empty hides everything.
    nose.update({{"nose_box_size", Value(0.1)},
                 {"nose_point", Value()},
                 {"nose_box_centre", pair(0.5, 0.5)}});
    // An empty nose point keeps the last one, so the dot stays at (384, 216).
    EXPECT_EQ(*nose.nose_point(), cv::Point(384, 216));
    nose.update(
        {{"nose_box_size", Value()}, {"nose_point", Value()}, {"nose_box_centre", Value()}});
    got = blank();
    nose.update_display(got);
    EXPECT_EQ(changed(got, cv::Rect(0, 0, 640, 480)), 0);
    nose.update({{"nose_box_size", Value(0.1)},
                 {"nose_point", Value()},
                 {"nose_box_centre", pair(0.5, 0.5)}});
    nose.update_display(got);
    // Even after the update that hid everything, the stored nose point survives and reappears once
    // a box is set again.
    EXPECT_EQ(got.at<cv::Vec3b>(216, 384), kRed);

    // Head pose axes, below the text: (box, angles) -> red, green, blue ends from the centre.
    struct Axes {
        cv::Point2d tl, br;
        double yaw;
        cv::Point centre, red, green, blue;
    };
    // The box (100, 100)-(200, 300) centres at (150, 200) and gives axes of length 40. Yaw -45
    // puts the red end 40 x cos 45 = 28 to the right and the blue end 28 to the left; at yaw 90
    // red has no length and blue takes all 40. The 99 x 201 box shortens the axes to 39.
    const Axes axes[] = {
        {{100, 100}, {200, 300}, 0, {150, 200}, {190, 200}, {150, 160}, {150, 200}},
        {{100, 100}, {200, 300}, -45, {150, 200}, {178, 200}, {150, 160}, {122, 200}},
        {{101, 100}, {200, 301}, 0, {150, 200}, {189, 200}, {150, 161}, {150, 200}},
        {{100, 100}, {200, 300}, 90, {150, 200}, {150, 200}, {150, 160}, {190, 200}},
    };
    for (const Axes& a : axes) {
        SCOPED_TRACE(a.yaw);
        auto head = HeadPosElement::create({});
        head->update({{"headInfo", list({Value(a.yaw), Value(0), Value(0)})},
                      {"headTl", pair(a.tl.x, a.tl.y)},
                      {"headBr", pair(a.br.x, a.br.y)}});
        cv::Mat g = blank(), w = blank();
        head->update_display(g);
        cv::line(w, a.centre, a.red, cv::Scalar(0, 0, 255), 2);
        cv::line(w, a.centre, a.green, cv::Scalar(0, 255, 0), 2);
        cv::line(w, a.centre, a.blue, cv::Scalar(255, 0, 0), 2);
        const cv::Rect below_text(0, 100, 640, 380);
        // Only the area below y 100 is compared, because the angle text in the top-left corner is
        // not drawn into the expected frame.
        EXPECT_EQ(cv::norm(g(below_text), w(below_text), cv::NORM_INF), 0.0);
    }

    // Gaze with a negative x: vector (-13, -13).
    auto gaze = View(true, true).registry_names();  // the table names the element
    EXPECT_NE(std::find(gaze.begin(), gaze.end(), "eye_gaze_display_element"), gaze.end());
    View view(true, true);
    view.update_display_element(
        "eye_gaze_display_element",
        {{"headTl", pair(100, 100)},
         {"headBr", pair(200, 200)},
         {"landmarks", list({pair(0.2, 0.4), pair(0.4, 0.4), pair(0.6, 0.4), pair(0.8, 0.4)})},
         {"gaze", list({Value(-0.33), Value(0.33), Value(0.1)})}});
    cv::Mat g = draw(view, "eye_gaze_display_element"), w = blank();
    // Each arrow starts midway between a pair of eye landmarks: (0.2, 0.4) and (0.4, 0.4) in the
    // 100-pixel box give (130, 140). Gaze x of -0.33 points left and gaze y of 0.33 points up,
    // each 13 pixels here.
    cv::arrowedLine(w, {130, 140}, {117, 127}, cv::Scalar(0, 255, 0), 3);
    cv::arrowedLine(w, {170, 140}, {157, 127}, cv::Scalar(0, 255, 0), 3);
    EXPECT_EQ(cv::norm(g, w, cv::NORM_INF), 0.0);
}

TEST(HeadPosText, ExactTextAndLineSplitting) {
    // Integral values print without a decimal point, while -45.0 keeps its .0 and 1e-05 stays in
    // exponent form. Each line ends with a space, CR and LF.
    EXPECT_EQ(HeadPosElement::head_pos_text({Value(0), Value(0), Value(0)}),
              "yaw: 0 \r\n pitch: 0 \r\n roll: 0 \r\n");
    EXPECT_EQ(HeadPosElement::head_pos_text({Value(-45.0), Value(12.5), Value(1e-05)}),
              "yaw: -45.0 \r\n pitch: 12.5 \r\n roll: 1e-05 \r\n");

    using Lines = std::vector<std::string>;
    // CR LF is one break, a lone CR or LF each break, and so do vertical tab, form feed and the
    // bytes 0x1c to 0x1e. A break at the very end adds no empty line; empty input gives no lines,
    // and a single LF gives one empty line. The three-byte sequence in the ellipsis case does not
    // split.
    const std::pair<std::string, Lines> cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\v b\f c\x1c"
         "d\x1d"
         "e\x1e"
         "f",
         {"a", " b", " c", "d", "e", "f"}},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9",
         {"a", "b", "c"}},
        {"\xE2\x80\xA6 ellipsis", {"\xE2\x80\xA6 ellipsis"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(split_text_lines(text), lines) << text;

    cv::Mat img = blank();
    // An origin of three values is rejected with AssertionError.
    EXPECT_THROW(HeadPosElement::draw_text(img, "x", {1, 2, 3}), AssertionError);
    try {
        // The one-value origin is checked only for its message: if it throws, the AssertionError
        // carries empty text.
        HeadPosElement::draw_text(img, "x", {1});
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // Without an outline only the white letters are drawn.
    HeadPosElement::TextStyle plain;
    // With no outline colour the text gets no black border, as the zero count below shows.
    plain.outline_color.reset();
    HeadPosElement::draw_text(img, "yaw: 0 \r\n", {0, 0}, plain);
    EXPECT_EQ(count_like(img, cv::Rect(0, 0, 100, 30), kBlack, 10), 0);
    EXPECT_GT(count_like(img, cv::Rect(0, 0, 100, 30), kWhite, 80), 5);
}

TEST(DisplayElementBase, ColourTableFontAndAbstractOperations) {
    DisplayElement a, b;
    const ColourTable expected = {
        {"red", cv::Scalar(0, 0, 255)},   {"blue", cv::Scalar(255, 0, 0)},
        {"green", cv::Scalar(0, 255, 0)}, {"orange", cv::Scalar(0, 165, 255)},
        {"black", cv::Scalar(0, 0, 0)},   {"white", cv::Scalar(255, 255, 255)}};
    EXPECT_EQ(a.colour_dict(), expected);
    // Changing a's table does not reach b, which still reports pure red.
    a.colour_dict()[0].second = cv::Scalar(1, 2, 3);
    EXPECT_EQ(b.colour("red"), cv::Scalar(0, 0, 255));
    EXPECT_EQ(a.font(), cv::FONT_HERSHEY_SIMPLEX);
    cv::Mat img = blank();
    // The base class draws nothing itself: update and update_display both throw
    // NotImplementedError, with an empty message.
    EXPECT_THROW(a.update({}), NotImplementedError);
    EXPECT_THROW(a.update_display(img), NotImplementedError);
    try {
        a.update({});
    } catch (const NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

class InAirKeyboardBlending : public ::testing::Test {
  protected:
    void SetUp() override {
        // At half transparency, a key pixel becomes the mean of the key colour and the frame
        // colour.
        testing::override_setting(data_, "events/keyboard/default_transparency", 0.5);
    }
    testing::TempDataDir data_;
};

TEST_F(InAirKeyboardBlending, KeysBlendByStateAndIdentity) {
    InAirKeyboardElement keyboard;
    EXPECT_EQ(keyboard.alpha(), 0.5);
    auto plain =
        std::make_shared<Button>("", 10, 20, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    auto hovered =
        std::make_shared<Button>("", 100, 20, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    auto pressed =
        std::make_shared<Button>("", 200, 20, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    auto clicked_only =
        std::make_shared<Button>("", 300, 20, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    // The hovered set holds twin, not plain, and plain still draws in its own colour, so set
    // membership goes by object identity, not by equal fields.
    auto twin = std::make_shared<Button>(*plain);  // equal in every field, another object
    keyboard.update({{"buttons", ButtonList{plain, hovered, pressed, clicked_only}},
                     {"hovered_keys", ButtonSet{hovered, pressed, twin}},
                     {"clicked_keys", ButtonSet{pressed, clicked_only}}});
    cv::Mat img(480, 640, CV_8UC3, cv::Scalar(100, 100, 100));
    keyboard.update_display(img);
    // Half of (50, 100, 150) plus half of the grey (100, 100, 100) gives (75, 100, 125).
    EXPECT_EQ(img.at<cv::Vec3b>(30, 20), cv::Vec3b(75, 100, 125));    // own background
    // A hovered key is white: (255 + 100) / 2 = 177.5, stored as 178.
    EXPECT_EQ(img.at<cv::Vec3b>(30, 110), cv::Vec3b(178, 178, 178));  // white, blended
    // A key that is both hovered and clicked is green: 0 blends to 50 and 255 to 178.
    EXPECT_EQ(img.at<cv::Vec3b>(30, 210), cv::Vec3b(50, 178, 50));    // green, blended
    EXPECT_EQ(img.at<cv::Vec3b>(30, 310), cv::Vec3b(75, 100, 125));   // pressed, not hovered
    EXPECT_EQ(img.at<cv::Vec3b>(5, 5), cv::Vec3b(100, 100, 100));
    // Column 80 lies between the first key (x 10 to 70) and the hovered one (x 100 to 160), so it
    // keeps the frame colour.
    EXPECT_EQ(img.at<cv::Vec3b>(30, 80), cv::Vec3b(100, 100, 100));

    // Overlapping keys: the later one in the layout is on top.
    auto first = std::make_shared<Button>("", 10, 100, 60, 40, 1.0, cv::Scalar(0, 0, 200), nullptr);
    auto second =
        std::make_shared<Button>("", 40, 100, 60, 40, 1.0, cv::Scalar(200, 0, 0), nullptr);
    keyboard.update({{"buttons", ButtonList{first, second}},
                     {"hovered_keys", ButtonSet{}},
                     {"clicked_keys", ButtonSet{}}});
    cv::Mat grey(480, 640, CV_8UC3, cv::Scalar(100, 100, 100));
    keyboard.update_display(grey);
    EXPECT_EQ(grey.at<cv::Vec3b>(120, 20), cv::Vec3b(50, 50, 150));
    // In the overlap the result is half of the second key's (200, 0, 0) and half grey, with
    // nothing of the first key. Keys therefore overwrite one another before a single blend.
    EXPECT_EQ(grey.at<cv::Vec3b>(120, 55), cv::Vec3b(150, 50, 50));

    // Label origin: (x + trunc(w * 0.1), y + trunc(h * 0.6)); a 45 x 45 key at (100, 200)
    // puts it at (104, 227).
    cv::Mat overlay(480, 640, CV_8UC3, cv::Scalar(0, 0, 0)), want = overlay.clone();
    // draw_button paints straight into the overlay with no blending, so the result equals a filled
    // rectangle plus the label in white with thickness 2.
    keyboard.draw_button(overlay, 100, 200, 45, 45, 1.0, cv::Scalar(1, 2, 3), "W",
                         cv::Scalar(255, 255, 255));
    cv::rectangle(want, {100, 200}, {145, 245}, cv::Scalar(1, 2, 3), cv::FILLED);
    cv::putText(want, "W", {104, 227}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(255, 255, 255), 2);
    EXPECT_EQ(cv::norm(overlay, want, cv::NORM_INF), 0.0);
}

TEST_F(InAirKeyboardBlending, ZeroAlphaLeavesTheFrameAndAMissingSettingFails) {
    // With transparency 0 the keys are blended at zero weight, and every channel of the frame
    // stays 100.
    testing::override_setting(data_, "events/keyboard/default_transparency", 0);
    InAirKeyboardElement keyboard;
    auto key =
        std::make_shared<Button>("K", 10, 20, 60, 40, 1.0, cv::Scalar(50, 100, 150), nullptr);
    keyboard.update({{"buttons", ButtonList{key}},
                     {"hovered_keys", ButtonSet{}},
                     {"clicked_keys", ButtonSet{}}});
    cv::Mat img(480, 640, CV_8UC3, cv::Scalar(100, 100, 100));
    keyboard.update_display(img);
    // reshape(1) turns the three channels into one, so countNonZero checks every byte.
    EXPECT_EQ(cv::countNonZero(img.reshape(1) != 100), 0);

    testing::override_setting(data_, "events/keyboard/default_transparency", nullptr);
    // The transparency is read when the element is constructed, so with the setting null,
    // construction itself raises KeyError.
    EXPECT_THROW(InAirKeyboardElement(), KeyError);
}

}  // namespace
}  // namespace vantor::display_elements_test
