#pragma once
// Keeping one of this process's own windows above all other windows. Needed because the
// toolkit behind OpenCV's windows on Linux ignores the window property for it.

#include <string>

namespace vantor::platform {

// Asks the window system to keep this process's top-level window titled `title` above the
// others. Cheap enough for every frame: does nothing when the window already is on top.
// Returns false when no such window exists or the window system cannot be reached. Called
// from one thread at a time.
bool keep_window_on_top(const std::string& title);

}  // namespace vantor::platform
