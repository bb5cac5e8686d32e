/*
 * Parses a Python-like literal into JSON and prints JSON back in that same form. Parser is a
 * recursive-descent reader over a string_view with one read position and a bracket-nesting
 * counter. value() chooses a branch by the first character: brackets, quotes, numbers or names.
 * Every branch returns a Node that carries its bracket form and whether it may serve as a set
 * member or map key. Lists, fixed sequences and sets all become JSON arrays, and maps become
 * objects whose keys key_text turns into text. write_literal walks the other way and quotes texts
 * through write_text_literal.
 */
#include "tools/json_editors/literal.hpp"

#include <charconv>
#include <cstdint>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "core/utf8.hpp"
#include "tools/json_editors/json_text.hpp"

namespace vantor {

namespace {

using Json = nlohmann::ordered_json;

// The bracket form a Node was read from. Only the JSON value leaves the parser, so the form is
// lost after parsing.
enum class Kind { scalar, list, fixed, map, set };

// One parsed element, carrying the form and hashability that the enclosing bracket needs to check
// its members.
struct Node {
    Json value;
    Kind kind = Kind::scalar;
    // Whether the value may be a set member or a map key: scalars, and fixed sequences of
    // such.
    bool hashable = true;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}
// Gives -1 for a character that is not a hex digit, and code_point_escape treats that as
// malformed.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Parser {
  public:
    // Only a view is kept, so the text must outlive the parser; parse_literal uses one parser for
    // a single call.
    explicit Parser(std::string_view text) : s_(text) {}

    Json parse_whole() {
        skip_blanks();
        Node node = value();
        skip_blanks();
        // Anything other than blanks after the value is refused, so "1 2" is malformed.
        if (pos_ != s_.size()) malformed();
        return std::move(node.value);
    }

  private:
    [[noreturn]] void malformed() const {
        // The message quotes the whole input, not the place where reading stopped.
        throw ValueError(std::vector<std::string>{"Malformed value: ", std::string(s_)});
    }

    void skip_blanks() {
        while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
    }
    // Bounds-checked, so callers may ask at the end of the text.
    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
    // Consumes `c` after optional blanks.
    bool take(char c) {
        // Blanks are skipped before every punctuation test, which is why "[ 1 , 2 ]" and "{ 'a' :
        // 1 }" are accepted.
        skip_blanks();
        if (!at(c)) return false;
        ++pos_;
        return true;
    }

    Node value() {
        skip_blanks();
        if (pos_ >= s_.size()) malformed();
        const char c = s_[pos_];
        if (c == '[' || c == '(' || c == '{') {
            // depth_ counts the brackets that are open. Passing kMaxJsonDepth is reported as
            // malformed text.
            if (++depth_ > kMaxJsonDepth) malformed();
            ++pos_;
            // pos_ is already past the opening bracket when each of these runs.
            Node node = c == '[' ? list() : c == '(' ? parenthesised() : braced();
            --depth_;
            return node;
        }
        // Texts, numbers and names are scalars, so they are always hashable.
        if (c == '\'' || c == '"') return {text(), Kind::scalar, true};
        // A leading '+' is not accepted here, while '.' lets ".5" start a number; number() decides
        // whether the token is valid.
        if (c == '-' || c == '.' || is_digit(c)) return {number(), Kind::scalar, true};
        if (is_name_char(c)) return {name(), Kind::scalar, true};
        // malformed() never returns, so no value is needed after it.
        malformed();
    }

    // Elements up to `close`, separated by commas, with an optional trailing comma. The opening
    // bracket and, when given, a first element are already read.
    std::vector<Node> elements(char close, std::vector<Node> first = {}) {
        // Trace for "1, 2,]": no close and no comma is needed yet, so 1 is read. Then a comma and
        // 2 are read. Then a comma is followed by the close, which returns [1, 2]. "[,]" fails
        // because value() meets the comma.
        std::vector<Node> out = std::move(first);
        while (true) {
            if (take(close)) return out;
            if (!out.empty() && !take(',')) malformed();
            if (take(close)) return out;
            out.push_back(value());
        }
    }

    // The nodes are moved from, so their values are left empty after this call.
    static Json array_of(std::vector<Node>& nodes) {
        Json out = Json::array();
        for (auto& n : nodes) out.push_back(std::move(n.value));
        return out;
    }
    static bool all_hashable(const std::vector<Node>& nodes) {
        for (const auto& n : nodes)
            if (!n.hashable) return false;
        return true;
    }

    // A list is never hashable, so it can be neither a set member nor a map key.
    Node list() {
        auto items = elements(']');
        return {array_of(items), Kind::list, false};
    }

