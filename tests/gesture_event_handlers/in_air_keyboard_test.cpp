// The in-air keyboard over the recording backend: how keys are built from the layouts file, which
// key a fingertip selects, when a click taps or repeats a key, the actions, and the errors of
// bad data.

#include "gesture_event_handlers/in_air_keyboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_event_handlers/handler_test_support.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/recording/recording_input.hpp"
#include "speech_module/ask_ulvo.hpp"
#include "speech_module/speech_fakes.hpp"
#include "support/fake_clock.hpp"

namespace vantor::in_air_keyboard_test {
namespace {

using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// Keys of 100 x 90 px (the defaults set below) on a 640 x 480 frame:
//   a     b     sym   back        row y 0..90
//   c     caps  link  shift       row y 90..180
Json test_keys() {
    // The "1" and "abc" keys are used only by the sym layout and sit where "a" and "b" sit in
    // main. A key entry is built only when a layout that lists it is built, so sharing a position
    // across layouts is harmless.
    return Json{
        {"a", {{"x", 0}, {"y", 0}}},
        {"b", {{"x", 100}, {"y", 0}}},
        {"c", {{"x", 0}, {"y", 90}}},
        {"caps", {{"x", 100}, {"y", 90}, {"action", {"toggle_caps_lock", Json::array()}}}},
        {"sym", {{"x", 200}, {"y", 0}, {"action", {"switch_layout", {"sym"}}}}},
        {"link", {{"x", 200}, {"y", 90}, {"action", {"link", {"https://example.org/"}}}}},
        {"back", {{"x", 300}, {"y", 0}, {"action", {"press_special", {"backspace"}}}}},
        {"shift", {{"x", 300}, {"y", 90}, {"action", {"press_special", {"shift"}}}}},
        {"1", {{"x", 0}, {"y", 0}}},
        {"abc", {{"x", 100}, {"y", 0}, {"action", {"switch_layout", {"main"}}}}},
    };
}

// Layouts are read in file order, and ordered_json keeps insertion order, so "main" is the start
// layout. "empty" lets a test switch to a layout with no keys.
Json test_layouts() {
    return Json{{"main", {"a", "b", "c", "caps", "sym", "link", "back", "shift"}},
                {"sym", {"1", "abc"}},
                {"empty", Json::array()}};
}

// The centres of the keys of the main layout, in pixels.
std::pair<double, double> centre_of(const std::string& key) {
    // Each centre is the key's x + 50 and y + 45, half the default 100 x 90 size; for "caps" at
    // (100, 90) that is (150, 135). "out" at (600, 400) lies beyond every key, whose right and
    // bottom edges are x 400 and y 180.
    static const std::vector<std::pair<std::string, std::pair<double, double>>> centres = {
        {"a", {50, 45}},      {"b", {150, 45}},      {"c", {50, 135}},
        {"caps", {150, 135}}, {"sym", {250, 45}},    {"link", {250, 135}},
        {"back", {350, 45}},  {"shift", {350, 135}}, {"out", {600, 400}},
    };
    for (const auto& [name, c] : centres) {
        if (name == key) return c;
    }
    // A misspelt key name fails the test here instead of quietly pointing the fingertip somewhere
    // else.
    throw std::logic_error("no such key in the test layout: " + key);
}

// One fingertip at a pixel of the 640 x 480 frame.
Value tip(double px, double py, const char* name = "index_tip") {
    // Pixels are divided by the 640 x 480 frame size to give the normalised coordinates the
    // keyboard expects; the centre of "a", (50, 45), becomes (0.078125, 0.09375). The click tests
    // pair the default name "index_tip" with the gesture "index_pinch".
    return ValueList{px / 640.0, py / 480.0, name};
}

class InAirKeyboardTest : public ::testing::Test {
  protected:
    // Each set() rewrites config.json and reloads the settings, so every keyboard made later reads
    // these values. The keyboard file is written last, with "back" listed twice as holdable.
    InAirKeyboardTest() {
        input->set_cursor({500, 400});
        // A click counts as a tap while its time held is between 0.1 and 0.3 s; the tap tests
        // below send at 0.1 but nothing at 0.05.
        data_.set("events/keyboard/single_tap_min_bound", 0.1);
        data_.set("events/keyboard/single_tap_max_bound", 0.3);
        // Holding for 1.0 s or more repeats a holdable key on every frame; 0.99 sends nothing, 1.0
        // sends.
        data_.set("events/keyboard/hold_press_min_duration", 1.0);
        data_.set("events/keyboard/default_key_width", 100);
        data_.set("events/keyboard/default_key_height", 90);
        data_.set("events/keyboard/default_key_font_size", 0.75);
        data_.set("events/keyboard/default_key_bg_colour", Json{1, 2, 3});
        data_.set("events/keyboard/landmarks", Json{"index", "middle"});
        // The loader keeps this value as "_pinch", as the first building test checks.
        data_.set("events/keyboard/gesture_type", "pinch");
        write_keyboard(test_layouts(), test_keys(), {"back", "back"});
    }
    ~InAirKeyboardTest() override {
        // Releases any modifier the shared keyboard still latches, such as shift after the shift
        // tests, so that no key stays down after the test.
        if (kb_) kb_->release_latched();
    }

    // A null `holdable` becomes an empty array, so every file this writes has all three members.
    // Keyboards read the file when they are made, so call make() after writing it.
    void write_keyboard(const Json& layouts, const Json& keys, const Json& holdable = {}) {
        Json doc{{"layouts", layouts},
                 {"holdable_special_keys", holdable.is_null() ? Json::array() : holdable},
                 {"keys", keys}};
        std::ofstream(data_.path() / "in_air_keyboard.json") << doc.dump(4);
    }
    // One key "k" of the layout "only", with `entry`.
    void write_single_key(const Json& entry) { write_keyboard({{"only", {"k"}}}, {{"k", entry}}); }

