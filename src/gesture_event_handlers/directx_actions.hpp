#pragma once
// Scan-code key output and the clicker: keys as scan codes and clicks as single button records,
// the form games that read the keyboard and mouse directly see. Every operation queues its
// inputs on the dispatcher and returns at once: a press holds its key 0.1 s. While the pointer
// rests on the top-left pixel, new key-downs and clicks are dropped with the fail-safe message on
// standard error (the caller learns nothing); a key this output holds down is always released.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/input_dispatcher.hpp"

namespace vantor::directx_actions {

// How long a press holds its key.
inline constexpr double kPressHold = 0.1;

// The scan-code key table: the value sent for `name`, which is used as given (all names are lower
// case); the arrows carry the extended flag. No value for a name outside the table.
std::optional<platform::ScanCode> scan_code_for(const std::string& name,
                                                platform::InputDispatcher& dispatcher);

// Queues a press of `key` (lower-cased when longer than one character): down now, up after
// kPressHold. Nothing for a name outside the table. The ticket of the press.
std::optional<platform::InputDispatcher::Ticket> queue_press(const std::string& key,
                                                             platform::InputDispatcher& dispatcher);

class Keyboard {
  public:
    explicit Keyboard(std::shared_ptr<platform::InputDispatcher> dispatcher);

    void key_press(const std::string& key);
    // The name is used as given: "Space" sends nothing here.
    void key_down(const std::string& key);
    void key_up(const std::string& key);

  private:
    void queue(const std::string& key, bool down);
    std::shared_ptr<platform::InputDispatcher> dispatcher_;
};

class Clicker {
  public:
    explicit Clicker(std::shared_ptr<platform::InputDispatcher> dispatcher);

    void left_click();
    void right_click();
    // "left" gives a left click, anything else a right one.
    void click(const std::string& which = "left");

  private:
    std::shared_ptr<platform::InputDispatcher> dispatcher_;
};

}  // namespace vantor::directx_actions
