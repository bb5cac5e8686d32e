/*
 * Holds one JSON file of the data folder in memory behind a shared mutex. The constructor and
 * reload call load, which reads, parses, checks the top level and optionally converts arrays.
 * Reads return copies through with_shared or with_exclusive, changes run through with_write, and
 * save serialises the whole document for write_file_atomically. Paths are split at slashes and
 * walked by _traverse_json, which returns the object holding the last key so callers can read,
 * replace or erase that member.
 */
#include "tools/json_editors/json_editor.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "data_path.hpp"
#include "tools/json_editors/atomic_write.hpp"
#include "tools/json_editors/json_text.hpp"
#include "tools/json_editors/literal.hpp"

namespace vantor {

namespace {

namespace fs = std::filesystem;
using Json = JSONEditor::Json;
using namespace json_editor_errors;

// Maps whose whole value `update` may replace.
constexpr std::string_view kUpdatableDicts[] = {"iteration_order"};

[[noreturn]] void path_does_not_exist() { throw KeyError(std::string(kPathDoesNotExist)); }

void check_iter_type(std::string_view iter_type) {
    if (!iter_type.empty() && iter_type != "tuple" && iter_type != "set")
        throw TypeError(std::vector<std::string>{"Unknown sequence kind: ", std::string(iter_type),
                                                 " (expected tuple or set)"});
}

Json to_iter(const Json& data, bool as_set) {
    if (data.is_object()) {
        Json out = Json::object();
        // Objects are rebuilt member by member, so arrays nested at any depth are converted;
        // scalars pass through unchanged.
        for (const auto& [key, member] : data.items()) out[key] = to_iter(member, as_set);
        return out;
    }
    if (!data.is_array()) return data;
    Json out = Json::array();
    for (const auto& element : data) {
        Json converted = to_iter(element, as_set);
        if (as_set) {
            if (converted.is_array() || converted.is_object())
                throw TypeError("A set cannot hold a list or an object");
            bool seen = false;
            // Duplicates are found by a linear scan, quadratic in the array length; the first
            // occurrence keeps its place, e.g. [1,2,1] becomes [1,2].
            for (const auto& kept : out) seen = seen || kept == converted;
            if (seen) continue;
        }
        out.push_back(std::move(converted));
    }
    return out;
}

}  // namespace

JSONEditor::JSONEditor(std::string file_name, [[maybe_unused]] bool dynamic_path,
                       std::string_view iter_type)
    : file_name_(std::move(file_name)), iter_type_(iter_type) {
    check_iter_type(iter_type_);
    // Loading happens here, so a missing or malformed file makes construction throw.
    Loaded loaded = load();
    path_ = std::move(loaded.path);
    data_ = std::move(loaded.data);
}

JSONEditor::Loaded JSONEditor::load() const {
    Loaded out;
    out.path = data_path() / file_name_;
    const std::string shown = out.path.string();
    std::error_code ec;
    // A name without the .json suffix is reported as missing, like an absent file.
    if (!fs::exists(out.path, ec) || !shown.ends_with(".json"))
        throw FileNotFoundError(std::vector<std::string>{std::string(kFileNotFound), shown});
    if (fs::is_directory(out.path, ec))
        throw RuntimeError(std::vector<std::string>{"Cannot read ", shown, ": it is a folder"});
    std::ifstream in(out.path, std::ios::binary);
    if (!in)
        throw RuntimeError(
            std::vector<std::string>{"Cannot read ", shown, ": ", std::strerror(errno)});
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw RuntimeError(std::vector<std::string>{"Cannot read ", shown});
    out.data = parse_json_document(text, shown);
    if (!out.data.is_object())
        throw TypeError(std::vector<std::string>{"Cannot load ", shown,
                                                 ": the top level is not a JSON object"});
    if (!iter_type_.empty()) {
        try {
            out.data = _to_iter(out.data, iter_type_);
        } catch (const TypeError& e) {
            throw TypeError(std::vector<std::string>{"Cannot load ", shown, ": ", e.what()});
        }
    }
    return out;
}

void JSONEditor::reload() {
    // load runs before the lock is taken, so readers are not held up by the disk read and a failed
    // load leaves the old state.
    Loaded loaded = load();
    std::unique_lock lock(mutex_);
    path_ = std::move(loaded.path);
    data_ = std::move(loaded.data);
}

std::filesystem::path JSONEditor::path() const {
    std::shared_lock lock(mutex_);
    return path_;
}

Json JSONEditor::get_all_data() const {
    return with_exclusive([](const Json& doc) { return doc; });
}

Json JSONEditor::get_data(std::string_view path) const {
    const auto keys = split_path(path);
    // For path a/b, _traverse_json returns object a and at copies out member b.
    return with_shared([&](const Json& doc) { return _traverse_json(doc, keys).at(keys.back()); });
}

void JSONEditor::update(std::string_view path, const Json& val) {
    Json converted = _to_correct_type(val);
    const auto keys = split_path(path);
    with_write(
        [&](Json& doc) { _update(_traverse_json(doc, keys), keys.back(), std::move(converted)); });
}

void JSONEditor::_update(Json& obj, const std::string& key, Json val) const {
    Json& slot = obj.at(key);
    // A non-object is always replaceable, an object only in the events file or under an updatable
    // key; e.g. an object under iteration_order passes, under general it throws Warning.
    bool replaceable = !slot.is_object() || path_.string().ends_with("events.json");
    for (const auto updatable : kUpdatableDicts) replaceable = replaceable || key == updatable;
    if (!replaceable) throw Warning(std::string(kIllegalUpdate));
    slot = std::move(val);
}

void JSONEditor::dynamic_update(std::string_view, std::string_view) {
    throw Warning(std::string(kNotDynamic));
}

void JSONEditor::add(std::string_view path, const Json& val, const std::string& key) {
    auto keys = split_path(path);
    // Splitting an empty path gives one empty key; clearing it makes the path name the whole
    // document, unlike get_data.
    if (keys.size() == 1 && keys.front().empty()) keys.clear();
    with_write([&](Json& doc) {
        Json& target = keys.empty() ? doc : _traverse_json(doc, keys).at(keys.back());
        if (!target.is_object())
            throw TypeError(std::vector<std::string>{"Cannot add ", key, " at ", std::string(path),
                                                     ": the value there is not a JSON object"});
        // operator[] replaces an existing member in place or appends a new one at the end of the
        // ordered object.
        target[key] = val;
    });
}

void JSONEditor::add_named_entry(std::string_view path, const Json& entry,
                                 std::string (*validate)(const Json&)) {
    // A copy: the caller's value is never changed.
    Json converted = _to_correct_type(entry);
    const std::string name = validate(converted);
    // The validated name becomes the key, so it is not also stored inside the entry.
    converted.erase("name");
    add(path, converted, name);
}

void JSONEditor::save() {
    // Exclusive, so that two saves of this editor reach the file in the order they were made.
    std::unique_lock lock(mutex_);
    const std::string text = to_saved_json(data_);
    write_file_atomically(path_, text);
}

Json JSONEditor::_to_correct_type(const Json& val) {
    if (!val.is_string()) return val;
    const auto& text = val.get_ref<const std::string&>();
    // A bracket or brace anywhere sends the whole text to parse_literal, so text like "a[1" is not
    // kept as plain text.
    if (text.find_first_of("[{") != std::string::npos) return parse_literal(text);
    if (text == "true") return true;
    if (text == "false") return false;
    if (is_int_text(text)) {
        if (const auto i = parse_int(text)) return *i;
        throw ValueError(std::vector<std::string>{"Number out of range: ", text});
    }
    if (is_real_text(text)) {
        if (const auto r = parse_real(text)) return *r;
        throw ValueError(std::vector<std::string>{"Number out of range: ", text});
    }
    // Reached only by text that is neither a valid integer nor a real, so "1.2.3" or "v1.0" is
    // rejected instead of kept as text.
    if (text.find('.') != std::string::npos)
        throw ValueError(std::vector<std::string>{"Cannot convert text to a number: ", text});
    return val;
}

Json JSONEditor::_to_iter(const Json& data, std::string_view iter_type) {
    check_iter_type(iter_type);
    if (iter_type.empty()) return data;
    return to_iter(data, iter_type == "set");
}

std::string JSONEditor::type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return "text";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "real";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::null:
            return "null";
        case Json::value_t::array:
            return "list";
        case Json::value_t::object:
            return "object";
        default:
            // Any other kind falls back to the library's own type name.
            return value.type_name();
    }
}

std::vector<std::string> JSONEditor::split_path(std::string_view path) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            // The remainder after the last slash is always added, so "a/" gives a and an empty
            // key, and "" gives one empty key.
            keys.emplace_back(path.substr(start));
            return keys;
        }
        keys.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

const Json& JSONEditor::_traverse_json(const Json& doc, const std::vector<std::string>& keys) {
    const Json* current = &doc;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!current->is_object()) path_does_not_exist();
        const auto it = current->find(keys[k]);
        if (it == current->end()) path_does_not_exist();
        // The last key is only checked for presence; current stays on its holder, so callers get
        // the parent object.
        if (k + 1 == keys.size()) break;
        current = &*it;
    }
    return *current;
}

Json& JSONEditor::_traverse_json(Json& doc, const std::vector<std::string>& keys) {
    // The const walk does the work; casting the result back is allowed because doc itself is
    // non-const.
    return const_cast<Json&>(_traverse_json(static_cast<const Json&>(doc), keys));
}

}  // namespace vantor
