// The head primitives from synthetic landmark maps against thresholds set in the test.
#include "head_module/head_position.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/errors.hpp"
#include "head_fixtures.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::head_position_test {
namespace {

using testing::face_landmarks;
using testing::FaceShape;

// Each test starts from the thresholds and nose-box values that SetUp writes into data_. Every
// expected primitive list in this file is worked out from those numbers, so changing one here
// means reworking the cases.
class HeadPositionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cases below show turn_left holding at a ratio of 0.8 and turn_right at 1.25 and
        // above. The threshold key is raise_eyebrow, while the primitive it governs is reported as
        // raise_eye_brow.
        testing::override_setting(data_, "modules/head",
                                  {{"smiling", 0.3},
                                   {"open_mouth", 0.15},
                                   {"fish_face", 0.2},
                                   {"raise_eyebrow", 0.1},
                                   {"eyes_close", 0.2},
                                   {"turn_left", 0.8},
                                   {"turn_right", 1.25},
                                   {"gestures_max_pos_queue", 5}});
        // With size 0.25 around (0.5, 0.5), the nose cases treat 0.25 and 0.75 on each axis as
        // still inside the box. Only a nose point beyond them makes a nose direction hold.
        testing::override_setting(data_, "events/nose_tracking",
                                  {{"nose_box_percentage_size", 0.25},
                                   {"nose_box_centre_X", 0.5},
                                   {"nose_box_centre_Y", 0.5}});
    }

    // The primitives that hold, in the order they are listed.
    static std::vector<std::string> holding(const HeadPosition& position) {
        // Walks primitive_names in its fixed order, so every expected list must follow that order.
        // A primitive with no value fails the test through EXPECT_TRUE and counts as not holding.
        std::vector<std::string> out;
        for (const auto& name : HeadPosition::primitive_names()) {
            const auto state = position.get_primitive(name);
            EXPECT_TRUE(state.has_value()) << name;
            if (state.value_or(false)) out.push_back(name);
        }
        return out;
    }

    // Owns the data folder the overrides are written into. There is one per fixture object, and
    // gtest builds a new fixture for each test.
    testing::TempDataDir data_;
};

TEST_F(HeadPositionTest, ThresholdsAreInclusive) {
    struct Case {
        const char* what;
        FaceShape shape;
        std::vector<std::string> expected;
    };
    // Copies the default FaceShape and applies one change, so each case differs from the default
    // only in the fields its lambda sets.
    const auto shape = [](auto change) {
        FaceShape f;
        change(f);
        return f;
    };
    // Turn cases: with 3 at 100 and 13 at 280, nose_bottom 180 gives 80 / 100 = 0.8 and 200 gives
    // 100 / 80 = 1.25, each exactly on its bound. At 280 the denominator is zero and the ratio
    // infinite. Lip openings 9 and 11 sit either side of the default: below it open_mouth drops,
    // and above it smiling drops while open_mouth holds.
    const std::vector<Case> cases{
        // Width 0.3 = "smiling", mar 0.15 = "open_mouth": both hold at the bounds.
        {"at the bounds", FaceShape{}, {"smiling", "open_mouth", "nose_point"}},
        {"mouth open a pixel more",
         shape([](FaceShape& f) { f.lip_opening = 11; }),
         {"open_mouth", "nose_point"}},
        {"closed wide mouth",
         shape([](FaceShape& f) { f.lip_opening = 9; }),
         {"smiling", "nose_point"}},
        {"narrower", shape([](FaceShape& f) { f.mouth_width = 58; }), {"open_mouth", "nose_point"}},
        {"fish face at its bound",
         shape([](FaceShape& f) { f.mouth_width = 40; }),
         {"open_mouth", "fish_face", "nose_point"}},
        {"eyebrows at their bound",
         shape([](FaceShape& f) { f.brow_height = 20; }),
         {"smiling", "open_mouth", "raise_eye_brow", "nose_point"}},
        {"eyebrows raised",
         shape([](FaceShape& f) { f.brow_height = 21; }),
         {"smiling", "open_mouth", "raise_eye_brow", "nose_point"}},
        {"eyes closed at the bound",
         shape([](FaceShape& f) { f.lid_opening = 8; }),
         {"smiling", "open_mouth", "eyes_close", "nose_point"}},
        {"eyes nearly closed",
         shape([](FaceShape& f) { f.lid_opening = 9; }),
         {"smiling", "open_mouth", "nose_point"}},
        // Turn ratio d(33, 3) / d(33, 13) with 3 at 100 and 13 at 280.
        {"turn 0.8",
         shape([](FaceShape& f) { f.nose_bottom = 180; }),
         {"smiling", "open_mouth", "turn_left", "nose_point"}},
        {"turn 1.25",
         shape([](FaceShape& f) { f.nose_bottom = 200; }),
         {"smiling", "open_mouth", "turn_right", "nose_point"}},
        {"turn infinite",
         shape([](FaceShape& f) { f.nose_bottom = 280; }),
         {"smiling", "open_mouth", "turn_right", "nose_point"}},
        // Jaw width 0: infinite width ratio (smiling; fish face not), infinite eyebrow ratio.
        {"no jaw",
         shape([](FaceShape& f) { f.jaw_right = 100; }),
         {"smiling", "open_mouth", "raise_eye_brow", "nose_point"}},
        // 0 / 0: NaN compares false, so neither smiling nor fish face.
        {"no jaw, no mouth width",
         shape([](FaceShape& f) {
             f.jaw_right = 100;
             f.mouth_width = 0;
         }),
         {"open_mouth", "raise_eye_brow", "nose_point"}},
    };
    // The default shape's brows sit at the bound (0.1); elsewhere they are lowered to 0.095.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaceShape f = c.shape;
        // The brow height is chosen from the case label. A case whose label mentions eyebrows or
        // jaw keeps its own brow height, so renaming a case can silently change its expected
        // raise_eye_brow result.
        if (std::string(c.what).find("eyebrows") == std::string::npos &&
            std::string(c.what).find("jaw") == std::string::npos) {
            f.brow_height = 19;
        }
        // A new HeadPosition per case, because a position takes its thresholds when it is built,
        // as the in-memory settings test shows.
        HeadPosition position(face_landmarks(f));
        EXPECT_EQ(holding(position), c.expected);
    }
}

