// The literal form of structured text input, and of printed values.
#include "tools/json_editors/literal.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace vantor::literal_test {
namespace {

using Json = nlohmann::ordered_json;

// Each row pairs a literal text with the JSON it must parse to. Tuples become arrays, adjacent
// strings join into one, and trailing commas are allowed. When a dict repeats a key, the later
// value wins but the key keeps its first position. Number, boolean and None keys become their JSON
// text. Sets become arrays that keep first occurrences in order and drop repeats, such as the
// second (1, 2).
TEST(Literal, ParsesEveryForm) {
    struct Case {
        const char* text;
        const char* json;
    } cases[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"()", "[]"},
        {" [1, -2, 0.5, -1e-3, 1E2] ", "[1, -2, 0.5, -0.001, 100.0]"},
        {"[True, False, None]", "[true, false, null]"},
        {R"(['a', "b'c", 'd"e', 'x\'y', '\n\t\\', '\x41\u00e9\U0001F600', '\101', '\q'])",
         R"(["a", "b'c", "d\"e", "x'y", "\n\t\\", "Aé😀", "A", "\\q"])"},
        {"['ab' \"cd\"]", R"(["abcd"])"},
        {"[1, 2,]", "[1, 2]"},
        {"(1,)", "[1]"},
        {"((1), (2, 3))", "[1, [2, 3]]"},
        {"[\n  1,\n  2\n]", "[1, 2]"},
        {"{'a': 1, 'b': [2, {'c': None}],}", R"({"a": 1, "b": [2, {"c": null}]})"},
        {"{'a': 1, 'b': 2, 'a': 3}", R"({"a": 3, "b": 2})"},
        {"{1: 'x', 0.5: 'y', True: 'z', None: 'n'}",
         R"({"1": "x", "0.5": "y", "true": "z", "null": "n"})"},
        {"{'a', 'b', 'a', (1, 2), (1, 2)}", R"(["a", "b", [1, 2]])"},
        {"{1}", "[1]"},
    };
    // The expected side is read by nlohmann's own parser, and the streamed input text names the
    // failing row.
    for (const auto& c : cases) EXPECT_EQ(parse_literal(c.text), Json::parse(c.json)) << c.text;
}

// ValueError covers text that is not exactly one well-formed literal: bad punctuation, JSON
// spellings such as true and null, number forms the grammar lacks, bad escapes, lone surrogates,
// and numbers too large for JSON.
TEST(Literal, RefusesWhatIsNotOneLiteral) {
    for (const char* bad : {"",
                            "[",
                            "]",
                            "[1 2]",
                            "[1,,2]",
                            "[,]",
                            "{'a': }",
                            "{'a' 1}",
                            "{'a': 1, 'b'}",
                            "{'a', 'b': 1}",
                            "'open",
                            "'line\nbreak'",
                            "[true]",
                            "[null]",
                            "[x]",
                            "[+1]",
                            "[0x10]",
                            "[1_000]",
                            "[1.2.3]",
                            "[nan]",
                            "[inf]",
                            "[1j]",
                            "[1] [2]",
                            "[1],",
                            "['\\x4']",
                            "['\\ud800']",
                            "[99999999999999999999]",
                            "[1e999]",
                            "[- 1]"})
        EXPECT_THROW(parse_literal(bad), ValueError) << bad;
    // TypeError is kept for unusable keys and set members: lists and dicts as keys, any tuple as a
    // dict key, and lists in a set, even when nested inside a tuple. A flat tuple of numbers is
    // still accepted as a set member.
    for (const char* bad : {"{[1]: 2}", "{{}: 2}", "{(1, 2): 3}", "{[1], 2}", "{(1, [2])}"})
        EXPECT_THROW(parse_literal(bad), TypeError) << bad;
    // Ten thousand nested brackets must end in ValueError rather than a crash, so nesting depth is
    // limited somewhere below that.
    std::string deep(10000, '[');
    deep += std::string(10000, ']');
    EXPECT_THROW(parse_literal(deep), ValueError);
}

// Strings are printed in single quotes unless they hold a single quote and no double quote. With
// both, single quotes are used and the inner ' is escaped. Control characters print as \x escapes
// while é stays as it is. Floats keep the short exponent form 1e-05.
TEST(Literal, PrintsValuesInTheLiteralForm) {
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"index_pinched": true, "palm_facing_camera": false})",
         "{'index_pinched': True, 'palm_facing_camera': False}"},
        {"true", "True"},
        {R"([1, 0.5, 1e-05, null, "it's", "say \"hi\"", "both ' \"", "tab\t\u0001é"])",
         R"([1, 0.5, 1e-05, None, "it's", 'say "hi"', 'both \' "', 'tab\t\x01é'])"},
        {"{}", "{}"},
        {"[]", "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_literal(Json::parse(c.json)), c.text) << c.json;
}

// The round trip covers a large float, every quoting case, newlines and non-ASCII keys; all must
// come back equal.
TEST(Literal, PrintedValuesParseBack) {
    const Json value =
        Json::parse(R"({"a": [1, -2.5, 1e+16, true, null, "q'\"\\\n"], "b": {"c": []}, "é": "ü"})");
    EXPECT_EQ(parse_literal(to_literal(value)), value);
}

}  // namespace
}  // namespace vantor::literal_test
