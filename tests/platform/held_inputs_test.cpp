#include "platform/held_inputs.hpp"

#include <gtest/gtest.h>

#include "platform/recording/recording_input.hpp"

namespace vantor::platform::held_inputs_test {
namespace {

using Calls = std::vector<std::string>;

TEST(HeldInputs, ARefusedReleaseStaysListedUntilTheSweepSucceeds) {
    auto rec = std::make_shared<RecordingInput>();
    HeldInputs held(rec);
    EXPECT_TRUE(held.press(MouseButton::left));
    EXPECT_TRUE(held.key_down(vk::control));
    rec->refuse("button left up");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(held.release(MouseButton::left));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Input refused: left mouse button up"), std::string::npos) << printed;
    EXPECT_FALSE(held.empty());
    EXPECT_EQ(rec->held(), (Calls{"button left", "key 0x11"}));

    rec->accept_all();
    EXPECT_TRUE(held.release_all());
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(rec->held().empty());
    // Latest first.
    EXPECT_EQ(rec->calls(), (Calls{"button left down", "key 0x11 down", "button left up refused",
                                   "key 0x11 up", "button left up"}));
}

TEST(HeldInputs, AReleaseIsSentEvenWithoutAPressAndARefusedPressIsNotListed) {
    auto rec = std::make_shared<RecordingInput>();
    HeldInputs held(rec);
    EXPECT_TRUE(held.release(MouseButton::right));
    rec->refuse("scan");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(held.scan_down({0x1D, false}));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(rec->calls(), (Calls{"button right up", "scan 0x1d down refused"}));
}

TEST(HeldInputs, HotkeyReleasesInReverseOrderEvenWhenAPressIsRefused) {
    auto rec = std::make_shared<RecordingInput>();
    HeldInputs held(rec);
    rec->refuse("key 0x10 down");
    const VirtualKey keys[] = {vk::control, vk::shift, vk::tab};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(held.hotkey(keys));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rec->calls(), (Calls{"key 0x11 down", "key 0x10 down refused", "key 0x09 down",
                                   "key 0x09 up", "key 0x10 up", "key 0x11 up"}));
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(rec->held().empty());
}

TEST(HeldInputs, DestructionReleasesWhatIsStillHeld) {
    auto rec = std::make_shared<RecordingInput>();
    {
        HeldInputs held(rec);
        held.press(MouseButton::right);
        held.scan_down({0x48, true});
    }
    EXPECT_TRUE(rec->held().empty());
    EXPECT_EQ(rec->calls().back(), "button right up");
}

TEST(WebUrl, OnlyPlainHttpAddressesPass) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://x", true},
        {"https://", false},
        {"ftp://x", false},
        {"file:///etc/passwd", false},
        {"https://a b", false},
        {"https://a\"; rm -rf ~", false},
        {"-https://x", false},
        {"javascript:alert(1)", false},
        {"https://x\n", false},
        // A host is required.
        {"http:///path", false},
        {"https://?q=1", false},
        {"https://#top", false},
        {"https://user@/", false},
        {"https://:8080/", false},
        {"https://user@example.org:8080/a", true},
        {"http://[::1]:80/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_url(c.url), c.ok) << c.url;
}

TEST(RecordingInput, LogsTouchPenAndRefusedAddresses) {
    RecordingInput rec;
    const TouchContact contacts[] = {{0, {10, 20}, 5, ContactPhase::down, 32000, 90},
                                     {1, {30, 40}, 5, ContactPhase::up, 32000, 90}};
    EXPECT_TRUE(rec.inject_touch(contacts));
    EXPECT_TRUE(rec.inject_pen({{1, 2}, 500, true, ContactPhase::update}));
    EXPECT_FALSE(rec.open_url("file:///x"));
    EXPECT_EQ(rec.calls(), (Calls{"touch [0 down 10 20 r5 p32000 o90] [1 up 30 40 r5 p32000 o90]",
                                  "pen update 1 2 p500 eraser", "url file:///x refused"}));
}

}  // namespace
}  // namespace vantor::platform::held_inputs_test
