// Typed reads of single settings: every reader, the value it returns, and the one error kind per
// fault (missing key, wrong kind, out of range) with the key path named the same way.
#include "tools/settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"

namespace vantor::settings_test {
namespace {

using nlohmann::ordered_json;

// Every row stores its value at this one key, so each error message starts with the same prefix.
constexpr const char* kKey = "general/test_setting";

// What a reader returned, as JSON, so one table covers every return type.
using Reader = std::function<ordered_json()>;

// kWrongKind must arrive as TypeError and kOutOfRange as ValueError.
enum class Outcome { kValue, kWrongKind, kOutOfRange };

// One row of the table: which reader to call, the value stored at kKey, and the expected outcome.
struct Case {
    const char* reader;
    ordered_json stored;
    Outcome outcome;
    ordered_json read;  // the value read, or the "must be" text of the error
};

// Turns a reader name into its call and converts the result to JSON. An unknown name throws
// logic_error, so a misspelt row fails instead of passing silently.
ordered_json read_with(const std::string& reader) {
    if (reader == "number") return settings::number(kKey);
    if (reader == "integer") return settings::integer(kKey);
    if (reader == "whole_number(0)") return settings::whole_number(kKey, 0);
    if (reader == "window_length") return settings::window_length(kKey);
    if (reader == "boolean") return settings::boolean(kKey);
    if (reader == "text") return settings::text(kKey);
    if (reader == "number_list") return settings::number_list(kKey);
    if (reader == "positive_numbers") return settings::positive_numbers(kKey);
    if (reader == "text_list") return settings::text_list(kKey);
    if (reader == "colour") return settings::colour(kKey);
    throw std::logic_error(reader);
}

// The same names read_with accepts, used where every reader must behave alike.
const char* const kReaders[] = {"number",    "integer", "whole_number(0)", "window_length",
                                "boolean",   "text",    "number_list",     "positive_numbers",
                                "text_list", "colour"};

TEST(Settings, EachReaderReturnsItsKindAndNamesTheKeyInEveryError) {
    testing::TempDataDir data;
    const char* const kColour = "three whole numbers from 0 to 255 (blue, green, red)";
    // One past int's maximum, held in 64 bits so JSON can store it. It shows that integer reports
    // a whole number that is too big as out of range, not as the wrong kind.
    const auto big = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    // The number reader accepts integers and returns them as floats (-3 gives -3.0). integer
    // refuses 2.0 as the wrong kind even though it is whole. Booleans never count as numbers. A
    // colour with the wrong length or a non-integer entry is the wrong kind, while 256 or -1 is
    // out of range. positive_numbers treats an empty list or a 0 as out of range but a null entry
    // as the wrong kind.
    const Case cases[] = {
        {"number", 2.5, Outcome::kValue, 2.5},
        {"number", -3, Outcome::kValue, -3.0},
        {"number", "2.5", Outcome::kWrongKind, "a number"},
        {"number", true, Outcome::kWrongKind, "a number"},
        {"integer", -7, Outcome::kValue, -7},
        {"integer", 2.0, Outcome::kWrongKind, "a whole number in the range of int"},
        {"integer", big, Outcome::kOutOfRange, "a whole number in the range of int"},
        {"integer", std::numeric_limits<std::uint64_t>::max(), Outcome::kOutOfRange,
         "a whole number in the range of int"},
        {"whole_number(0)", 0, Outcome::kValue, 0},
        {"whole_number(0)", -1, Outcome::kOutOfRange, "a whole number of at least 0"},
        {"whole_number(0)", "1", Outcome::kWrongKind, "a whole number of at least 0"},
        {"window_length", 4, Outcome::kValue, 4},
        {"window_length", 0, Outcome::kOutOfRange, "a whole number of at least 1"},
        {"window_length", 1.5, Outcome::kWrongKind, "a whole number of at least 1"},
        {"boolean", false, Outcome::kValue, false},
        {"boolean", 1, Outcome::kWrongKind, "true or false"},
        {"text", "camera", Outcome::kValue, "camera"},
        {"text", ordered_json::array({"a"}), Outcome::kWrongKind, "a text"},
        {"number_list", ordered_json::array(), Outcome::kValue, ordered_json::array()},
        {"number_list", {1, -2.5}, Outcome::kValue, {1.0, -2.5}},
        {"number_list", {1, "2"}, Outcome::kWrongKind, "a list of numbers"},
        {"number_list", 1, Outcome::kWrongKind, "a list of numbers"},
        {"positive_numbers", {0.5, 2}, Outcome::kValue, {0.5, 2.0}},
        {"positive_numbers", ordered_json::array(), Outcome::kOutOfRange,
         "a non-empty list of numbers above 0"},
        {"positive_numbers", {0.5, 0}, Outcome::kOutOfRange, "a non-empty list of numbers above 0"},
        {"positive_numbers",
         {0.5, nullptr},
         Outcome::kWrongKind,
         "a non-empty list of numbers above 0"},
        {"text_list", {"a", "b"}, Outcome::kValue, {"a", "b"}},
        {"text_list", {"a", 1}, Outcome::kWrongKind, "a list of texts"},
        {"text_list", "a", Outcome::kWrongKind, "a list of texts"},
        {"colour", {0, 128, 255}, Outcome::kValue, {0, 128, 255}},
        {"colour", {0, 128}, Outcome::kWrongKind, kColour},
        {"colour", {0, 128, 1.5}, Outcome::kWrongKind, kColour},
        {"colour", "red", Outcome::kWrongKind, kColour},
        {"colour", {0, 128, 256}, Outcome::kOutOfRange, kColour},
        {"colour", {-1, 0, 0}, Outcome::kOutOfRange, kColour},
    };
    for (const Case& c : cases) {
        // Names the reader and the stored value, so a failing row can be found.
        SCOPED_TRACE(std::string(c.reader) + " " + c.stored.dump());
        // Each row overwrites the same key, so rows depend only on their own stored value.
        testing::override_setting(data, kKey, c.stored);
        try {
            const ordered_json read = read_with(c.reader);
            EXPECT_EQ(c.outcome, Outcome::kValue);
            EXPECT_EQ(read, c.read);
        } catch (const Error& e) {
            // The error class must match the expected outcome exactly, whichever of the two kinds
            // the row names.
            EXPECT_EQ(dynamic_cast<const TypeError*>(&e) != nullptr,
                      c.outcome == Outcome::kWrongKind);
            EXPECT_EQ(dynamic_cast<const ValueError*>(&e) != nullptr,
                      c.outcome == Outcome::kOutOfRange);
            // For example: Setting "general/test_setting" must be a number.
            EXPECT_EQ(std::string(e.what()),
                      std::string("Setting \"") + kKey + "\" must be " + c.read.get<std::string>());
        }
    }
}

// Passing nullptr to override_setting is taken to leave the key missing. Every reader must then
// pass on the store's KeyError with its own message, not the "must be" wording.
TEST(Settings, AMissingKeyIsTheStoresKeyError) {
    testing::TempDataDir data;
    testing::override_setting(data, kKey, nullptr);
    for (const char* reader : kReaders) {
        SCOPED_TRACE(reader);
        try {
            read_with(reader);
            // Reached only when a read returns normally, which a missing key must never allow.
            ADD_FAILURE() << "read a missing key";
        } catch (const KeyError& e) {
            EXPECT_STREQ(e.what(), "JSON path does not exist");
        }
    }
}

}  // namespace
}  // namespace vantor::settings_test
