#pragma once
// One requirement of a gesture: a primitive name and the state it must have.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

namespace vantor {

struct Primitive {
    std::string name;
    bool state = false;

    friend bool operator==(const Primitive&, const Primitive&) = default;
};

}  // namespace vantor

template <>
struct std::hash<vantor::Primitive> {
    std::size_t operator()(const vantor::Primitive& p) const noexcept {
        return std::hash<std::string>{}(p.name) * 2 + (p.state ? 1 : 0);
    }
};

namespace vantor {
using PrimitiveSet = std::unordered_set<Primitive>;
}  // namespace vantor
