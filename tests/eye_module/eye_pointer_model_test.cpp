// The gaze cursor through the whole engine: a scripted eye detector feeds the model, the eye
// position and gesture carry the landmarks, and the default "eye_pointer" entry moves the
// recording backend's pointer through the real handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/errors.hpp"
#include "core/model.hpp"
#include "event_mapper.hpp"
#include "eye_module/eye_gesture.hpp"
#include "eye_module/eye_position.hpp"
#include "facade/facade_support.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "module_table.hpp"
#include "platform/recording/recording_input.hpp"
#include "support/fake_clock.hpp"
#include "tools/config.hpp"

namespace vantor::eye_pointer_model_test {
namespace {

using nlohmann::ordered_json;

// Writes the ten eye landmarks of one face, or nothing when told there is no face.
class ScriptedEyeDetector : public LandmarkDetector {
  public:
    // Held by shared pointer in both the module fixture and every detector it builds, so a test
    // can flip face or change gaze and nose, and the next frame's detection picks that up; the
    // defaults are the gaze and nose values the first test's expected cursor position is worked
    // from.
    struct Script {
        bool face = true;
        std::vector<double> gaze = {0.1, -0.095, 0.5};
        std::vector<double> nose = {55, 2, -5};
    };
    explicit ScriptedEyeDetector(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    // The frame's pixels are never read; with face false nothing is added, so the "eye" tracker
    // gets no landmarks for that frame.
    void get_raw_data(RawData& raw_data, const cv::Mat&) override {
        if (!script_->face) return;
        raw_data.add_landmark("eye", "headBox_tl", std::vector<double>{250, 120});
        raw_data.add_landmark("eye", "headBox_br", std::vector<double>{390, 300});
        raw_data.add_landmark("eye", "headPos", std::vector<double>{1, -2, 0.5});
        // These five points are fixed and only need to be present; gaze and nose are the only
        // values taken from the script.
        for (const char* name : {"left_eye_OpenVino", "right_eye_OpenVino", "nose_tip_OpenVino",
                                 "left_lip_corner_OpenVino", "right_lip_corner_OpenVino"}) {
            raw_data.add_landmark("eye", name, std::vector<double>{0.5, 0.5});
        }
        raw_data.add_landmark("eye", "eye_gaze", script_->gaze);
        raw_data.add_landmark("eye", "nose3D", script_->nose);
    }

  private:
    std::shared_ptr<Script> script_;
};

// The eye modality with the real position and gesture classes and a scripted detector.
class ScopedScriptedEyeModule {
  public:
    ScopedScriptedEyeModule() {
        ModuleSettings s;
        s.position_class = position_factory_of<EyePosition>();
        s.gesture_class = gesture_class_of<EyeGesture>();
        // The capture copies the shared pointer to the already-initialised script member, so every
        // detector this type builds shares one Script.
        s.landmark_detector_class = [script = script]() -> std::unique_ptr<LandmarkDetector> {
            return std::make_unique<ScriptedEyeDetector>(script);
        };
        s.tracker_names = {"eye"};
        type_ = std::make_unique<ModuleType>(std::move(s));
        // Points the "eye" module class at this fixture's type. The lambdas capture this, which is
        // why copying is deleted and why the destructor must clear the override before type_ goes
        // away.
        set_module_class_override("eye",
                                  ModuleClass{[this]() -> ModuleType& { return *type_; },
                                              [this] { return std::make_shared<Module>(*type_); }});
    }
    ~ScopedScriptedEyeModule() { set_module_class_override("eye", std::nullopt); }
    ScopedScriptedEyeModule(const ScopedScriptedEyeModule&) = delete;
    ScopedScriptedEyeModule& operator=(const ScopedScriptedEyeModule&) = delete;

    std::shared_ptr<ScriptedEyeDetector::Script> script =
        std::make_shared<ScriptedEyeDetector::Script>();

  private:
    std::unique_ptr<ModuleType> type_;
};

// Writes through the Config singleton's editor, so the value is global and each test sets the keys
// it relies on.
void set_eye(const std::string& key, const ordered_json& value) {
    Config::instance().get_editor().update("modules/eye/" + key, value);
}

// The worked set-up of the mapping that puts kGaze from kNose at (0.25, 0.5).
void worked_mapping() {
    // Unit coefficients with every cross term and x_bias at zero, so the mapping reduces to a
    // plain projection of the gaze ray from the nose point.
    set_eye("screen_w", 48);
    set_eye("screen_h", 27);
    set_eye("camera_h", 1);
    set_eye("distance_bias", 5);
    set_eye("ys_calibrate", 0);
    for (const char* k : {"x_l_coefficient", "x_r_coefficient", "y_coefficient"}) set_eye(k, 1);
    for (const char* k : {"x_bias", "x_r_y_coefficient", "y_x_coefficient"}) set_eye(k, 0);
}

// Member order matters: clock must exist before clock_override takes it, and destruction runs in
// reverse, so the override ends before the fake clock does.
struct EyeEngine {
    testing::TempDataDir data;
    FakeClock clock;
    ScopedClockOverride clock_override{clock};
    ScopedScriptedEyeModule eye;
    std::shared_ptr<platform::RecordingInput> system = std::make_shared<platform::RecordingInput>();
    // The recording input is handed to the handlers, so every pointer move they make lands in
    // system, where the test reads it.
    std::shared_ptr<GestureEventHandlers> handlers = std::make_shared<GestureEventHandlers>(
        [](std::optional<std::string>) {}, std::make_shared<testing::RecordingHandlerView>(),
        system);
    cv::Mat frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(40));