    std::shared_ptr<InAirKeyboard> make(std::shared_ptr<transcription::Transcriber> ulvo = {}) {
        // Each call builds a new keyboard from the files as they stand. With no transcriber given,
        // an empty pointer is passed.
        return std::make_shared<InAirKeyboard>(view, kb_, std::move(ulvo), input);
    }

    // The keys that went down since the last call: "0x41" (controller), "U+0041" (a typed
    // character), "url <address>".
    Strings keys_sent() {
        // Pumping first delivers queued key events to the recording input before its calls are
        // read.
        dispatcher->pump();
        Strings out;
        for (const auto& c : input->calls()) {
            if (c.starts_with("url ")) {
                out.push_back(c);
            } else if (c.starts_with("controller ") && c.ends_with(" down")) {
                // Strips the 11-character "controller " and the 5-character " down": "controller
                // 0x41 down" has 20 characters, so substr(11, 4) gives "0x41".
                out.push_back(c.substr(11, c.size() - 16));
            } else if (c.starts_with("unicode ") && c.ends_with(" down")) {
                // Strips "unicode " (8) and " down" (5): "unicode U+0041 down" has 19 characters,
                // so substr(8, 6) gives "U+0041".
                out.push_back(c.substr(8, c.size() - 13));
            }
        }
        // Clearing makes each call report only the keys sent since the previous one; the tap tests
        // rely on this frame by frame.
        input->clear_calls();
        return out;
    }

    // The texts of the hovered or clicked keys of the last drawing, sorted.
    Strings drawn(const char* which) const {
        // Only the last drawing is read. The named argument must hold a ButtonSet, or std::get
        // throws. Sorting removes any dependence on the set's order.
        const auto& [name, args] = view->display_updates.back();
        EXPECT_EQ(name, "in_air_keyboard_element");
        for (const auto& [key, arg] : args) {
            if (key != which) continue;
            Strings texts;
            for (const auto& b : std::get<ButtonSet>(arg)) texts.push_back(b->text);
            std::sort(texts.begin(), texts.end());
            return texts;
        }
        // A drawing without the named argument fails the test, and an empty list is returned so
        // the caller's check fails too.
        ADD_FAILURE() << "no " << which;
        return {};
    }
    std::size_t drawn_keys() const {
        // The key list is expected to be the first argument of the drawing and to hold a
        // ButtonList.
        const auto& args = view->display_updates.back().second;
        EXPECT_EQ(args.at(0).first, "buttons");
        return std::get<ButtonList>(args.at(0).second).size();
    }

    // The error text of `f`, which must throw `E`.
    template <class E, class F>
    static std::string error_of(F f) {
        // Returns the message of an `E`. Any other std::exception yields "wrong kind: " plus its
        // message, so an EXPECT_EQ shows what was thrown instead. A call that does not throw
        // yields "no error".
        try {
            f();
        } catch (const E& e) {
            return e.what();
        } catch (const std::exception& e) {
            return std::string("wrong kind: ") + e.what();
        }
        return "no error";
    }

