// For a split by faces: which tiles' files keep each texture coordinate's value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "uv_pair.h"

namespace quorvane {

class CoordinateOwners {
public:
    // Room for count coordinates, the new ones used by no face.
    void grow(std::uint64_t count) {
        if (first_.size() < count) first_.resize(static_cast<std::size_t>(count), none);
    }
    // A face of the tile at cell uses coordinate index (from 0); index < the grown count.
    void add(std::uint64_t index, TileCell cell) {
        std::uint32_t& first = first_[static_cast<std::size_t>(index)];
        if (first == none) {
            first = static_cast<std::uint32_t>(cell);
        } else if (first != static_cast<std::uint32_t>(cell)) {
            more_.emplace_back(index, cell);
        }
    }
    // After the last add.
    void finish() {
        std::sort(more_.begin(), more_.end());
        more_.erase(std::unique(more_.begin(), more_.end()), more_.end());
    }

    bool used(std::uint64_t index) const { return index < first_.size() && first_[static_cast<std::size_t>(index)] != none; }
    // Calls visit with the cell of each tile whose faces use coordinate index; none when unused.
    template <class Visit>
    void forEach(std::uint64_t index, Visit visit) const {
        if (!used(index)) return;
        visit(static_cast<TileCell>(first_[static_cast<std::size_t>(index)]));
        auto at = std::lower_bound(more_.begin(), more_.end(), std::pair<std::uint64_t, TileCell>{index, -1});
        for (; at != more_.end() && at->first == index; ++at) visit(at->second);
    }

private:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::vector<std::uint32_t> first_;  // 4 bytes a coordinate: the first face tile that uses it
    // The rare coordinates used by faces of more than one tile (on a border): the other cells.
    std::vector<std::pair<std::uint64_t, TileCell>> more_;
};

}  // namespace quorvane
