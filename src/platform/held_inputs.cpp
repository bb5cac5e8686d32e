/*
 * Sends button, virtual-key and scan-code presses through a SystemInput and keeps a list of what
 * is down, so that release_all and the destructor can let it go. Every press and release goes
 * through change, which updates the list only when the backend accepts the input. Refusals are
 * printed together with the backend's last error.
 */
#include "platform/held_inputs.hpp"

#include <algorithm>
#include <iostream>

namespace vantor::platform {

HeldInputs::HeldInputs(std::shared_ptr<SystemInput> input) : input_(std::move(input)) {}

HeldInputs::~HeldInputs() {
    try {
        release_all();
    } catch (...) {
        // Nothing may leave a destructor; the refusals were printed already.
    }
}

std::string HeldInputs::describe(const Held& what, bool down) {
    // Indexed by the button's enum value, in the order left, right, middle.
    static constexpr const char* buttons[] = {"left", "right", "middle"};
    std::string text;
    switch (what.kind) {
        case Held::Kind::button:
            text = std::string(buttons[static_cast<int>(what.button)]) + " mouse button";
            break;
        case Held::Kind::key:
            text = "virtual key " + std::to_string(what.key);
            break;
        case Held::Kind::scan:
            text = std::string("scan code ") + (what.scan.extended ? "E0 " : "") +
                   std::to_string(what.scan.code);
            break;
    }
    return text + (down ? " down" : " up");
}

bool HeldInputs::send(const Held& what, bool down) {
    switch (what.kind) {
        case Held::Kind::button:
            return input_->mouse_button(what.button, down);
        case Held::Kind::key:
            return input_->key(what.key, down);
        case Held::Kind::scan:
            return input_->scan_key(what.scan, down);
    }
    return false;
}

bool HeldInputs::change(const Held& what, bool down) {
    // An input is listed at most once, so a repeated press adds nothing. A refused press is not
    // listed, and a refused release stays listed, so release_all tries it again.
    const auto it = std::find(held_.begin(), held_.end(), what);
    if (send(what, down)) {
        if (down && it == held_.end()) held_.push_back(what);
        if (!down && it != held_.end()) held_.erase(it);
        return true;
    }
    std::cout << "Input refused: " << describe(what, down) << " (" << input_->last_error() << ")"
              << (!down && it != held_.end() ? "; it will be released again on stop" : "")
              << std::endl;
    return false;
}

bool HeldInputs::press(MouseButton button) {
    return change({Held::Kind::button, button, 0, {}}, true);
}
bool HeldInputs::release(MouseButton button) {
    return change({Held::Kind::button, button, 0, {}}, false);
}
bool HeldInputs::key_down(VirtualKey key) {
    return change({Held::Kind::key, MouseButton::left, key, {}}, true);
}
bool HeldInputs::key_up(VirtualKey key) {
    return change({Held::Kind::key, MouseButton::left, key, {}}, false);
}
bool HeldInputs::scan_down(ScanCode code) {
    return change({Held::Kind::scan, MouseButton::left, 0, code}, true);
}
bool HeldInputs::scan_up(ScanCode code) {
    return change({Held::Kind::scan, MouseButton::left, 0, code}, false);
}

bool HeldInputs::hotkey(std::span<const VirtualKey> keys) {
    bool ok = true;
    // The call comes before && so every key is still sent after a failure. Ctrl, Shift, S goes
    // down in that order and comes up as S, Shift, Ctrl.
    for (const auto k : keys) ok = key_down(k) && ok;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) ok = key_up(*it) && ok;
    return ok;
}

bool HeldInputs::release_all() {
    // Latest first, as a person lets go of a key combination.
    const std::vector<Held> pending(held_.rbegin(), held_.rend());
    for (const auto& what : pending) change(what, false);
    // True only if every release was accepted.
    return held_.empty();
}

}  // namespace vantor::platform
