// The shipped in-air keyboard mode, from the default data files, through the mode controller, the
// handler registry and the event mapper, on scripted hands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/model.hpp"
#include "core/raw_data.hpp"
#include "facade_support.hpp"
#include "mode_controller.hpp"
#include "platform/recording/recording_input.hpp"
#include "tools/button.hpp"

namespace vantor::in_air_keyboard_mode_test {
namespace {

using Names = std::unordered_set<std::string>;

TEST(InAirKeyboardMode, TheDefaultModeDrawsTheKeyboardUnderTheFingertipAndClearsItWhenLeft) {
    testing::TempDataDir data;
    testing::ScopedFakeModule hand("hand", {"Left", "Right"});
    auto model = std::make_shared<Model>();
    auto view = std::make_shared<testing::RecordingHandlerView>();
    auto system = std::make_shared<platform::RecordingInput>();
    system->set_cursor({500, 400});
    ModeController controller(model, view, system);
    const auto frame = [&] {
        controller.change_mode_if_needed();
        model->process_frame(cv::Mat(4, 4, CV_8UC3));
    };

    // The right hand faces the camera with its index fingertip on the centre of "q".
    hand.script().set("Right", "palm_facing_camera", true);
    hand.script().after = [](RawData& raw, const cv::Mat&) {
        raw.add_landmark("Right", "index_tip", std::vector<double>{59.0 / 640, 45.0 / 480});
    };
    controller.set_next_mode("in_air_keyboard");
    frame();
    ASSERT_EQ(controller.get_current_mode(), "in_air_keyboard");
    EXPECT_EQ(model->get_event_names(),
              (Names{"keyboard_active", "keyboard_click", "hand_mode_switch"}));
    frame();

    ASSERT_FALSE(view->display_updates.empty());
    const auto& [name, args] = view->display_updates.back();
    EXPECT_EQ(name, "in_air_keyboard_element");
    ASSERT_EQ(args.size(), 3u);
    const auto& keys = std::get<ButtonList>(args[0].second);
    EXPECT_EQ(keys.size(), 35u);  // the letters layout
    const auto& hovered = std::get<ButtonSet>(args[1].second);
    ASSERT_EQ(hovered.size(), 1u);
    EXPECT_EQ((*hovered.begin())->text, "q");
    // Every key of the start layout lies inside the 640 x 480 frame, in its upper half or so,
    // leaving room to see the hand.
    for (const auto& key : keys) {
        EXPECT_GE(key->x, 0) << key->text;
        EXPECT_LE(key->x + key->width, 640) << key->text;
        EXPECT_GE(key->y, 0) << key->text;
        EXPECT_LE(key->y + key->height, 260) << key->text;
    }
    EXPECT_TRUE(system->calls().empty());

    // Leaving the mode removes the keyboard from the preview.
    controller.set_next_mode("idle");
    frame();
    const auto& cleared = view->display_updates.back();
    EXPECT_EQ(cleared.first, "in_air_keyboard_element");
    EXPECT_TRUE(std::get<ButtonList>(cleared.second[0].second).empty());
    controller.close();
    EXPECT_TRUE(system->held().empty());
}

}  // namespace
}  // namespace vantor::in_air_keyboard_mode_test
