/*
 * Checks that MonitorTracker maps fractions of a work area onto pixel coordinates of its current
 * monitor, and that it steps through monitors in the order it was given. Each test builds a
 * tracker from WorkArea rectangles or from a RecordingInput. Each test calls change_monitor to
 * move to the next monitor and compares convert_xy, get_monitor_size and current_monitor with
 * values worked out by hand.
 */
#include "gesture_event_handlers/monitor_tracker.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::monitor_tracker_test {
namespace {

using platform::WorkArea;
using Pair = std::pair<double, double>;

// With one 1920 x 1040 area, fractions scale linearly with no clamping, so -0.2 and 1.5 give -384
// and 1560, past the edges.
TEST(MonitorTracker, OneMonitorConvertsWithoutRoundingOrClamping) {
    MonitorTracker tracker({{0, 0, 1920, 1040}});
    EXPECT_EQ(tracker.get_monitor_size(), (std::pair{1920, 1040}));
    EXPECT_DOUBLE_EQ(tracker.get_screen_ratio(), 1920.0 / 1040.0);
    EXPECT_EQ(tracker.convert_xy(0.5, 0.5), (Pair{960.0, 520.0}));
    EXPECT_EQ(tracker.convert_xy(0, 0), (Pair{0.0, 0.0}));
    EXPECT_EQ(tracker.convert_xy(1, 1), (Pair{1920.0, 1040.0}));
    EXPECT_EQ(tracker.convert_xy(-0.2, 1.5), (Pair{-0.2 * 1920, 1.5 * 1040}));
    // With a single monitor, stepping wraps straight back to index 0.
    tracker.change_monitor();
    EXPECT_EQ(tracker.current_monitor(), 0);
    EXPECT_EQ(tracker.convert_xy(0.5, 0.5), (Pair{960.0, 520.0}));
}

TEST(MonitorTracker, CyclesThroughMonitorsWithNegativeOrigins) {
    // Enumeration order, not the primary monitor, decides which is first.
    const std::vector<WorkArea> monitors = {
        {-1366, 0, 0, 728}, {0, 0, 1920, 1040}, {1920, -300, 3200, 724}};
    MonitorTracker tracker(monitors);
    struct Step {
        int index;
        std::pair<int, int> size;
        Pair centre;
        Pair tenth;
    };
    // Sizes are right minus left and bottom minus top: 3200 - 1920 = 1280 and 724 - (-300) = 1024,
    // so the centre of the third monitor is 2560, 212. The last row checks the wrap from index 2
    // to 0.
    const Step steps[] = {
        {0, {1366, 728}, {-683.0, 364.0}, {-1366 + 136.6, 72.8}},
        {1, {1920, 1040}, {960.0, 520.0}, {192.0, 104.0}},
        {2, {1280, 1024}, {2560.0, 212.0}, {2048.0, -300 + 102.4}},
        {0, {1366, 728}, {-683.0, 364.0}, {-1366 + 136.6, 72.8}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(tracker.current_monitor(), s.index);
        EXPECT_EQ(tracker.get_monitor_size(), s.size);
        EXPECT_EQ(tracker.convert_xy(0.5, 0.5), s.centre);
        const auto [x, y] = tracker.convert_xy(0.1, 0.1);
        // EXPECT_NEAR is used because 0.1 times a width may differ from the hand-written sum in
        // the last bit.
        EXPECT_NEAR(x, s.tenth.first, 1e-9);
        EXPECT_NEAR(y, s.tenth.second, 1e-9);
        tracker.change_monitor();
    }
}

// Monitors are read from the system only when the tracker is built, so index 1 still starts at x
// 800 after the list is emptied. A system with no monitor makes construction throw IndexError.
TEST(MonitorTracker, ReadsTheSystemOnceAndNeedsAMonitor) {
    platform::RecordingInput system({{0, 0, 800, 600}, {800, 0, 1600, 600}});
    MonitorTracker tracker(system);
    system.set_monitors({});  // later changes are not seen
    tracker.change_monitor();
    EXPECT_EQ(tracker.convert_xy(0, 0), (Pair{800.0, 0.0}));

    EXPECT_THROW(MonitorTracker{system}, IndexError);
}

}  // namespace
}  // namespace vantor::monitor_tracker_test
