/*
 * Tests Smoother, a moving average over the last N finite values. It averages whatever the window
 * holds so far. It returns an empty optional for NaN or infinity without storing the value, and it
 * rejects a window below 1 with ValueError.
 */
#include "gesture_event_handlers/smoother.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.hpp"

namespace vantor::smoother_test {
namespace {

TEST(Smoother, AveragesTheLastValuesAndNeverEmpties) {
    Smoother s(3);
    EXPECT_EQ(s.smooth(0), 0.0);
    EXPECT_EQ(s.smooth(30), 15.0);
    EXPECT_EQ(s.smooth(60), 30.0);
    // The window has dropped 0, so 90 averages with 30 and 60.
    EXPECT_EQ(s.smooth(90), 60.0);
    Smoother one(1);
    EXPECT_EQ(one.smooth(7.5), 7.5);
    EXPECT_EQ(one.smooth(-2), -2.0);
}

TEST(Smoother, ANonFiniteValueIsIgnored) {
    Smoother s(2);
    s.smooth(10);
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(s.smooth(bad).has_value());
    }
    // The window still holds only 10, so the next value averages with it alone.
    EXPECT_EQ(s.smooth(20), 15.0);
}

TEST(Smoother, AWindowBelowOneFrameIsRefused) {
    EXPECT_THROW(Smoother(0), ValueError);
    EXPECT_THROW(Smoother(-3), ValueError);
}

}  // namespace
}  // namespace vantor::smoother_test