TEST_F(HeadPositionTest, NoseAgainstTheNoseBoxWithStrictBounds) {
    struct Case {
        double x, y;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {0.2, 0.5, {"nose_right"}},
        {0.8, 0.5, {"nose_left"}},
        {0.5, 0.2, {"nose_up"}},
        {0.5, 0.8, {"nose_down"}},
        {0.25, 0.5, {}},
        {0.5, 0.5, {}},
        {0.75, 0.75, {}},
        {0.1, 0.9, {"nose_right", "nose_down"}},
        {0.9, 0.1, {"nose_left", "nose_up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        FaceShape f;
        // Brows below their bound and a just-closed mouth leave smiling and nose_point as the only
        // face primitives that hold, so the nose directions are the only part that varies.
        f.brow_height = 19;
        f.lip_opening = 9;
        f.nose_point = {c.x, c.y};
        std::vector<std::string> expected{"smiling", "nose_point"};
        // Nose directions come after smiling and nose_point in primitive_names order, with right
        // before down and left before up, so each case's list is appended.
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(holding(HeadPosition(face_landmarks(f))), expected);
    }
}

TEST_F(HeadPositionTest, SettingsChangedInMemoryApplyFromTheNextPosition) {
    FaceShape f;
    f.brow_height = 19;
    f.lip_opening = 9;
    f.nose_point = {0.2, 0.5};
    // Built before the edits. Its primitives keep the values computed then, as the later checks on
    // before show.
    const HeadPosition before(face_landmarks(f));
    auto& editor = Config::instance().get_editor();
    // The nose box handler moves the centre in memory.
    editor.update("events/nose_tracking/nose_box_centre_X", 0.3);
    // 0.31 is just above the default mouth-width ratio of 0.3, so smiling drops. With the centre
    // at 0.3 the box spans 0.05 to 0.55, which puts the nose at x 0.2 inside it.
    editor.update("modules/head/smiling", 0.31);
    const HeadPosition after(face_landmarks(f));
    EXPECT_EQ(before.get_primitive("nose_right"), true);
    EXPECT_EQ(before.get_primitive("smiling"), true);
    EXPECT_EQ(after.get_primitive("nose_right"), false);
    EXPECT_EQ(after.get_primitive("smiling"), false);

    // The key is "raise_eyebrow"; one named like the primitive is not consulted.
    editor.update("modules/head/raise_eyebrow", 0.2);
    // Brows at 0.095 fall below raise_eyebrow at 0.2 but clear 0.01, so a false result proves the
    // added key went unread.
    editor.add("modules/head", 0.01, "raise_eye_brow");
    EXPECT_EQ(HeadPosition(face_landmarks(f)).get_primitive("raise_eye_brow"), false);
}

TEST_F(HeadPositionTest, WithoutAFaceNothingIsComputed) {
    const PrimitiveNames used{"smiling", "nose_point", "nod"};
    // A null landmark map keeps the used names but computes nothing: every primitive, landmark and
    // biometric lookup comes back empty.
    const HeadPosition none(nullptr, used);
    EXPECT_EQ(none.get_primitive("smiling"), std::nullopt);
    EXPECT_EQ(none.get_primitive("nose_point"), std::nullopt);
    EXPECT_EQ(none.get_landmark("nose_point"), std::nullopt);
    EXPECT_TRUE(none.get_biometrics().empty());
    EXPECT_EQ(none.get_primitives_names(), used);
    EXPECT_TRUE(HeadPosition(nullptr).get_primitives_names().empty());

    // With a face: every primitive is computed, the used set is what is reported, and a name
    // outside the twelve has no value.
    const HeadPosition face(face_landmarks(), used);
    EXPECT_EQ(face.get_primitives_names(), used);
    EXPECT_EQ(face.get_primitive("nod"), std::nullopt);
    EXPECT_TRUE(face.get_primitive("turn_right").has_value());
    EXPECT_EQ(face.get_landmark("nose_point"), (std::vector<double>{0.5, 0.5}));
    // Landmarks are looked up by their index written as text, as well as by the name nose_point.
    // The fixture's map has no entry "68".
    EXPECT_EQ(face.get_landmark("3"), (std::vector<double>{100, 100}));
    EXPECT_EQ(face.get_landmark("68"), std::nullopt);
    EXPECT_EQ(face.get_biometrics().size(), 6u);
}

TEST_F(HeadPositionTest, SettingErrorsNameTheirKey) {
    struct Case {
        const char* path;
        nlohmann::ordered_json value;  // null: removed
        bool needs_face;
        const char* kind;
        const char* named;
    };
    const std::vector<Case> cases{
        {"modules/head", nullptr, false, "key", "JSON path does not exist"},
        {"modules/head", 3, false, "type", "modules/head"},
        {"modules/head/eyes_close", nullptr, true, "key", "modules/head/eyes_close"},
        {"modules/head/raise_eyebrow", "0.1", true, "type", "modules/head/raise_eyebrow"},
        {"modules/head/turn_right", true, true, "type", "modules/head/turn_right"},
        {"events/nose_tracking/nose_box_centre_Y", nullptr, true, "key",
         "JSON path does not exist"},
        {"events/nose_tracking/nose_box_percentage_size", "big", true, "type",
         "events/nose_tracking/nose_box_percentage_size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // SetUp rewrites every default before each case, so the setting the previous case removed
        // or mistyped is restored first.
        SetUp();
        testing::override_setting(data_, c.path, c.value);
        for (const bool face : {false, true}) {
            // A setting marked needs_face is read only when landmarks are given, so without a face
            // it must be accepted. The modules/head object itself is checked even with a null map.
            const bool fails = face || !c.needs_face;
            try {
                // Constructing is enough, because any bad setting surfaces as an exception from
                // the constructor.
                HeadPosition position(face ? face_landmarks() : nullptr);
                EXPECT_FALSE(fails) << "accepted with face " << face;
            } catch (const KeyError& e) {
                EXPECT_TRUE(fails);
                EXPECT_STREQ(c.kind, "key");
                EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            } catch (const TypeError& e) {
                EXPECT_TRUE(fails);
                EXPECT_STREQ(c.kind, "type");
                EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            }
        }
    }

    // SetUp restores the settings the last case broke, so only the malformed nose_point, with one
    // coordinate instead of two, is left to fail.
    SetUp();
    auto map = face_landmarks();
    (*map)["nose_point"] = std::vector<double>{0.5};
    EXPECT_THROW(HeadPosition p(map), ValueError);
}

}  // namespace
}  // namespace vantor::head_position_test
