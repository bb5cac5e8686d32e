// Spoken commands as primitives, and the one-frame speech gesture.
#include "speech_module/speech_position.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/position_tracker.hpp"
#include "speech_module/speech_gesture.hpp"

namespace vantor::speech_position_test {
namespace {

// Builds a landmark map whose only key is the recognised text, with no coordinates; each test case
// hands it to SpeechPosition as the spoken phrase.
std::shared_ptr<const LandmarkMap> phrase(const std::string& text) {
    auto map = std::make_shared<LandmarkMap>();
    (*map)[text] = std::nullopt;
    return map;
}

// One recognised phrase, the commands the position is built with, and the one command expected to
// read true (none when no command matches).
struct MatchCase {
    std::string phrase;
    PrimitiveNames commands;
    std::optional<std::string> matched;
};

// In "please double click here" both "click" (5 characters) and "double click" (12) occur, so only
// "double click" reads true. Matching is a plain substring test: case-sensitive, with no trimming
// and no word boundaries.
TEST(SpeechPosition, TheLongestContainedCommandIsTheOnlyTrueOne) {
    const std::vector<MatchCase> cases = {
        {"", {"click", "double click"}, std::nullopt},
        {"please double click here", {"click", "double click"}, "double click"},
        {"scroll down and click", {"click", "scroll down"}, "scroll down"},
        {"clicking", {"click"}, "click"},     // no word boundaries
        {"Click", {"click"}, std::nullopt},   // exact case
        {" click ", {" click "}, " click "},  // no trimming
        {"open menu", {"click"}, std::nullopt},
        // Equal lengths: byte order decides, whatever order the set yields.
        {"copy and past", {"past", "copy"}, "copy"},
        // Length is counted in characters: "abcdef" (6) is longer than "größe" (5 characters,
        // 7 bytes).
        {"größe abcdef", {"größe", "abcdef"}, "abcdef"},
    };
    for (const auto& c : cases) {
        SpeechPosition p(phrase(c.phrase), c.commands);
        EXPECT_EQ(p.get_primitives_names(), c.commands) << c.phrase;
        // Only the matched command is true; every other listed command reads nullopt, never false.
        for (const auto& command : c.commands) {
            const auto expected =
                c.matched && *c.matched == command ? std::optional<bool>(true) : std::nullopt;
            EXPECT_EQ(p.get_primitive(command), expected) << c.phrase << " / " << command;
        }
        // A name that is not among the commands is also nullopt.
        EXPECT_EQ(p.get_primitive("not a command"), std::nullopt);
    }
}

// With a null map the commands are still listed, but each reads nullopt, and get_landmark throws
// NotImplementedError whatever the data.
TEST(SpeechPosition, WithoutDataEveryCommandHasNoValueButIsListed) {
    SpeechPosition p(nullptr, PrimitiveNames{"click", "stop"});
    EXPECT_EQ(p.get_primitives_names(), (PrimitiveNames{"click", "stop"}));
    EXPECT_EQ(p.get_primitive("click"), std::nullopt);
    // With no command set nothing is listed, even though the phrase is exactly "click".
    SpeechPosition none(phrase("click"), std::nullopt);
    EXPECT_TRUE(none.get_primitives_names().empty());
    EXPECT_THROW(p.get_landmark("click"), NotImplementedError);
}

// After one tracker update, update() is true only on the first call. The held and stored frame
// counts still reach 3, and the passed checker is never consulted.
TEST(SpeechGesture, HoldsForExactlyOneFrameAndKeepsItsPositions) {
    auto tracker =
        std::make_shared<PositionTracker>("speech", position_factory_of<SpeechPosition>());
    RawData rd;
    // A "click" entry without coordinates under the "speech" tracker, the same shape phrase()
    // builds.
    rd.add_landmark("speech", "click", std::nullopt);
    tracker->update(rd, PrimitiveNames{"click"});
    bool checker_called = false;
    SpeechGesture g(
        "g", [&](const auto&) { return checker_called = true; }, tracker);
    EXPECT_TRUE(g.update());
    EXPECT_FALSE(g.update());
    EXPECT_FALSE(g.update());
    EXPECT_FALSE(checker_called);
    EXPECT_EQ(g.get_frames_held(), 3);
    EXPECT_EQ(g.get_frames_stored(), 3);
    EXPECT_EQ(g.get_last_position(), tracker->get_current_position());
}

}  // namespace
}  // namespace vantor::speech_position_test