    Node parenthesised() {
        // "()" is an empty fixed sequence, and it is hashable.
        if (take(')')) return {Json::array(), Kind::fixed, true};
        Node first = value();
        // A single element without a comma is only grouped, not a fixed sequence.
        if (take(')')) return first;
        // "(1,)" reaches here with head [1]. elements then reads the comma and the close, which
        // gives the one-element fixed sequence [1].
        std::vector<Node> head;
        head.push_back(std::move(first));
        auto items = elements(')', std::move(head));
        // A fixed sequence is hashable only when every element is, so (1, [2]) cannot be a set
        // member.
        const bool hashable = all_hashable(items);
        return {array_of(items), Kind::fixed, hashable};
    }

    Node braced() {
        // "{}" is an empty map, never an empty set.
        if (take('}')) return {Json::object(), Kind::map, false};
        Node first = value();
        // A colon after the first value is what makes the braces a map rather than a set.
        if (take(':')) return map_from(std::move(first));
        std::vector<Node> head;
        head.push_back(std::move(first));
        auto items = elements('}', std::move(head));
        Json out = Json::array();
        for (auto& n : items) {
            if (!n.hashable)
                throw TypeError(std::vector<std::string>{"A set cannot hold a list, map or set: ",
                                                         std::string(s_)});
            bool seen = false;
            // Duplicates are found by JSON equality with a linear search, so {1, 2, 1} keeps [1,
            // 2] with the first occurrence in place, at quadratic cost.
            for (const auto& kept : out) seen = seen || kept == n.value;
            if (!seen) out.push_back(std::move(n.value));
        }
        // A set is not hashable, so sets cannot be members of sets or map keys.
        return {std::move(out), Kind::set, false};
    }

    Node map_from(Node first_key) {
        Json out = Json::object();
        // The first key has already been read; value() reads what follows the colon. The loop
        // below then allows the same trailing comma as elements().
        out[key_text(first_key)] = value().value;
        while (true) {
            if (take('}')) break;
            if (!take(',')) malformed();
            if (take('}')) break;
            Node key = value();
            if (!take(':')) malformed();
            // Assignment: a repeated key keeps its first place and takes the last value.
            out[key_text(key)] = value().value;
        }
        return {std::move(out), Kind::map, false};
    }

    // The member name a key is saved under.
    std::string key_text(const Node& key) const {
        // Hashability is checked first, so a list key gets this message. A fixed sequence passes
        // this check and is refused by the default case below.
        if (!key.hashable)
            throw TypeError(std::vector<std::string>{"A map key cannot be a list, map or set: ",
                                                     std::string(s_)});
        const Json& v = key.value;
        switch (v.type()) {
            case Json::value_t::string:
                return v.get<std::string>();
            case Json::value_t::boolean:
                // Keys become member names, so different literals can collide: in {1: 'a', '1':
                // 'b'} both keys are "1", and the map holds one member, "1", with 'b'.
                return v.get<bool>() ? "true" : "false";
            case Json::value_t::null:
                return "null";
            case Json::value_t::number_integer:
                return std::to_string(v.get<std::int64_t>());
            case Json::value_t::number_float:
                // A real key is named by format_real's text of the number.
                return format_real(v.get<double>());
            default:
                throw TypeError(std::vector<std::string>{
                    "A map key must be text, a number, True, False or None: ", std::string(s_)});
        }
    }

    // The scan greedily takes digits, dots and exponent markers. Whether the token is valid is
    // judged afterwards by is_int_text and is_real_text, so a token such as "1.2.3" is collected
    // whole before being judged.
    Json number() {
        const std::size_t start = pos_;
        if (at('-')) ++pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (is_digit(c) || c == '.') {
                ++pos_;
            } else if (c == 'e' || c == 'E') {
                ++pos_;
                if (at('-') || at('+')) ++pos_;
            } else {
                break;
            }
        }
        const auto token = s_.substr(start, pos_ - start);
        // A letter or underscore right after the token, as in "12abc", is malformed rather than a
        // number followed by a name.
        if (pos_ < s_.size() && is_name_char(s_[pos_])) malformed();
        if (is_int_text(token)) {
            // An empty result from parse_int or parse_real means the form was valid but the value
            // did not fit, and control falls through to the range error below.
            if (const auto i = parse_int(token)) return *i;
        } else if (is_real_text(token)) {
            if (const auto r = parse_real(token)) return *r;
        } else {
            malformed();
        }
        throw ValueError(std::vector<std::string>{"Number out of range: ", std::string(token)});
    }

