// The shipped modes, from the default data files, through the mode controller, the handler
// registry and the event mapper, on scripted hands and a scripted face: the area of interest
// across the fist's cycle, and the README's worked example of a mode of one's own.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/raw_data.hpp"
#include "facade_support.hpp"
#include "mode_controller.hpp"
#include "platform/recording/recording_input.hpp"
#include "support/source_dir.hpp"
#include "tools/config.hpp"

namespace vantor::default_modes_test {
namespace {

constexpr const char* kAreaElement = "area_of_interest_element";

class DefaultModesTest : public ::testing::Test {
  protected:
    void frame(ModeController& controller) {
        controller.change_mode_if_needed();
        model_->process_frame(cv::Mat(4, 4, CV_8UC3));
    }
    // The arguments of the last update of the area's rectangle; empty when it was hidden.
    ValueDict last_area_update() const {
        for (auto it = view_->updates.rbegin(); it != view_->updates.rend(); ++it) {
            if (it->first == kAreaElement) return it->second;
        }
        ADD_FAILURE() << "the area of interest was never drawn";
        return {};
    }
    // The right hand faces the camera with its palm centre on the frame's middle.
    void show_hand() {
        hand_.script().set("Right", "palm_facing_camera", true);
        hand_.script().after = [](RawData& raw, const cv::Mat&) {
            raw.add_landmark("Right", "palm_center", std::vector<double>{0.5, 0.5});
        };
    }
    void hide_hand() {
        hand_.script().bodyparts.clear();
        hand_.script().after = nullptr;
    }

    testing::TempDataDir data_;
    testing::ScopedFakeModule hand_{"hand", {"Left", "Right"}};
    testing::ScopedFakeModule head_{"head", {"head"}};
    std::shared_ptr<Model> model_ = std::make_shared<Model>();
    std::shared_ptr<testing::RecordingHandlerView> view_ =
        std::make_shared<testing::RecordingHandlerView>();
    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
};

// Leaving the nose mouse hides the rectangle; the hand mouse, which maps through the same area,
// must show it again.
TEST_F(DefaultModesTest, TheAreaOfInterestIsDrawnAgainInHandMouseAfterTheNoseMouse) {
    ModeController controller(model_, view_, system_);
    ASSERT_EQ(controller.get_current_mode(), "hand_mouse");
    const ValueDict shown = last_area_update();
    ASSERT_FALSE(shown.empty());

    // The face is in view throughout; the nose pointer maps it through the area.
    head_.script().set("head", "nose_point", true);
    head_.script().after = [](RawData& raw, const cv::Mat&) {
        raw.add_landmark("head", "nose_point", std::vector<double>{0.5, 0.5});
    };
    const std::vector<std::string> cycle = {"in_air_keyboard", "nose_mouse", "idle"};
    for (const auto& mode : cycle) {
        controller.set_next_mode();
        frame(controller);
        frame(controller);
        ASSERT_EQ(controller.get_current_mode(), mode);
        EXPECT_EQ(last_area_update().empty(), mode == "idle") << mode;
    }
    EXPECT_FALSE(system_->calls().empty());  // the nose moved the pointer

    controller.set_next_mode();
    frame(controller);
    ASSERT_EQ(controller.get_current_mode(), "hand_mouse");
    show_hand();
    frame(controller);
    frame(controller);
    EXPECT_EQ(last_area_update(), shown);
    EXPECT_EQ(view_->mode_names(), (std::vector<std::string>{"hand_mouse", "in_air_keyboard",
                                                             "nose_mouse", "idle", "hand_mouse"}));
    hide_hand();
    controller.close();
    EXPECT_TRUE(system_->held().empty());
}

// The README's JSON block under "Worked example", as it stands.
nlohmann::ordered_json readme_example() {
    std::ifstream file(std::filesystem::path(VANTOR_SOURCE_DIR) / "README.md");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto section = text.find("### Worked example");
    const auto open = text.find("```json\n", section);
    const auto close = text.find("```", open + 8);
    if (section == std::string::npos || open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "README.md has no JSON block under \"Worked example\"";
        return {};
    }
    // One member of "modes", shown with its trailing comma.
    std::string member = text.substr(open + 8, close - open - 8);
    while (!member.empty() &&
           (std::isspace(static_cast<unsigned char>(member.back())) || member.back() == ',')) {
        member.pop_back();
    }
    return nlohmann::ordered_json::parse("{" + member + "}");
}

TEST_F(DefaultModesTest, TheReadmeExampleMakesASmileRightClickInNoseMouse) {
    const auto example = readme_example();
    ASSERT_TRUE(example.contains("nose_mouse")) << example.dump();
    // The example adds one entry to the shipped mode.
    auto modes = testing::read_data_file(data_, "mode_controller.json");
    auto expected = modes["modes"]["nose_mouse"];
    expected.push_back("smile_right_click");
    EXPECT_EQ(example["nose_mouse"], expected);
    modes["modes"]["nose_mouse"] = example["nose_mouse"];
    testing::write_data_file(data_, "mode_controller.json", modes);

    ModeController controller(model_, view_, system_);
    controller.set_next_mode("nose_mouse");
    frame(controller);
    ASSERT_EQ(controller.get_current_mode(), "nose_mouse");
    EXPECT_TRUE(model_->get_event_names().contains("smile_right_click"));

    // A smile held for the configured count of frames clicks once, however long it lasts.
    head_.script().set("head", "smiling", true);
    const int count = Config::instance().get_data("events/mouth_events/trigger_count").get<int>();
    for (int i = 0; i < count - 1; ++i) frame(controller);
    EXPECT_TRUE(system_->calls().empty());
    for (int i = 0; i < count; ++i) frame(controller);
    EXPECT_EQ(system_->calls(), (std::vector<std::string>{"button right down", "button right up"}));
    head_.script().set("head", "smiling", false);
    frame(controller);
    controller.close();
    EXPECT_TRUE(system_->held().empty());
}

}  // namespace
}  // namespace vantor::default_modes_test