    // Declared first, so the temporary data folder exists before the fixture's constructor body
    // writes settings into it.
    testing::HandlerData data_;
    std::shared_ptr<testing::FakeView> view = std::make_shared<testing::FakeView>(480, 640);
    std::shared_ptr<platform::RecordingInput> input = std::make_shared<platform::RecordingInput>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // The dispatcher's wait function advances the fake clock by the seconds asked, so timed key
    // sequences take no real time.
    std::shared_ptr<platform::InputDispatcher> dispatcher =
        std::make_shared<platform::InputDispatcher>(input, clock,
                                                    [this](double s) { clock->advance(s); });
    // The shared keyboard gets a wait function that does nothing. Every InAirKeyboard a test makes
    // sends through it to the recording input.
    std::shared_ptr<keyboard::Keyboard> kb_ =
        std::make_shared<keyboard::Keyboard>(dispatcher, [](double) {});
};

// ---- Building the keys ----

TEST_F(InAirKeyboardTest, AKeyOfOnlyXAndYTakesTheDefaultsAndTheStartLayoutIsTheFirst) {
    // "zeta" comes first in the file, so it becomes the start layout even though "alpha" sorts
    // first. Its key order b, a is kept, which makes "a" the second button.
    Json layouts{{"zeta", {"b", "a"}}, {"alpha", {"a"}}};
    write_keyboard(layouts, {{"a", {{"x", 7}, {"y", 9}}}, {"b", {{"x", 300}, {"y", 200}}}},
                   {"a", "a", "b"});
    const auto keyboard = make();
    const auto& loader = keyboard->keyboard_loader();
    EXPECT_EQ(loader.current_keyboard_layout, (Strings{"b", "a"}));
    // The three holdable entries "a", "a", "b" give two keys, so duplicates are merged.
    EXPECT_EQ(loader.holdable_special_keys.size(), 2u);
    EXPECT_EQ(loader.gesture_type, "_pinch");
    EXPECT_EQ(loader.landmarks, (Strings{"index", "middle"}));
    // The tap window comes from the fixture's settings, not from the keyboard file.
    EXPECT_EQ(loader.single_tap_max, 0.3);
    ASSERT_EQ(keyboard->buttons().size(), 2u);
    const auto a = keyboard->buttons()[1];
    EXPECT_EQ(a->text, "a");
    // The file's x and y are kept, and the size falls back to the 100 x 90 defaults. The centre is
    // therefore (57, 54), which button_at finds below.
    EXPECT_EQ(a->get_position(), std::make_pair(7, 9));
    EXPECT_EQ(a->get_size(), std::make_pair(100, 90));
    EXPECT_EQ(a->font_size, 0.75);
    EXPECT_EQ(a->bg_colour, cv::Scalar(1, 2, 3));
    // A key without "action" keeps a null action and types its text.
    EXPECT_TRUE(a->action.is_null());
    // Centres on half pixels are kept as reals.
    EXPECT_EQ(keyboard->button_at({57, 54}), a);
    // Nothing is drawn before the first frame.
    EXPECT_TRUE(view->updates.empty());
}

// Reals and integers are told apart: font_size must be a real (1 is refused), while width and
// height must be integers (60.0 and "40" are refused). Each refusal reads "Unknown key <member>".
TEST_F(InAirKeyboardTest, PlacementMembersAreCheckedByKind) {
    struct Case {
        Json entry;
        std::string error;  // empty: builds
    };
    const Case cases[] = {
        {{{"x", 0}, {"y", 0}, {"font_size", 1.0}}, ""},
        {{{"x", 0}, {"y", 0}, {"font_size", 1}}, "Unknown key font_size"},
        {{{"x", 0}, {"y", 0}, {"width", 60.0}}, "Unknown key width"},
        {{{"x", 0}, {"y", 0}, {"height", "40"}}, "Unknown key height"},
        {{{"x", 0}, {"y", 0}, {"bg_colour", "red"}}, "Unknown key bg_colour"},
        {{{"x", 0}, {"y", 0}, {"width", 60}, {"height", 40}, {"bg_colour", {9, 8, 7}}}, ""},
    };
    // Each case rewrites the single-key file and builds a fresh keyboard, so no case sees an
    // earlier case's key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.dump());
        write_single_key(c.entry);
        if (c.error.empty()) {
            EXPECT_NO_THROW(make());
        } else {
            // A member of the wrong kind is a TypeError, like the kind errors below.
            EXPECT_EQ(error_of<TypeError>([&] { make(); }), c.error);
        }
    }
    // Where the file cannot say what C++ needs, the error names the key and the member.
    struct KindCase {
        Json entry;
        std::string part;
    };
    // A fractional x, a text y, a colour of two entries and a colour entry of 300 are all refused
    // as TypeErrors naming key "k" and the member.
    const KindCase kinds[] = {
        {{{"x", 1.5}, {"y", 0}}, "\"x\""},
        {{{"x", 0}, {"y", "top"}}, "\"y\""},
        {{{"x", 0}, {"y", 0}, {"bg_colour", {1, 2}}}, "\"bg_colour\""},
        {{{"x", 0}, {"y", 0}, {"bg_colour", {1, 2, 300}}}, "\"bg_colour\""},
    };
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.entry.dump());
        write_single_key(c.entry);
        const auto error = error_of<TypeError>([&] { make(); });
        EXPECT_NE(error.find("Key \"k\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.part), std::string::npos) << error;
    }
    // An entry without "x" is a KeyError naming the missing member rather than a TypeError.
    write_single_key({{"y", 0}});
    EXPECT_NE(error_of<KeyError>([&] { make(); }).find("\"x\""), std::string::npos);
}

TEST_F(InAirKeyboardTest, ActionsAreCheckedWhenTheKeyIsBuilt) {
    struct Case {
        Json action;
        std::function<std::string(const std::function<void()>&)> error;
        std::string part;
    };
    // Each case chooses the exception class it expects through one of these three wrappers; a
    // different class comes back as "wrong kind: ...", and the text check then fails.
    const auto lookup = [](const std::function<void()>& f) { return error_of<KeyError>(f); };
    const auto type = [](const std::function<void()>& f) { return error_of<TypeError>(f); };
    const auto value = [](const std::function<void()>& f) { return error_of<ValueError>(f); };
    // Unknown names (action, special key, layout) are KeyErrors. A wrong shape, argument count or
    // argument kind is a TypeError. A combination entry that is neither a special key nor one
    // character, and a link that is refused, are ValueErrors.
    const Case cases[] = {
        {{"fly", Json::array()}, lookup, "unknown action fly"},
        {{"press_special", {"nosuch"}}, lookup, "not a special key: nosuch"},
        {{"switch_layout", {"nowhere"}}, lookup, "no layout named nowhere"},
        {"link", type, "must be [action name, [arguments]]"},
        {Json::array({"link"}), type, "must be [action name, [arguments]]"},
        {{"toggle_caps_lock", {1}}, type, "takes 0 arguments, got 1"},
        {{"press_special", Json::array()}, type, "takes 1 arguments, got 0"},
        {{"press_special", {7}}, type, "takes a text"},
        {{"press_special_combination", {"ctrl"}}, type, "takes a list of key names"},
        {Json::array({"press_special_combination", Json::array({Json::array({"ctrl", "tab"})})}),
         value, "nor one character: tab"},
        {{"link", {"file:///etc/passwd"}}, value, "file:///etc/passwd"},
        {{"link", {"http:///no-host"}}, value, "http:///no-host"},
        {{"link", {"https://a b"}}, value, "https://a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.dump());
        write_single_key({{"x", 0}, {"y", 0}, {"action", c.action}});
        // Building the keyboard is enough to raise the error; no key is ever clicked, so actions
        // are checked at build time.
        const auto error = c.error([&] { make(); });
        EXPECT_NE(error.find("Key \"k\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.part), std::string::npos) << error;
    }
    // The same combination shape with "v", a single character, builds, so the "tab" case above
    // fails only because of its member.
    write_single_key({{"x", 0},
                      {"y", 0},
                      {"action", Json::array({"press_special_combination",
                                              Json::array({Json::array({"ctrl", "v"})})})}});
    EXPECT_NO_THROW(make());
}

// Each step rewrites the keyboard file or a setting, so every error comes from that step's change
// alone.
TEST_F(InAirKeyboardTest, BadFilesFailTheConstructionClearly) {
    // No layout at all.
    write_keyboard(Json::object(), test_keys());
    EXPECT_NE(error_of<ValueError>([&] { make(); }).find("\"layouts\" holds no layout"),
              std::string::npos);
    // A key text the keys lack names the text and the layout.
    write_keyboard({{"main", {"a", "zz"}}}, test_keys());
    const auto missing = error_of<KeyError>([&] { make(); });
    EXPECT_NE(missing.find("\"zz\""), std::string::npos) << missing;
    EXPECT_NE(missing.find("\"main\""), std::string::npos) << missing;
    // A missing member and a missing setting.
    std::ofstream(data_.path() / "in_air_keyboard.json") << R"({"layouts": {"m": []}, "keys": {}})";
    EXPECT_EQ(error_of<KeyError>([&] { make(); }), "JSON path does not exist");
    write_keyboard(test_layouts(), test_keys());
    data_.set("events/keyboard/default_key_bg_colour", "grey");
    EXPECT_NE(error_of<TypeError>([&] { make(); }).find("default_key_bg_colour"),
              std::string::npos);
    // The colour is restored so that the following steps fail only for their own reason.
    data_.set("events/keyboard/default_key_bg_colour", Json{1, 2, 3});
    // Layouts of the wrong shape.
    write_keyboard({{"main", "abc"}}, test_keys());
    EXPECT_NE(error_of<TypeError>([&] { make(); }).find("\"main\""), std::string::npos);
    // With the keyboard file gone, construction reports the missing file rather than a parse
    // error.
    std::filesystem::remove(data_.path() / "in_air_keyboard.json");
    EXPECT_NE(error_of<FileNotFoundError>([&] { make(); }).find("Missing data file: "),
              std::string::npos);
}

// ---- Finding the key under a fingertip ----

TEST_F(InAirKeyboardTest, ClosestValueTiesGoToTheLowerAndEndsClamp) {
    // The values are sorted and hold a duplicate. A tie goes to the lower value: 15 lies 5 from
    // both 10 and 20 and gives 10, while 16 gives 20. Numbers below the first or above the last
    // clamp to the ends.
    const std::vector<double> values{10, 20, 20, 40};
    struct Case {
        double num;
        double expected;
    };
    const Case cases[] = {{-5, 10}, {10, 10}, {15, 10}, {16, 20},
                          {30, 20}, {31, 40}, {40, 40}, {99, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(InAirKeyboard::find_closest_value(c.num, values), c.expected) << c.num;
    }
}

// Centres: L (50, 45), R (150, 45), D (50, 135), W (300, 262.5), X1 and X2 both (550, 345). The
// nearest centre column is chosen first, then the nearest row in that column, and the key counts
// only if the point is inside it.
TEST_F(InAirKeyboardTest, AFingertipSelectsTheNearestColumnThenRowWhenInsideTheKey) {
    // L R on top, D under L; a wide key W whose centre column lies far from its right part;
    // X1 and X2 share a centre.
    write_keyboard({{"main", {"L", "R", "D", "W", "X1", "X2"}}},
                   {{"L", {{"x", 0}, {"y", 0}}},
                    {"R", {{"x", 100}, {"y", 0}}},
                    {"D", {{"x", 0}, {"y", 90}}},
                    {"W", {{"x", 0}, {"y", 240}, {"width", 600}, {"height", 45}}},
                    {"X1", {{"x", 500}, {"y", 300}}},
                    {"X2", {{"x", 500}, {"y", 300}}}});
    const auto keyboard = make();
    struct Case {
        const char* what;
        double px, py;
        Strings hovered;
    };
    // Trace of (560, 255): the nearest column is 550 (the X keys), whose only row is 345. X spans
    // y 300..390, so 255 is outside and nothing is hovered, even though W covers the point.
    const Case cases[] = {
        {"centre", 50, 45, {"L"}},
        {"equal distance in x goes left", 100, 45, {"L"}},
        {"equal distance in y goes up", 50, 90, {"L"}},
        {"right edge is inside", 200, 45, {"R"}},
        {"bottom edge is inside", 50, 180, {"D"}},
        {"left of every centre: leftmost column", 0, 45, {"L"}},
        {"right of every centre: rightmost column, outside", 635, 345, {}},
        {"outside the nearest key", 150, 135, {}},
        {"inside the wide key but nearer another column", 560, 255, {}},
        {"the wide key from its centre column", 300, 255, {"W"}},
        {"a shared centre selects the later key", 550, 345, {"X2"}},
    };
    for (const auto& c : cases) {
        // A frame maps each hand to its list of fingertips; here the dominant hand has just the
        // index tip.
        keyboard->key_selection({{"dom_hand", ValueList{tip(c.px, c.py)}}});
        EXPECT_EQ(drawn("hovered_keys"), c.hovered) << c.what;
    }
    // Both shared centres stay in the sequences; only the later key is drawn.
    EXPECT_EQ(
        std::count(keyboard->button_x_coords().begin(), keyboard->button_x_coords().end(), 550.0),
        2);
    // Six keys are in the layout but only five are drawn, because X1 is hidden behind X2.
    EXPECT_EQ(drawn_keys(), 5u);
    EXPECT_TRUE(keys_sent().empty());
}

TEST_F(InAirKeyboardTest, EmptyOrAbsentHandsDrawTheKeyboardPlain) {
    const auto keyboard = make();
    // An empty frame and a hand with no tips both draw all 8 keys of main, with no hovered or
    // clicked keys.
    keyboard->key_selection({});
    EXPECT_EQ(drawn_keys(), 8u);
    EXPECT_TRUE(drawn("hovered_keys").empty());
    EXPECT_EQ(view->updates.back(),
              "in_air_keyboard_element buttons=<8 keys> hovered_keys=<0 keys> clicked_keys=<0 "
              "keys>");
    keyboard->key_selection({{"off_hand", ValueList{}}});
    EXPECT_TRUE(drawn("hovered_keys").empty());
    EXPECT_TRUE(keys_sent().empty());
}

TEST_F(InAirKeyboardTest, UnknownHandTypesAndMalformedFingertipsChangeNothing) {
    const auto keyboard = make();
    const auto [ax, ay] = centre_of("a");
    const ValueDict bad_hand{{"dom_hand", ValueList{tip(ax, ay)}},
                             {"third_hand", ValueList{tip(ax, ay)}}};
    // The whole frame is refused. Nothing is drawn, and the finger record below shows the valid
    // hand was not applied either.
    EXPECT_EQ(error_of<KeyError>([&] { keyboard->key_selection(bad_hand); }),
              "Unknown hand type: third_hand");
    // The valid hand before it was not handled either.
    EXPECT_FALSE(keyboard->finger("dom_hand", "index_pinch").last_key);
    EXPECT_TRUE(view->updates.empty());
    EXPECT_EQ(error_of<KeyError>([&] { keyboard->click("Right", "index_pinch", 0.2); }),
              "Unknown hand type: Right");
    EXPECT_EQ(error_of<KeyError>([&] { keyboard->release("hand", "index_pinch"); }),
              "Unknown hand type: hand");
    // A fingertip without its landmark name is refused with a message showing the expected form.
    EXPECT_NE(error_of<TypeError>([&] {
                  keyboard->key_selection({{"dom_hand", ValueList{ValueList{0.1, 0.2}}}});
              }).find("[x, y, landmark name]"),
              std::string::npos);
}

// ---- Taps and holds ----

TEST_F(InAirKeyboardTest, ClicksTapTheKeyHoveredBeforeAndHoldsRepeatIt) {
    struct Step {
        const char* at;              // key whose centre the index fingertip is on
        std::optional<double> held;  // the click's time held; none: not clicking
        Strings sent;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // These are the strings keys_sent reports for "a", "back" and the link key of the fixture's
    // layout.
    const Strings A{"0x41"};
    const Strings BACK{"0x08"};
    const Strings LINK{"url https://example.org/"};
    // Trace of the first case: 0.05 is under the 0.1 window start, so nothing is sent; 0.1 sends
    // A. Frames at 0.2 and 0.3 are still in the window but the key was already sent, and 0.6 is
    // past the window yet under the 1.0 hold.
    const Case cases[] = {
        {"a tap sends the hovered key once, on the first frame in the window",
         {{"a", {}, {}},
          {"a", 0.05, {}},
          {"a", 0.1, A},
          {"a", 0.2, {}},
          {"a", 0.3, {}},
          {"a", 0.6, {}},
          {"a", {}, {}}}},
        {"the key sent is the one hovered before the click began",
         {{"a", {}, {}}, {"b", 0.05, {}}, {"b", 0.15, A}}},
        {"a hold time that jumps past the window sends nothing until the hold",
         {{"a", {}, {}}, {"a", 0.5, {}}, {"a", 0.99, {}}, {"a", 1.0, A}, {"a", 1.4, A}}},
        {"a click before any hover sends nothing", {{"a", 0.2, {}}, {"a", 1.5, {}}}},
        {"a holdable action key repeats",
         {{"back", {}, {}}, {"back", 0.2, BACK}, {"back", 1.2, BACK}, {"back", 1.3, BACK}}},
        {"an action key that is not holdable does not repeat",
         {{"shift", {}, {}}, {"shift", 0.2, {"0xa0"}}, {"shift", 1.2, {}}, {"shift", 2.0, {}}}},
        {"a click begun on a link does not repeat over a letter",
         {{"link", {}, {}}, {"link", 0.2, LINK}, {"a", 1.2, {}}, {"a", 1.5, {}}}},
        {"a click begun on a letter repeats it over an action key",
         {{"a", {}, {}}, {"a", 0.2, A}, {"shift", 1.2, A}}},
        {"the next tap needs a hover without the click",
         {{"a", {}, {}},
          {"a", 0.2, A},
          {"a", 0.05, {}},  // released and clicked again between frames
          {"a", 0.2, {}},
          {"a", {}, {}},
          {"a", 0.2, A}}},
        {"outside every key the finger keeps its record",
         {{"a", {}, {}}, {"out", {}, {}}, {"out", 0.2, {}}, {"a", 0.25, A}}},
    };
    // Each case makes a fresh keyboard, so one case's finger record cannot affect the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto keyboard = make();
        std::optional<double> previous;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            if (step.held) {
                // A new click after a click of a larger time held: released in between.
                if (previous && *step.held < *previous) {
                    keyboard->release("dom_hand", "index_pinch");
                }
                keyboard->click("dom_hand", "index_pinch", *step.held);
            } else if (previous) {
                keyboard->release("dom_hand", "index_pinch");
            }
            previous = step.held;
            const auto [px, py] = centre_of(step.at);
            keyboard->key_selection({{"dom_hand", ValueList{tip(px, py)}}});
            EXPECT_EQ(keys_sent(), step.sent) << "step " << i;
        }
        // Releases shift latched by the shift case and discards the calls that releasing records,
        // so the next case starts with no keys down and no calls.
        kb_->release_latched();
        keys_sent();
    }
}

TEST_F(InAirKeyboardTest, ClickedKeysAreShownForTheWholeWindowAndKeysGoOutInSelectionOrder) {
    const auto keyboard = make();
    const auto [ax, ay] = centre_of("a");
    const auto [bx, by] = centre_of("b");
    const auto [cx, cy] = centre_of("c");
    // Index on b, middle on a (dom hand); off hand index on c.
    const ValueDict frame{{"dom_hand", ValueList{tip(bx, by), tip(ax, ay, "middle_tip")}},
                          {"off_hand", ValueList{tip(cx, cy)}}};
    // One frame hovers a key for each of three fingers: index and middle on the dominant hand, and
    // the index of the off hand.
    keyboard->key_selection(frame);
    EXPECT_EQ(drawn("hovered_keys"), (Strings{"a", "b", "c"}));
    // The clicks are made in a different order from the fingertips in the frame, to show which
    // order decides the sending.
    for (const auto& [hand, gesture] :
         {std::pair{"off_hand", "index_pinch"}, std::pair{"dom_hand", "middle_pinch"},
          std::pair{"dom_hand", "index_pinch"}}) {
        keyboard->click(hand, gesture, 0.2);
    }
    keyboard->key_selection(frame);
    // The keys go out as b, a, c, following the fingertips in the frame (dominant index, then
    // middle, then off hand), not following the click order of c, a, b.
    EXPECT_EQ(keys_sent(), (Strings{"0x42", "0x41", "0x43"}));
    EXPECT_EQ(drawn("clicked_keys"), (Strings{"a", "b", "c"}));
    // Still in the window: shown as clicked, not sent again.
    keyboard->key_selection(frame);
    EXPECT_EQ(drawn("clicked_keys"), (Strings{"a", "b", "c"}));
    EXPECT_TRUE(keys_sent().empty());
    // Two fingers on one key in the same frame send it once.
    keyboard->release("dom_hand", "index_pinch");
    keyboard->release("dom_hand", "middle_pinch");
    const ValueDict both_on_a{{"dom_hand", ValueList{tip(ax, ay), tip(ax, ay, "middle_tip")}}};
    keyboard->key_selection(both_on_a);
    keyboard->click("dom_hand", "index_pinch", 0.2);
    keyboard->click("dom_hand", "middle_pinch", 0.2);
    keyboard->key_selection(both_on_a);
    // Both fingers select "a" in the same frame, yet only one "a" is sent.
    EXPECT_EQ(keys_sent(), Strings{"0x41"});
    // The finger's record is as the click left it.
    EXPECT_TRUE(keyboard->finger("dom_hand", "index_pinch").pressed);
    EXPECT_EQ(keyboard->finger("dom_hand", "index_pinch").last_key->text, "a");
}

// ---- Actions ----

TEST_F(InAirKeyboardTest, CapsLockRebuildsTheLetterKeysOnly) {
    // Caps lock builds new button objects for the letters, so the pointer at a's position changes;
    // action keys such as "caps" and "back" keep their text.
    const auto keyboard = make();
    const auto a_before = keyboard->button_at({50, 45});
    keyboard->toggle_caps_lock();
    EXPECT_TRUE(keyboard->caps_lock());
    const auto a = keyboard->button_at({50, 45});
    EXPECT_NE(a, a_before);
    EXPECT_EQ(a->text, "A");
    EXPECT_EQ(keyboard->button_at({150, 135})->text, "caps");
    EXPECT_EQ(keyboard->button_at({350, 45})->text, "back");
    // Typed upper case, as the character.
    keyboard->key_selection({{"dom_hand", ValueList{tip(50, 45)}}});
    keyboard->click("dom_hand", "index_pinch", 0.2);
    keyboard->key_selection({{"dom_hand", ValueList{tip(50, 45)}}});
    // A capital is sent as the character U+0041, not as the code 0x41 that lower-case "a" uses.
    EXPECT_EQ(keys_sent(), Strings{"U+0041"});
    // A finger still remembers the key of the earlier build, and sends it as it was built.
    keyboard->release("dom_hand", "index_pinch");
    // This hover records the capital "A" button while caps lock is on. Toggling afterwards does
    // not change that record, so the click still sends U+0041.
    keyboard->key_selection({{"dom_hand", ValueList{tip(50, 45)}}});
    keyboard->toggle_caps_lock();
    EXPECT_EQ(keyboard->button_at({50, 45})->text, "a");
    keyboard->click("dom_hand", "index_pinch", 0.2);
    keyboard->key_selection({{"dom_hand", ValueList{tip(50, 45)}}});
    EXPECT_EQ(keys_sent(), Strings{"U+0041"});
}

TEST_F(InAirKeyboardTest, TheCapsKeyTogglesAndTheChangeShowsOnTheNextFrame) {
    const auto keyboard = make();
    const auto [px, py] = centre_of("caps");
    keyboard->key_selection({{"dom_hand", ValueList{tip(px, py)}}});
    // Takes a copy of the drawn button list before the click, to compare it with the list drawn on
    // the toggling frame.
    const auto before = std::get<ButtonList>(view->display_updates.back().second[0].second);
    keyboard->click("dom_hand", "index_pinch", 0.2);
    keyboard->key_selection({{"dom_hand", ValueList{tip(px, py)}}});
    EXPECT_TRUE(keyboard->caps_lock());
    // The frame that toggled drew the keys of before.
    EXPECT_EQ(std::get<ButtonList>(view->display_updates.back().second[0].second), before);
    keyboard->key_selection({{"dom_hand", ValueList{tip(px, py)}}});
    // The first button of the rebuilt main layout is now "A".
    EXPECT_EQ(std::get<ButtonList>(view->display_updates.back().second[0].second)[0]->text, "A");
}

TEST_F(InAirKeyboardTest, LayoutsSwitchByNameKeepingCapsLock) {
    const auto keyboard = make();
    keyboard->toggle_caps_lock();
    const auto buttons = keyboard->buttons();
    // An unknown name throws, leaving the buttons and the layout name as they were.
    EXPECT_EQ(error_of<RuntimeError>([&] { keyboard->switch_keyboard_layout("nosuch"); }),
              "Unknown keyboard layout");
    EXPECT_EQ(keyboard->buttons(), buttons);
    EXPECT_EQ(keyboard->keyboard_loader().current_keyboard_layout_name, "main");

    keyboard->switch_keyboard_layout("sym");
    EXPECT_EQ(keyboard->keyboard_loader().current_keyboard_layout, (Strings{"1", "abc"}));
    EXPECT_EQ(keyboard->buttons().size(), 2u);
    // Switching layouts rebuilds the keys but keeps the caps-lock state.
    EXPECT_TRUE(keyboard->caps_lock());
    // The "abc" key switches back.
    keyboard->key_selection({{"dom_hand", ValueList{tip(150, 45)}}});
    keyboard->click("dom_hand", "index_pinch", 0.2);
    keyboard->key_selection({{"dom_hand", ValueList{tip(150, 45)}}});
    EXPECT_EQ(keyboard->keyboard_loader().current_keyboard_layout_name, "main");
    EXPECT_EQ(keyboard->buttons().size(), 8u);
}

TEST_F(InAirKeyboardTest, ALayoutThatFailsToBuildLeavesTheKeyboardAsItWas) {
    Json keys = test_keys();
    // Key "1" is used only by sym, so the main layout still builds, and the bad width shows up
    // only when sym is switched to.
    keys["1"]["width"] = 2.5;
    write_keyboard(test_layouts(), keys);
    const auto keyboard = make();
    const auto buttons = keyboard->buttons();
    EXPECT_EQ(error_of<TypeError>([&] { keyboard->switch_keyboard_layout("sym"); }),
              "Unknown key width");
    // The failed switch leaves the same button pointers and the name "main", so the old layout is
    // kept whole.
    EXPECT_EQ(keyboard->buttons(), buttons);
    EXPECT_EQ(keyboard->keyboard_loader().current_keyboard_layout_name, "main");
}

TEST_F(InAirKeyboardTest, AnEmptyLayoutDrawsAndSelectsNothing) {
    const auto keyboard = make();
    keyboard->switch_keyboard_layout("empty");
    keyboard->key_selection({{"dom_hand", ValueList{tip(50, 45)}}});
    // Even a click held past the 1.0 s hold finds no key to send.
    keyboard->click("dom_hand", "index_pinch", 1.5);
    keyboard->key_selection({{"dom_hand", ValueList{tip(50, 45)}}});
    EXPECT_EQ(drawn_keys(), 0u);
    EXPECT_TRUE(drawn("hovered_keys").empty());
    EXPECT_TRUE(keys_sent().empty());
    // Normalised (0.5, 0.5) on the 640 x 480 frame gives the pixel position (320, 240); with no
    // keys, the button is null.
    const auto [position, button] = keyboard->get_closest_key(0.5, 0.5);
    EXPECT_FALSE(button);
    EXPECT_EQ(position, std::make_pair(320.0, 240.0));
}

TEST_F(InAirKeyboardTest, ModifiersLatchAndClearingReleasesThem) {
    const auto keyboard = make();
    // Shift and ctrl stay held after the call instead of being tapped; the input reports them as
    // held controller keys.
    keyboard->press_special_key("shift");
    keyboard->press_special_key("ctrl");
    auto held = input->held();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (Strings{"controller 0x11", "controller 0xa0"}));
    // Clearing releases the latched modifiers and draws an empty keyboard.
    keyboard->clear_keyboard_keys();
    EXPECT_TRUE(input->held().empty());
    EXPECT_EQ(view->updates.back(),
              "in_air_keyboard_element buttons=<0 keys> hovered_keys=<0 keys> clicked_keys=<0 "
              "keys>");
    // The next frame draws the keyboard again.
    keyboard->key_selection({});
    EXPECT_EQ(drawn_keys(), 8u);
    // A non-modifier taps.
    keyboard->press_special_key("backspace");
    EXPECT_TRUE(input->held().empty());
    // "tab" is not a special key here, which matches the combination refusal in the
    // action-building test.
    EXPECT_EQ(error_of<KeyError>([&] { keyboard->press_special_key("tab"); }),
              "Unknown special key: tab");
    keyboard->press_special_combination({"ctrl", "v"});
    // The ctrl+v calls are discarded so that the next check sees only the space combination.
    input->clear_calls();
    // A combination of the single character " " is sent as the one key 0x20 and leaves nothing
    // held.
    keyboard->press_special_combination({" "});
    EXPECT_EQ(keys_sent(), Strings{"0x20"});
    EXPECT_TRUE(input->held().empty());
}

TEST_F(InAirKeyboardTest, LinksOpenThroughTheSystemAndRefusalsArePrinted) {
    const auto keyboard = make();
    // An accepted link is handed to the input, which records it as "url <address>".
    keyboard->open_link("https://example.org/a");
    EXPECT_EQ(keys_sent(), Strings{"url https://example.org/a"});
    for (const char* bad : {"file:///etc/passwd", "https://", "http:///x", "https://x y"}) {
        ::testing::internal::CaptureStdout();
        // Refused links print a message and do not throw, so a bad link key cannot stop the frame
        // loop.
        EXPECT_NO_THROW(keyboard->open_link(bad));
        const auto out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("Could not open the link ") + bad), std::string::npos)
            << out;
    }
    EXPECT_TRUE(keys_sent().empty());
    // A system that refuses: its reason is printed.
    ::testing::internal::CaptureStdout();
    // No transcriber and no input are given, so this keyboard has nothing to open the link with.
    InAirKeyboard without_system(view, kb_, nullptr, nullptr);
    without_system.open_link("https://example.org/");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Could not open the link"),
              std::string::npos);
}