    // Advances the fake clock by 1/30 s before each frame; for example, 3 frames add 0.1 s.
    void run(Model& model, int frames) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(1.0 / 30.0);
            model.process_frame(frame);
        }
    }
};

TEST(EyePointerThroughTheModel, ThePointerReachesTheGazedPoint) {
    EyeEngine e;
    worked_mapping();
    // Starting away from the target means passing the check proves the handlers actually moved the
    // pointer.
    e.system->set_cursor({10, 10});
    EventMapper mapper(e.handlers);
    Model model;
    // The second list names entries to remove and the third entries to add, as the closing call
    // that switches eye_pointer off shows.
    mapper.switch_events_in_model(model, {}, {"eye_pointer"});

    e.run(model, 3);
    EXPECT_EQ(e.system->cursor_position(), (platform::PixelPoint{480, 540}));

    // The face lost: the gesture ends and the pointer stays.
    e.eye.script->face = false;
    // Reset so that any stray move during the faceless frames would show.
    e.system->set_cursor({10, 10});
    e.run(model, 2);
    EXPECT_EQ(e.system->cursor_position(), (platform::PixelPoint{10, 10}));
    mapper.switch_events_in_model(model, {"eye_pointer"}, {});
    // Once the entry is removed, the backend must hold nothing.
    EXPECT_TRUE(e.system->held().empty());
}

TEST(EyePointerThroughTheModel, AnEntryThatLeavesMoveUnboundFailsTheModeLoad) {
    EyeEngine e;
    // Adds an entry with empty triggers to the temp events.json, rewritten once per event type.
    auto events = testing::read_data_file(e.data, "events.json");
    for (const char* type : {"EyeTrackingEvent", "EyeMode2Event"}) {
        events["unbound_eye"] = {{"type", type},
                                 {"args", ordered_json::object()},
                                 {"bodypart_names_to_type", {{"eye", "eye"}}},
                                 {"triggers", ordered_json::object()}};
        testing::write_data_file(e.data, "events.json", events);
        // A fresh mapper and model for each type, so the first failure cannot affect the second.
        EventMapper mapper(e.handlers);
        Model model;
        try {
            mapper.switch_events_in_model(model, {}, {"unbound_eye"});
            ADD_FAILURE() << type << " was built without its move trigger";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.parts(), (std::vector<std::string>{
                                         "The event ", "unbound_eye", " of type ", type,
                                         " needs its trigger ", "move", " bound in events.json"}));
        }
    }
}

// No EyeEngine here, so there is no scripted override and the real eye module is loaded, which
// needs its network files.
TEST(EyePointerThroughTheModel, WithoutTheNetworkFilesTheModeLoadFailsNamingTheFile) {
    testing::TempDataDir data;
    // An ml_models folder without the eye networks, whatever this checkout holds.
    std::filesystem::remove(data.path() / "ml_models");
    // An empty ml_models folder, so the network lookup fails however the checkout is laid out.
    std::filesystem::create_directory(data.path() / "ml_models");
    auto system = std::make_shared<platform::RecordingInput>();
    auto handlers = std::make_shared<GestureEventHandlers>(
        [](std::optional<std::string>) {}, std::make_shared<testing::RecordingHandlerView>(),
        system);
    EventMapper mapper(handlers);
    Model model;
    // Two attempts: a failed load must leave no events and no eye module behind, so the second
    // attempt fails in exactly the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            mapper.switch_events_in_model(model, {}, {"eye_pointer"});
            ADD_FAILURE() << "the eye mode loaded without its networks";
        } catch (const FileNotFoundError& e) {
            // The message must name both the missing network file and the script that fetches it.
            const std::string text = describe_exception(e);
            EXPECT_NE(text.find("face-detection-retail-0004"), std::string::npos) << text;
            EXPECT_NE(text.find("fetch_eye_models.sh"), std::string::npos) << text;
        }
        EXPECT_TRUE(model.get_event_names().empty());
        EXPECT_FALSE(model.get_module_names().contains("eye"));
    }
}

}  // namespace
}  // namespace vantor::eye_pointer_model_test
