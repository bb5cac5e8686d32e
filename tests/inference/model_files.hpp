#pragma once
// A fixed input to feed the models (support/fixture_files.hpp says where they are).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fixture_files.hpp"

namespace vantor::inference::testing {

// A smooth image-like pattern in [0, 1] with some texture, identical on every run.
inline std::vector<float> fixed_input(size_t count, int channels = 3) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) {
        const double pixel = static_cast<double>(i / channels);
        const int c = static_cast<int>(i % channels);
        v[i] = static_cast<float>(0.5 + 0.45 * std::sin(pixel * 0.0137 + c * 1.3) *
                                            std::cos(pixel * 0.00071 + c));
    }
    return v;
}

}  // namespace vantor::inference::testing
