// The shared foundation: error kinds, trigger values, the clock seam and the number helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "core/value.hpp"
#include "support/fake_clock.hpp"

namespace vantor::foundation_test {
namespace {

// what() joins the parts with no separator, and the parts stay available one by one. A default
// NotImplementedError has an empty message and is also a RuntimeError.
TEST(Errors, MessageIsTheJoinedPartsAndKindsAreCatchableAsError) {
    try {
        throw KeyError(std::vector<std::string>{"Attempt to get an undefined event :", "Foo"});
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Attempt to get an undefined event :Foo");
        ASSERT_EQ(e.parts().size(), 2u);
        EXPECT_EQ(e.parts()[1], "Foo");
    }
    NotImplementedError ni;
    EXPECT_STREQ(ni.what(), "");
    EXPECT_NE(dynamic_cast<const RuntimeError*>(&ni), nullptr);
}

// describe_exception follows the nested exceptions from outermost to innermost, joining them with
// "\ncaused by: ".
TEST(Errors, DescribeListsNestedCauses) {
    try {
        try {
            throw ValueError("inner");
        } catch (...) {
            std::throw_with_nested(RuntimeError("outer"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(describe_exception(e), "outer\ncaused by: inner");
    }
}

// as_int refuses a double such as 2.5, as_number refuses a bool, and an int converts to a number.
TEST(Value, KindsAndCheckedAccess) {
    const Value none;
    EXPECT_TRUE(none.is_none());
    EXPECT_EQ(Value(3).as_int(), 3);
    EXPECT_DOUBLE_EQ(Value(3).as_number(), 3.0);
    EXPECT_DOUBLE_EQ(Value(2.5).as_number(), 2.5);
    EXPECT_EQ(Value("Left").as_string(), "Left");
    EXPECT_THROW(Value(2.5).as_int(), TypeError);
    EXPECT_THROW(Value(true).as_number(), TypeError);
    const Value point(ValueList{1.0, 2.0});
    EXPECT_EQ(point.as_list().size(), 2u);
    EXPECT_EQ(point, Value(ValueList{1.0, 2.0}));
    const Value dict(ValueDict{{"hand", ValueList{point}}});
    EXPECT_EQ(dict.as_dict().front().first, "hand");
}

// Inside the scope, monotonic_seconds reads the fake clock, which moves only on advance. After the
// scope, the real clock returns: it does not go backward and does not show the fake's 50.25.
TEST(Clock, OverrideIsScopedAndFakeClockMovesOnlyWhenTold) {
    FakeClock fake(50.0);
    {
        ScopedClockOverride use(fake);
        EXPECT_DOUBLE_EQ(monotonic_seconds(), 50.0);
        fake.advance(0.25);
        EXPECT_DOUBLE_EQ(monotonic_seconds(), 50.25);
    }
    const double a = monotonic_seconds();
    EXPECT_LE(a, monotonic_seconds());
    EXPECT_NE(a, 50.25);
}

// Truncation goes toward zero, so -0.5 gives 0 and -2147483648.5 gives INT_MIN. Values beyond the
// int range, NaN and infinity give nullopt.
TEST(Numeric, TruncationIsTowardZeroAndChecked) {
    struct Case {
        double in;
        std::optional<int> out;
    } cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {-0.5, 0},
        {2147483647.9, 2147483647},
        {2147483648.0, std::nullopt},
        {-2147483648.5, -2147483647 - 1},
        {-2147483649.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(trunc_to_int(c.in), c.out) << c.in;
    // 9.3e18 is above the int64 maximum of about 9.22e18, while -9.2e18 is within range.
    EXPECT_EQ(trunc_to_int64(9.3e18), std::nullopt);
    EXPECT_EQ(trunc_to_int64(-9.2e18), std::optional<std::int64_t>(-9200000000000000000LL));
}

// Whole numbers keep ".0". Exponent form starts at 1e16 and at 1e-05 and uses two-digit exponents.
// 1e15 prints in full, and -0.0 keeps its sign.
TEST(Numeric, RealsPrintInTheShortestRoundTripForm) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {1.0, "1.0"},         {0.25, "0.25"},      {-3.0, "-3.0"},
        {0.1, "0.1"},         {1e-05, "1e-05"},    {0.0001, "0.0001"},
        {1e16, "1e+16"},      {1.5e16, "1.5e+16"}, {1e15, "1000000000000000.0"},
        {123.456, "123.456"}, {-0.0, "-0.0"},      {2.5e-07, "2.5e-07"},
        {1e100, "1e+100"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_real(c.in), c.out);
    EXPECT_EQ(format_real(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(format_real(std::nan("")), "nan");
    // Each value, including the smallest subnormal, must parse back to exactly the same double.
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 5e-324})
        EXPECT_EQ(parse_real(format_real(v)), v);
}

TEST(Numeric, StrictParsing) {
    EXPECT_EQ(parse_int("-3"), -3);
    EXPECT_EQ(parse_int("42"), 42);
    // parse_int rejects a leading plus, surrounding spaces, decimals, hex, exponents, overflow and
    // non-ASCII bytes.
    for (const char* bad :
         {"", "-", "+3", " 3", "3 ", "3.0", "0x10", "1e3", "99999999999999999999", "\xd9\xa3"})
        EXPECT_EQ(parse_int(bad), std::nullopt) << bad;
    EXPECT_EQ(parse_real("1e-3"), 1e-3);
    EXPECT_EQ(parse_real("-2.5"), -2.5);
    EXPECT_EQ(parse_real("7"), 7.0);
    EXPECT_EQ(parse_real("1.5E+2"), 150.0);
    // parse_real accepts exponents in either letter case, but rejects nan, inf, overflow such as
    // 1e999, hex floats, spaces and a decimal comma.
    for (const char* bad :
         {"", ".", "e5", "1e", "nan", "inf", "-inf", "1e999", " 1.0", "1.0.0", "0x1p3", "1,5"})
        EXPECT_EQ(parse_real(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vantor::foundation_test
