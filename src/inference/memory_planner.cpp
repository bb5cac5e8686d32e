/*
 * Packs the blocks by greedy interval packing. Blocks go largest first, and a stable sort keeps
 * equal sizes in their given order. Each block takes the lowest offset clear of every placed block
 * whose step range intersects its own.
 */
#include "inference/memory_planner.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace vantor::inference {

ArenaPlan plan_arena(const std::vector<ArenaBlock>& blocks, size_t alignment) {
    const size_t n = blocks.size();
    std::vector<size_t> size(n), first(n), last(n);
    for (size_t i = 0; i < n; ++i) {
        // Rounds up to the alignment: 100 bytes with alignment 64 take 128, and zero bytes stay
        // zero.
        size[i] = (blocks[i].bytes + alignment - 1) / alignment * alignment;
        first[i] = blocks[i].first_step;
        last[i] = std::max(blocks[i].last_step, blocks[i].first_step);
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return size[a] > size[b]; });
    ArenaPlan plan;
    plan.offsets.assign(n, 0);
    std::vector<size_t> placed;
    std::vector<std::pair<size_t, size_t>> busy;
    for (size_t b : order) {
        busy.clear();
        for (size_t p : placed) {
            if (first[p] <= last[b] && first[b] <= last[p]) {
                busy.emplace_back(plan.offsets[p], plan.offsets[p] + size[p]);
            }
        }
        std::sort(busy.begin(), busy.end());
        size_t offset = 0;
        // The busy ranges are sorted by start, and the block fits in the first gap ahead of one.
        // With busy [0,128) and [256,384), a 128-byte block lands at 128.
        for (const auto& [begin, end] : busy) {
            if (offset + size[b] <= begin) break;
            offset = std::max(offset, end);
        }
        plan.offsets[b] = offset;
        plan.total_bytes = std::max(plan.total_bytes, offset + size[b]);
        placed.push_back(b);
    }
    // With no blocks, or only empty ones, the arena is still one alignment unit.
    plan.total_bytes = std::max(plan.total_bytes, alignment);
    return plan;
}

}  // namespace vantor::inference
