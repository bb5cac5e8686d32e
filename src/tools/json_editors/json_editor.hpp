#pragma once
// The common base of the editors of the data folder's JSON files. An editor loads its file when
// it is created, hands out copies of values by '/'-separated key paths ("general/camera/
// camera_w": exact, case-sensitive member names; an empty element is the empty key), turns
// text input into typed values, changes the document in memory and writes it back on `save`.
//
// Safe across threads: reads share one lock, changes and saves take it alone. Readers get
// copies, so a value handed out never changes under its reader; changes go through `update`,
// `add` and the editors' own additions and removals.

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

namespace json_editor_errors {
inline constexpr std::string_view kFileNotFound = "Missing data file: ";
inline constexpr std::string_view kPathDoesNotExist = "JSON path does not exist";
inline constexpr std::string_view kIllegalUpdate =
    "Cannot update as path leads to a JSONobject, not an attribute. To change an entire JSON "
    "object, you need to do it manually: ";
inline constexpr std::string_view kNotDynamic =
    "The file you are trying to update does not support dynamic update, try using the .update() "
    "method";
}  // namespace json_editor_errors

class JSONEditor {
  public:
    using Json = nlohmann::ordered_json;

    // Loads `file_name` (e.g. "config.json") from the data folder. `iter_type` "tuple" or "set"
    // turns every array of the document into a fixed sequence or a set (kept as a JSON array
    // without repeated members); empty leaves arrays alone. `dynamic_path` has no effect.
    // FileNotFoundError "Missing data file: <path>" when there is no such file or the name
    // does not end in ".json"; ValueError for text that is not JSON; TypeError for a top level
    // that is not an object or (with "set") an array holding arrays or objects.
    explicit JSONEditor(std::string file_name, bool dynamic_path = false,
                        std::string_view iter_type = {});
    virtual ~JSONEditor() = default;
    JSONEditor(const JSONEditor&) = delete;
    JSONEditor& operator=(const JSONEditor&) = delete;

    // The full path of the file.
    std::filesystem::path path() const;

    Json get_all_data() const;
    // KeyError "JSON path does not exist" when an element is missing; the empty path names the
    // empty key, not the whole document.
    Json get_data(std::string_view path) const;

    // Stores `val` at the existing key path, in memory. Text is converted (`_to_correct_type`);
    // other values are stored as given. A value that is an object can only be replaced under
    // "iteration_order" or in events.json (Warning otherwise). On any failure nothing changes.
    void update(std::string_view path, const Json& val);
    // Always refused: Warning with the not-dynamic message.
    void dynamic_update(std::string_view path, std::string_view val);
    // Stores `val` as given under `key` in the object at `path` ("" = the whole document),
    // replacing an existing member in its place.
    void add(std::string_view path, const Json& val, const std::string& key);
    // Writes the whole document to the file, atomically (see atomic_write.hpp). TypeError,
    // before the file is touched, for a value JSON cannot hold.
    void save();

    // Reads the file again from the current data folder (after set_data_path). On failure the
    // editor keeps its document and path.
    void reload();

    // Text to a typed value: text holding "[" or "{" is a literal (literal.hpp); "true" and
    // "false" are booleans; integers ("-3") and reals ("0.5", "1e-3") in the strict number
    // grammar are numbers (ValueError when out of range); other text holding "." is a
    // ValueError; any other text stays text. Values that are not text are returned unchanged.
    static Json _to_correct_type(const Json& val);
    // The sequence conversion of loading. TypeError for a kind other than "tuple" or "set" and,
    // with "set", for an array holding arrays or objects.
    static Json _to_iter(const Json& data, std::string_view iter_type);

  protected:
    // The kind of a value as error messages name it: "text", "integer", "real", "boolean",
    // "null", "list" or "object".
    static std::string type_name(const Json& value);
    // Split at every "/"; never drops an element.
    static std::vector<std::string> split_path(std::string_view path);
    // The object that holds the last of `keys` (the document itself for no keys); KeyError
    // "JSON path does not exist" when any element, the last included, is missing.
    static const Json& _traverse_json(const Json& doc, const std::vector<std::string>& keys);
    static Json& _traverse_json(Json& doc, const std::vector<std::string>& keys);
    // The two-argument `add` of the editors whose entries carry their name: converts `entry`,
    // takes the name that `validate` returns and stores the entry without "name" under it.
    void add_named_entry(std::string_view path, const Json& entry,
                         std::string (*validate)(const Json&));
    // The replacement rule of `update`.
    void _update(Json& obj, const std::string& key, Json val) const;

    // Runs `f` on the document under the shared lock, or under the exclusive one.
    template <typename F>
    decltype(auto) with_shared(F&& f) const {
        std::shared_lock lock(mutex_);
        return f(static_cast<const Json&>(data_));
    }
    template <typename F>
    decltype(auto) with_exclusive(F&& f) const {
        std::unique_lock lock(mutex_);
        return f(static_cast<const Json&>(data_));
    }
    template <typename F>
    decltype(auto) with_write(F&& f) {
        std::unique_lock lock(mutex_);
        return f(data_);
    }

  private:
    struct Loaded {
        std::filesystem::path path;
        Json data;
    };
    Loaded load() const;

    const std::string file_name_;
    const std::string iter_type_;
    mutable std::shared_mutex mutex_;
    std::filesystem::path path_;  // guarded by mutex_
    Json data_;                   // guarded by mutex_
};

}  // namespace vantor
