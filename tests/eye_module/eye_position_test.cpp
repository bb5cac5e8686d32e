// The eye position's two primitives and landmarks, and the eye gesture's queue bound.
#include "eye_module/eye_position.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/position_tracker.hpp"
#include "eye_module/eye_gesture.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::eye_position_test {
namespace {

// The head box and pose are fixed; an empty nose vector models the pose network finding nobody,
// and an empty gaze vector models a gaze with no value.
std::shared_ptr<LandmarkMap> eye_data(std::vector<double> gaze, std::vector<double> nose) {
    auto map = std::make_shared<LandmarkMap>();
    (*map)["headBox_tl"] = std::vector<double>{100, 80};
    (*map)["headBox_br"] = std::vector<double>{220, 230};
    (*map)["headPos"] = std::vector<double>{3, -4, 1};
    (*map)["eye_gaze"] = std::move(gaze);
    (*map)["nose3D"] = std::move(nose);
    return map;
}

// Each case gives the map, the names passed as used primitives, and the expected answers: an empty
// gaze or nose gives false, and no map gives nullopt for both.
TEST(EyePosition, PrimitivesFollowTheGazeAndTheNosePoint) {
    struct Case {
        const char* name;
        std::shared_ptr<LandmarkMap> data;
        std::optional<PrimitiveNames> used;
        std::optional<bool> gaze;
        std::optional<bool> nose3d;
    };
    const std::vector<Case> cases = {
        {"a face and a person", eye_data({0.1, 0.2, -0.9}, {50, 1, 2}), PrimitiveNames{"gaze"},
         true, true},
        {"a face, nobody for the pose network", eye_data({0.1, 0.2, -0.9}, {}), std::nullopt, true,
         false},
        {"an empty gaze", eye_data({}, {50, 1, 2}), PrimitiveNames{}, false, true},
        {"no face", nullptr, PrimitiveNames{"gaze", "nose3d"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The names given are reported back unchanged by get_primitives_names, and nullopt is
        // reported as an empty list.
        const EyePosition p(c.data, c.used);
        EXPECT_EQ(p.get_primitive("gaze"), c.gaze);
        EXPECT_EQ(p.get_primitive("nose3d"), c.nose3d);
        // A primitive the eye position does not define always answers nullopt, whatever the data.
        EXPECT_EQ(p.get_primitive("index_pinched"), std::nullopt);
        EXPECT_EQ(p.get_primitives_names(), c.used.value_or(PrimitiveNames{}));
    }
}

TEST(EyePosition, LandmarksAreTheFramesOwn) {
    const auto data = eye_data({0.1, 0.2, -0.9}, {});
    const EyePosition p(data, PrimitiveNames{"gaze", "nose3d", "blink"});
    EXPECT_EQ(p.get_landmark("headBox_tl"), (std::vector<double>{100, 80}));
    // Empty, not absent: the pose network found nobody.
    EXPECT_EQ(p.get_landmark("nose3D"), std::vector<double>{});
    // A name the frame's map lacks gives nullopt, unlike the empty nose3D above.
    EXPECT_EQ(p.get_landmark("left_eye"), std::nullopt);
    EXPECT_EQ(p.get_primitive("blink"), std::nullopt);
    EXPECT_EQ(p.get_primitives_names(), (PrimitiveNames{"gaze", "nose3d", "blink"}));
    // Without a map, every landmark is absent.
    EXPECT_EQ(EyePosition(nullptr).get_landmark("headBox_tl"), std::nullopt);
}

TEST(EyeGesture, KeepsTheConfiguredNumberOfPositions) {
    testing::TempDataDir data;
    auto tracker = std::make_shared<PositionTracker>("eye", position_factory_of<EyePosition>());
    Config::instance().get_editor().update("modules/eye/gestures_max_pos_queue", 3);
    // The predicate accepts any non-null position, so every update in the loop below succeeds.
    EyeGesture gesture(
        "gaze_nose3d_gesture", [](const auto& p) { return p != nullptr; }, tracker);
    // A later change applies to gestures made afterwards only.
    Config::instance().get_editor().update("modules/eye/gestures_max_pos_queue", 10);
    std::vector<std::shared_ptr<Position>> seen;
    for (int i = 0; i < 5; ++i) {
        RawData raw;
        raw.add_landmark("eye", "eye_gaze", std::vector<double>{0.0, 0.0, static_cast<double>(i)});
        raw.add_landmark("eye", "nose3D", std::vector<double>{50, 0, 0});
        tracker->update(raw);
        EXPECT_TRUE(gesture.update());
        seen.push_back(tracker->get_current_position());
    }
    // The bound of 3 was read when the gesture was built, so after five updates only the last
    // three positions remain, oldest first; 0 returns the whole queue and 2 returns the newest
    // two.
    EXPECT_EQ(gesture.get_last_n_positions(0),
              (std::vector<std::shared_ptr<Position>>{seen[2], seen[3], seen[4]}));
    EXPECT_EQ(gesture.get_last_n_positions(2),
              (std::vector<std::shared_ptr<Position>>{seen[3], seen[4]}));
    // Frames held counts all five updates, not only those still in the queue.
    EXPECT_EQ(gesture.get_frames_held(), 5);

    // Both 0 and 2.5 make the constructor throw an Error whose message names the key.
    for (const auto& bad : {nlohmann::ordered_json(0), nlohmann::ordered_json(2.5)}) {
        Config::instance().get_editor().update("modules/eye/gestures_max_pos_queue", bad);
        try {
            EyeGesture g(
                "gaze_nose3d_gesture", [](const auto&) { return true; }, tracker);
            ADD_FAILURE() << bad.dump();
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("modules/eye/gestures_max_pos_queue"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace vantor::eye_position_test