    // Only the capitalised words are names; "true" or "null" is malformed.
    Json name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
        const auto word = s_.substr(start, pos_ - start);
        if (word == "True") return true;
        if (word == "False") return false;
        if (word == "None") return nullptr;
        malformed();
    }

    // One or more adjacent quoted texts, joined.
    Json text() {
        // Adjacent quoted texts are joined, with blanks (even line breaks) allowed between them:
        // 'ab' "cd" gives "abcd".
        std::string out;
        do {
            quoted(out);
            skip_blanks();
        } while (at('\'') || at('"'));
        return out;
    }

    void quoted(std::string& out) {
        // The opening quote character is the only one that closes the text, so the other quote
        // character can appear inside unescaped.
        const char quote = s_[pos_++];
        while (true) {
            if (pos_ >= s_.size()) malformed();
            const char c = s_[pos_++];
            if (c == quote) return;
            // A raw line break inside quotes is malformed; only a backslash followed by a line
            // break continues the text.
            if (c == '\n' || c == '\r') malformed();
            if (c != '\\') {
                // Bytes other than escapes are copied as they are, without any UTF-8 check.
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) malformed();
            const char e = s_[pos_++];
            switch (e) {
                case '\n':
                    break;  // line continuation
                case '\\':
                    out += '\\';
                    break;
                case '\'':
                    out += '\'';
                    break;
                case '"':
                    out += '"';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'x':
                    code_point_escape(out, 2);
                    break;
                case 'u':
                    code_point_escape(out, 4);
                    break;
                case 'U':
                    code_point_escape(out, 8);
                    break;
                default:
                    // Up to three octal digits in all: \101 gives code point 65, "A". \777 gives
                    // U+01FF, which is written as two UTF-8 bytes.
                    if (e >= '0' && e <= '7') {
                        char32_t cp = e - '0';
                        for (int k = 0;
                             k < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k)
                            cp = cp * 8 + (s_[pos_++] - '0');
                        append_utf8(out, cp);
                    } else {
                        // Unknown escapes keep their backslash.
                        out += '\\';
                        out += e;
                    }
            }
        }
    }

    void code_point_escape(std::string& out, int digits) {
        char32_t cp = 0;
        for (int k = 0; k < digits; ++k) {
            // Exactly `digits` hex digits are required, so "\x4" followed by a non-hex character
            // is malformed.
            if (pos_ >= s_.size() || hex_value(s_[pos_]) < 0) malformed();
            cp = cp * 16 + static_cast<char32_t>(hex_value(s_[pos_++]));
        }
        // Values beyond Unicode and surrogate halves are refused, so append_utf8 only ever
        // receives scalar values. A \x escape, at most 0xFF, always passes.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) malformed();
        append_utf8(out, cp);
    }

    // The input; pos_ is the index of the next unread character, and depth_ is the number of
    // brackets open.
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Single quotes are used unless the text holds a single quote and no double quote: it's prints as
// "it's". A text holding both kinds of quote uses single quotes and escapes them.
void write_text_literal(const std::string& s, std::string& out) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    static const char* hex = "0123456789abcdef";
    const auto hex_escape = [&](unsigned v) {
        out += "\\x";
        out += hex[(v >> 4) & 0xF];
        out += hex[v & 0xF];
    };
    out += quote;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const auto cp = next_utf8_code_point(s, i);
        // A byte that does not start valid UTF-8 is written as a \x escape of that byte instead of
        // failing, so printing always succeeds.
        if (!cp) {
            hex_escape(static_cast<unsigned char>(s[i++]));
            continue;
        }
        if (*cp == static_cast<char32_t>(quote) || *cp == '\\') {
            out += '\\';
            out += static_cast<char>(*cp);
        } else if (*cp == '\n') {
            out += "\\n";
        } else if (*cp == '\r') {
            out += "\\r";
        } else if (*cp == '\t') {
            out += "\\t";
        } else if (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0)) {
            hex_escape(static_cast<unsigned>(*cp));
        } else {
            // Any other code point is copied as its original UTF-8 bytes, from start to i.
            out.append(s, start, i - start);
        }
    }
    out += quote;
}

void write_literal(const Json& v, std::string& out, int depth) {
    // The same depth limit as saving applies, so printing never recurses deeper than saving.
    if (depth > kMaxJsonDepth) throw TypeError("Cannot print a value nested this deeply");
    switch (v.type()) {
        case Json::value_t::null:
            out += "None";
            return;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "True" : "False";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out += format_real(v.get<double>());
            return;
        case Json::value_t::string:
            write_text_literal(v.get_ref<const std::string&>(), out);
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : v) {
                // Separators are ", " with no trailing comma, so the output looks like {'a': 1,
                // 'b': [2, 3]}.
                if (!first) out += ", ";
                first = false;
                write_literal(element, out, depth + 1);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : v.items()) {
                if (!first) out += ", ";
                first = false;
                // JSON member names are always text, so keys are always printed quoted.
                write_text_literal(key, out);
                out += ": ";
                write_literal(member, out, depth + 1);
            }
            out += '}';
            return;
        }
        default:
            // Other value types print as None.
            out += "None";
            return;
    }
}

}  // namespace

// A fresh parser per call, so no position or depth carries over between inputs.
Json parse_literal(std::string_view text) { return Parser(text).parse_whole(); }

std::string to_literal(const Json& value) {
    std::string out;
    write_literal(value, out, 0);
    return out;
}

}  // namespace vantor