TEST_F(InAirKeyboardTest, TheDictationKeySwitchesTranscriptionOnAndOff) {
    // Every AskUlvo built during this test uses the fake audio and recogniser.
    AskUlvo::set_builder([] {
        return std::make_shared<AskUlvo>(std::make_unique<testing::FakeAudioInput>(),
                                         std::make_unique<testing::FakeRecogniser>(), 16000);
    });
    // The transcriber gets its own keyboard on the shared dispatcher, built through the factory it
    // is given.
    auto transcriber = std::make_shared<transcription::Transcriber>(
        view, [this] { return std::make_shared<keyboard::Keyboard>(dispatcher, [](double) {}); });
    {
        const auto keyboard = make(transcriber);
        // Each call flips transcription, so two calls leave it stopped again.
        keyboard->speech_to_text();
        EXPECT_TRUE(transcriber->is_running());
        keyboard->speech_to_text();
        EXPECT_FALSE(transcriber->is_running());
    }
    // The keyboard's scope ends first. The transcriber is then closed and the builder cleared, so
    // the fakes do not reach later tests.
    transcriber->close();
    transcriber.reset();
    AskUlvo::set_builder(nullptr);
}

// ---- Through the handler registry ----

TEST_F(InAirKeyboardTest, TheRegistrySharesOneKeyboardBetweenItsFourFunctions) {
    // The registry gets a callback that does nothing, together with the fixture's view and input.
    GestureEventHandlers handlers([](std::optional<std::string>) {}, view, input);
    for (const auto& [function, arity] : {std::pair{"key_selection", 1u}, std::pair{"click", 3u},
                                          std::pair{"release", 2u}, std::pair{"clear", 0u}}) {
        // Each registry function takes exactly its fixed number of arguments: 1, 3, 2 and 0.
        const auto a = GestureEventHandlers::get_handler_func_arity("InAirKeyboard", function);
        ASSERT_TRUE(a) << function;
        EXPECT_EQ(a->min_args, arity) << function;
        EXPECT_EQ(a->max_args, arity) << function;
    }
    // "press" is not a registered function, so no arity is found for it.
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("InAirKeyboard", "press"));

    const auto move = handlers.get_handler_func("InAirKeyboard", "key_selection");
    const auto click = handlers.get_handler_func("InAirKeyboard", "click");
    const auto release = handlers.get_handler_func("InAirKeyboard", "release");
    const auto clear = handlers.get_handler_func("InAirKeyboard", "clear");
    // The registry passes arguments as a list, so the frame dictionary is wrapped as its single
    // element.
    const ValueList frame{Value(ValueDict{{"dom_hand", ValueList{tip(50, 45)}}})};
    move(frame);
    click({"dom_hand", "index_pinch", 0.2});
    move(frame);
    EXPECT_EQ(keys_sent(), Strings{"0x41"});
    release({"dom_hand", "index_pinch"});
    clear({});
    EXPECT_EQ(view->updates.back(),
              "in_air_keyboard_element buttons=<0 keys> hovered_keys=<0 keys> clicked_keys=<0 "
              "keys>");
    // Arguments of the wrong kind are TypeErrors, and an unknown hand is still a KeyError, as on
    // direct calls.
    EXPECT_THROW(move({Value(0.5)}), TypeError);
    EXPECT_THROW(click({"dom_hand", "index_pinch", "long"}), TypeError);
    EXPECT_THROW(click({"Right", "index_pinch", 0.2}), KeyError);
    // Closing the registry ends the test with its handlers shut down.
    handlers.close();
}

