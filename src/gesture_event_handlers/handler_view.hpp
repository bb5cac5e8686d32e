#pragma once
// What the handlers that draw need of the preview window. The view implements it (or an adapter
// over it does); tests use a fake.

#include <string>
#include <utility>

#include "core/value.hpp"
#include "tools/display_elements/display_element.hpp"

namespace vantor {

class HandlerView {
  public:
    virtual ~HandlerView() = default;
    // (height, width) of the camera frames in pixels, height first; the same on every call.
    virtual std::pair<int, int> get_frame_size() const = 0;
    // Creates the display element `name` on first use and passes it `args` to draw from the next
    // preview frame on; an empty map gives the element its defaults.
    virtual void update_display_element(const std::string& name, const ValueDict& args) = 0;
    // The same for arguments a value cannot carry (the keys of a keyboard layout).
    virtual void update_display_element(const std::string& name, const DisplayArgs& args) = 0;
};

}  // namespace vantor
