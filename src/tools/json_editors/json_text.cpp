/*
 * Writes a JSON value as indented, plain ASCII text, and parses document text back, refusing
 * nesting deeper than kMaxJsonDepth in both directions. write_value recurses through arrays and
 * objects, carrying the depth. It hands strings and member names to write_text, which decodes
 * UTF-8 and escapes everything outside printable ASCII, integers to write_int and reals to
 * format_real. parse_json_document gives the library parser a callback that throws a local
 * exception when nesting grows too deep. It then turns that exception and every library error into
 * a ValueError naming `source`.
 */
#include "tools/json_editors/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "core/utf8.hpp"

namespace vantor {

namespace {

using Json = nlohmann::ordered_json;

void append_u_escape(std::string& out, unsigned v) {
    static const char* hex = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
}

void write_text(std::string_view s, std::string& out) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        // The loop has no increment of its own, so i moves forward only through this call.
        const auto cp = next_utf8_code_point(s, i);
        if (!cp) throw TypeError("Cannot save text that is not valid UTF-8");
        // A continue inside this switch goes on to the next code point; break falls through to the
        // general handling below.
        switch (*cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            default:
                break;
        }
        if (*cp >= 0x20 && *cp <= 0x7E) {
            out += static_cast<char>(*cp);
        } else if (*cp < 0x10000) {
            append_u_escape(out, *cp);
        } else {
            // Code points beyond the basic plane become a surrogate pair. For U+1F600, v is
            // 0xF600, the high half is 0xD800 + 0x3D = 0xD83D and the low half is 0xDC00 + 0x200 =
            // 0xDE00.
            const char32_t v = *cp - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
}

template <typename Int>
void write_int(Int v, std::string& out) {
    // 32 bytes hold any 64-bit integer with its sign (at most 20 characters), so to_chars cannot
    // run short and res.ptr marks the end of the digits.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void write_value(const Json& v, std::string& out, int depth) {
    // The root is at depth 0, and the check runs before anything is written for this value.
    if (depth > kMaxJsonDepth) throw TypeError("Cannot save a value nested this deeply");
    const auto indent = [&](int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); };
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            write_int(v.get<std::int64_t>(), out);
            return;
        case Json::value_t::number_unsigned:
            write_int(v.get<std::uint64_t>(), out);
            return;
        case Json::value_t::number_float: {
            const double d = v.get<double>();
            // JSON has no spelling for infinities or NaN, so these are refused rather than written
            // as text that would not load.
            if (!std::isfinite(d))
                throw TypeError(std::vector<std::string>{"Cannot save the number ", format_real(d),
                                                         ": JSON holds finite numbers only"});
            out += format_real(d);
            return;
        }
        case Json::value_t::string:
            write_text(v.get_ref<const std::string&>(), out);
            return;
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            // Layout example: [1, 2] at depth 0 becomes "[\n    1,\n    2\n]", with the closing
            // bracket back at the parent's indent.
            out += "[\n";
            std::size_t left = v.size();
            for (const auto& element : v) {
                indent(depth + 1);
                write_value(element, out, depth + 1);
                // left counts the elements not yet finished, so decrementing before the test puts
                // a comma after every element but the last.
                out += --left ? ",\n" : "\n";
            }
            indent(depth);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            std::size_t left = v.size();
            // items() on an ordered_json visits members in their stored order, which is what keeps
            // saved files in the order they were edited.
            for (const auto& [key, member] : v.items()) {
                indent(depth + 1);
                write_text(key, out);
                out += ": ";
                write_value(member, out, depth + 1);
                out += --left ? ",\n" : "\n";
            }
            indent(depth);
            out += '}';
            return;
        }
        default:
            // Reached for the value types the cases above do not list, such as binary or discarded
            // values.
            throw TypeError("Cannot save a value that is not JSON");
    }
}

}  // namespace

std::string to_saved_json(const Json& value) {
    std::string out;
    // Nothing is appended after the root value, so the text ends without a line break.
    write_value(value, out, 0);
    return out;
}

Json parse_json_document(std::string_view text, const std::string& source) {
    // A type local to this function cannot be confused with anything the library throws.
    struct TooDeep {};
    // The callback sees the library's nesting depth at each event. It aborts only when an object
    // or array opens at or beyond the limit, and it returns true so that every value is kept.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        // The whole range must be a single document, so text after the value makes the library
        // throw a parse error.
        return Json::parse(text.begin(), text.end(), limit);
    } catch (const TooDeep&) {
        throw ValueError(
            std::vector<std::string>{"Malformed JSON in ", source, ": nested too deeply"});
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(std::vector<std::string>{"Malformed JSON in ", source, ": ", e.what()});
    }
}

}  // namespace vantor
