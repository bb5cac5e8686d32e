/*
 * Reads the required "height" and "width" integer arguments and refuses any value that is negative
 * or above the int range. The result is returned with height first.
 */
#include "tools/display_elements/frame_size_args.hpp"

#include <limits>

#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::pair<int, int> frame_size_args(const DisplayArgs& args, std::string_view element) {
    const ElementArgs in(args, element, {{"height", true}, {"width", true}});
    auto read = [&](std::string_view name) {
        const auto v = in.integer(name);
        if (v < 0 || v > std::numeric_limits<int>::max()) in.wrong(name, "a pixel count");
        return static_cast<int>(v);
    };
    const int height = read("height");
    const int width = read("width");
    return {height, width};
}

}  // namespace vantor
