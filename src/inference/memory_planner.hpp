#pragma once
// Places the intermediate tensors of a run in one arena: every tensor lives from the step that
// writes it to the last step that reads it, and two tensors share bytes only when their lifetimes
// do not overlap. Greedy, largest first, each at the lowest offset free over its lifetime.

#include <cstddef>
#include <vector>

namespace vantor::inference {

struct ArenaBlock {
    size_t bytes = 0;
    size_t first_step = 0;  // inclusive
    size_t last_step = 0;   // inclusive; clamped up to first_step
};

struct ArenaPlan {
    std::vector<size_t> offsets;  // per block, a multiple of the alignment
    size_t total_bytes = 0;       // a multiple of the alignment, at least one alignment unit
};

// `alignment` is a power of two; every block is rounded up to it.
ArenaPlan plan_arena(const std::vector<ArenaBlock>& blocks, size_t alignment);

}  // namespace vantor::inference