// ---- The shipped layouts ----

TEST(InAirKeyboardDefaults, EveryShippedLayoutBuildsInsideTheFrameWithAndWithoutCapsLock) {
    // No keyboard file is written into this folder, so these layouts are the ones the data folder
    // already provides.
    testing::TempDataDir data;
    auto input = std::make_shared<platform::RecordingInput>();
    auto dispatcher = std::make_shared<platform::InputDispatcher>(
        input, std::make_shared<FakeClock>(), [](double) {});
    auto kb = std::make_shared<keyboard::Keyboard>(dispatcher, [](double) {});
    InAirKeyboard keyboard(std::make_shared<testing::FakeView>(480, 640), kb, nullptr, input);
    const auto layouts = keyboard.keyboard_loader().keyboard_layouts;
    // At least two layouts are expected; the actions checked below switch between "letters" and
    // "symbols".
    ASSERT_GE(layouts.size(), 2u);
    for (const auto& [name, keys] : layouts) {
        SCOPED_TRACE(name);
        keyboard.switch_keyboard_layout(name);
        // Toggling twice checks each layout with caps lock both on and off, and returns caps lock
        // to its state at entry.
        for (int caps = 0; caps < 2; ++caps) {
            keyboard.toggle_caps_lock();
            // Every key is drawn (no two share a centre) and lies in the upper part of the
            // frame, so the hand below stays in view.
            EXPECT_EQ(keyboard.buttons().size(), keys.size());
            for (const auto& b : keyboard.buttons()) {
                EXPECT_GE(b->x, 0) << b->text;
                EXPECT_LE(b->x + b->width, 640) << b->text;
                EXPECT_GE(b->y, 0) << b->text;
                // Every key must end by y 260 in the 480-pixel frame.
                EXPECT_LE(b->y + b->height, 260) << b->text;
            }
        }
    }
    // Space, backspace, enter, the modifiers, caps lock, the layout switches and dictation.
    Strings actions;
    // The actions are compared as compact JSON dumps, so an action must match the expected text
    // exactly, spacing included.
    for (const auto& [text, entry] : keyboard.keyboard_loader().all_keys.items()) {
        if (entry.contains("action")) actions.push_back(entry["action"].dump());
    }
    // Each of these actions must be on at least one key in the keys file.
    for (const char* action :
         {R"(["press_special",["backspace"]])", R"(["press_special",["enter"]])",
          R"(["press_special",["shift"]])", R"(["press_special",["ctrl"]])",
          R"(["press_special",["alt"]])", R"(["toggle_caps_lock",[]])", R"(["speech_to_text",[]])",
          R"(["switch_layout",["symbols"]])", R"(["switch_layout",["letters"]])",
          R"(["press_special_combination",[[" "]]])"}) {
        EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << action;
    }
}

}  // namespace
}  // namespace vantor::in_air_keyboard_test
