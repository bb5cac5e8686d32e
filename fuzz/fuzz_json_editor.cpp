// Arbitrary bytes as a data file and as text input: loading, key-path access, conversion,
// saving and the literal form must fail only with the editors' own errors, and whatever loads
// or saves must come back equal.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/json_editor.hpp"
#include "tools/json_editors/json_text.hpp"
#include "tools/json_editors/literal.hpp"

namespace {

namespace fs = std::filesystem;
using vantor::JSONEditor;
using Json = nlohmann::ordered_json;

const fs::path& data_dir() {
    static const fs::path dir = [] {
        // tmpfs where there is one: each run saves twice, and a disk would make that dominate.
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "vantor-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        vantor::set_data_path(pattern);
        static const fs::path* const to_remove = new fs::path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*to_remove, ec);
        });
        std::cout.setstate(std::ios::failbit);  // the gesture editor's warnings
        return fs::path(pattern);
    }();
    return dir;
}

void collect_paths(const Json& node, const std::string& prefix, std::vector<std::string>& out) {
    if (!node.is_object()) return;
    for (const auto& [key, member] : node.items()) {
        if (out.size() >= 64) return;
        if (key.find('/') != std::string::npos) continue;
        const std::string path = prefix.empty() ? key : prefix + "/" + key;
        out.push_back(path);
        collect_paths(member, path, out);
    }
}

void check(bool ok) {
    if (!ok) std::abort();
}

void exercise_literal(const std::string& text) {
    try {
        const Json v = vantor::parse_literal(text);
        try {
            vantor::to_saved_json(v);  // only valid UTF-8 texts print back unchanged
        } catch (const vantor::TypeError&) {
            return;
        }
        check(vantor::parse_literal(vantor::to_literal(v)) == v);
    } catch (const vantor::Error&) {
    }
    try {
        JSONEditor::_to_correct_type(text);
    } catch (const vantor::Error&) {
    }
}

void exercise_editor(const std::string& text, const char* iter_type) {
    std::optional<JSONEditor> editor;
    try {
        editor.emplace("fuzz.json", false, iter_type);
    } catch (const vantor::Error&) {
        return;
    }
    const Json doc = editor->get_all_data();
    std::vector<std::string> paths;
    collect_paths(doc, "", paths);
    for (const auto& path : paths) {
        Json value;
        try {
            value = editor->get_data(path);
        } catch (const vantor::KeyError&) {
            continue;  // an earlier update replaced "iteration_order", which held this path
        }
        try {
            editor->update(path, text.substr(0, 64));
        } catch (const vantor::Error&) {
            check(editor->get_data(path) == value);
        }
        try {
            editor->get_data(path + "/missing/");
            check(false);
        } catch (const vantor::KeyError&) {
        }
    }
    try {
        editor->save();
    } catch (const vantor::TypeError&) {
        return;  // a value JSON cannot hold: nothing was written
    }
    const JSONEditor reloaded("fuzz.json", false, iter_type);
    check(reloaded.get_all_data() == editor->get_all_data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = data_dir() / "fuzz.json";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    exercise_literal(text);
    exercise_editor(text, "");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    exercise_editor(text, "set");
    std::ofstream(data_dir() / "gestures.json", std::ios::binary | std::ios::trunc) << text;
    try {
        vantor::GestureEditor().get_all_data();
    } catch (const vantor::Error&) {
    }
    return 0;
}
