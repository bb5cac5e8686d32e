#pragma once
// Buttons and keys that one output pressed and has not seen released. Every press and release
// goes to the system as asked; what the system accepted as pressed stays listed until a release
// is accepted, so release_all() (on stop, mode change or error) can try again. A refused input
// is printed, never thrown. Destruction releases whatever is still listed.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/system_input.hpp"

namespace vantor::platform {

class HeldInputs {
  public:
    explicit HeldInputs(std::shared_ptr<SystemInput> input);
    ~HeldInputs();
    HeldInputs(const HeldInputs&) = delete;
    HeldInputs& operator=(const HeldInputs&) = delete;

    SystemInput& input() { return *input_; }

    bool press(MouseButton button);
    bool release(MouseButton button);
    bool key_down(VirtualKey key);
    bool key_up(VirtualKey key);
    bool scan_down(ScanCode code);
    bool scan_up(ScanCode code);
    // Presses the keys in order and releases them in reverse order; every release is sent.
    bool hotkey(std::span<const VirtualKey> keys);

    // Sends the release of everything still listed; true when nothing is listed afterwards.
    bool release_all();
    bool empty() const { return held_.empty(); }

  private:
    struct Held {
        enum class Kind { button, key, scan } kind;
        MouseButton button = MouseButton::left;
        VirtualKey key = 0;
        ScanCode scan;
        bool operator==(const Held&) const = default;
    };
    bool send(const Held& what, bool down);
    bool change(const Held& what, bool down);
    static std::string describe(const Held& what, bool down);

    std::shared_ptr<SystemInput> input_;
    std::vector<Held> held_;  // frame thread only; in press order
};

}  // namespace vantor::platform
