// For a split by faces: which tiles' files keep each line of a kind (a texture coordinate's
// value; for per-tile meshes also a vertex, a normal, an "o" or "g" line), and the line's number
// in each of those files.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/large_blocks.h"
#include "tile_grid.h"

namespace quorvane {

// Makes table count long, new places set to value. The scan grows its tables an element at a time
// as it reads: where a table must move, it takes four times its size, so that the copies and the
// fresh memory they touch come to a third of the table (doubling touched as much again as the
// table; room reserved beyond the size is not touched).
template <class Table>
void growTable(Table& table, std::uint64_t count, typename Table::value_type value) {
    if (table.size() >= count) return;
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted > table.capacity()) table.reserve(std::max(wanted, table.capacity() * 4));
    table.resize(wanted, value);
}

class LineOwners {
public:
    // Room for count lines, the new ones used by no face.
    void grow(std::uint64_t count) { growTable(first_, count, none); }
    // A face of the tile at cell uses line index (from 0); index < the grown count.
    void add(std::uint64_t index, TileCell cell) { add(index, cell, more_); }
    // The same, from one of several threads that add at once, each with its own list of the
    // further tiles; takeMore gathers those lists once the threads are done. The smallest cell
    // stays in the first place and the others go to a list, so that the owners come out the
    // same in whatever order the faces are met.
    void add(std::uint64_t index, TileCell cell, std::vector<std::pair<std::uint64_t, TileCell>>& more) {
        const auto wanted = static_cast<std::uint32_t>(cell);
        std::atomic_ref<std::uint32_t> first(first_[static_cast<std::size_t>(index)]);
        std::uint32_t seen = first.load(std::memory_order_relaxed);
        while (seen == none || wanted < seen) {
            if (first.compare_exchange_weak(seen, wanted, std::memory_order_relaxed)) {
                if (seen != none) addOnce(more, {index, static_cast<TileCell>(seen)});
                return;
            }
        }
        if (wanted != seen) addOnce(more, {index, cell});
    }
    // The same where no other thread adds to these owners: without the atomic exchange, which
    // the scan on one thread paid at every corner.
    void addAlone(std::uint64_t index, TileCell cell, std::vector<std::pair<std::uint64_t, TileCell>>& more) {
        const auto wanted = static_cast<std::uint32_t>(cell);
        std::uint32_t& first = first_[static_cast<std::size_t>(index)];
        if (first == wanted) return;
        if (first == none) {
            first = wanted;
        } else if (wanted < first) {
            addOnce(more, {index, static_cast<TileCell>(first)});
            first = wanted;
        } else {
            addOnce(more, {index, cell});
        }
    }
    void takeMore(const std::vector<std::pair<std::uint64_t, TileCell>>& more) {
        more_.insert(more_.end(), more.begin(), more.end());
    }
    // After the last add. A line with further owners is marked in its first place, so that the
    // many lines of one tile are answered without a search of the further owners.
    void finish() {
        std::sort(more_.begin(), more_.end());
        more_.erase(std::unique(more_.begin(), more_.end()), more_.end());
        for (const auto& [index, cell] : more_) first_[static_cast<std::size_t>(index)] |= sharedMark;
    }

    // After finish: numbers the elements of each tile from 1, in index order, for numberIn. cells
    // are the owners' tiles, sorted. False when a tile would hold more elements than a number can
    // count, or an owner is not among cells.
    bool numberByTile(const std::vector<TileCell>& cells) {
        std::vector<std::uint32_t> counts(cells.size(), 0);
        // Neighbouring lines mostly share a tile: the last one's count is kept at hand.
        TileCell lastCell = -1;
        std::uint32_t* lastCount = nullptr;
        const auto countOf = [&](TileCell cell) -> std::uint32_t* {
            if (lastCount != nullptr && cell == lastCell) return lastCount;
            const auto found = std::lower_bound(cells.begin(), cells.end(), cell);
            if (found == cells.end() || *found != cell) return nullptr;
            lastCell = cell;
            return lastCount = &counts[static_cast<std::size_t>(found - cells.begin())];
        };
        firstNumber_.assign(first_.size(), 0);
        moreNumber_.assign(more_.size(), 0);
        std::size_t extra = 0;
        for (std::size_t index = 0; index < first_.size(); ++index) {
            const std::uint32_t first = first_[index];
            if (first == none) continue;
            std::uint32_t* count = countOf(cellIn(first));
            if (count == nullptr || !next(*count, firstNumber_[index])) return false;
            if ((first & sharedMark) == 0) continue;
            for (; extra < more_.size() && more_[extra].first == index; ++extra) {
                count = countOf(more_[extra].second);
                if (count == nullptr || !next(*count, moreNumber_[extra])) return false;
            }
        }
        return true;
    }
    // After numberByTile: the number of element index in the file of cell, or 0 when cell is not
    // one of its owners.
    std::uint32_t numberIn(std::uint64_t index, TileCell cell) const {
        if (index >= firstNumber_.size()) return 0;
        const auto at = static_cast<std::size_t>(index);
        if (cellIn(first_[at]) == cell) return firstNumber_[at];
        if ((first_[at] & sharedMark) == 0) return 0;
        return furtherNumberIn(index, cell);
    }

    bool used(std::uint64_t index) const { return index < first_.size() && first_[static_cast<std::size_t>(index)] != none; }
    // After finish, of a used line: whether faces of more than one tile use it.
    bool shared(std::uint64_t index) const { return (first_[static_cast<std::size_t>(index)] & sharedMark) != 0; }
    // Of a used line: the smallest cell of a tile whose faces use it (the only one, unless shared).
    TileCell firstOwner(std::uint64_t index) const { return cellIn(first_[static_cast<std::size_t>(index)]); }
    // Calls visit with the cell of each tile whose faces use line index; none when unused.
    template <class Visit>
    void forEach(std::uint64_t index, Visit visit) const {
        if (!used(index)) return;
        visit(firstOwner(index));
        if (!shared(index)) return;
        auto at = std::lower_bound(more_.begin(), more_.end(), std::pair<std::uint64_t, TileCell>{index, -1});
        for (; at != more_.end() && at->first == index; ++at) visit(at->second);
    }

private:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    // Set by finish on a line that more_ lists further owners of; no cell reaches it.
    static constexpr std::uint32_t sharedMark = 0x80000000u;
    static TileCell cellIn(std::uint32_t first) { return static_cast<TileCell>(first & ~sharedMark); }
    // The same line and tile come in runs (every element of an object uses its "o" line; the
    // faces around a vertex mostly share a tile): one of a run is kept, finish removes the rest.
    static void addOnce(std::vector<std::pair<std::uint64_t, TileCell>>& more, std::pair<std::uint64_t, TileCell> entry) {
        if (more.empty() || more.back() != entry) more.push_back(entry);
    }
    // The number of a line in the file of one of its further owners, or 0: rare, kept out of line.
    __attribute__((noinline)) std::uint32_t furtherNumberIn(std::uint64_t index, TileCell cell) const {
        const std::pair<std::uint64_t, TileCell> wanted{index, cell};
        const auto found = std::lower_bound(more_.begin(), more_.end(), wanted);
        if (found == more_.end() || *found != wanted) return 0;
        return moreNumber_[static_cast<std::size_t>(found - more_.begin())];
    }
    static bool next(std::uint32_t& count, std::uint32_t& number) {
        if (count == none - 1) return false;
        number = ++count;
        return true;
    }

    // 4 bytes a line: the smallest cell of a tile that uses it. In huge pages where large: these
    // arrays are filled once, and touching fresh memory a small page at a time was the largest
    // single cost of per-tile meshes.
    LargeVector<std::uint32_t> first_;
    // The rare lines used by faces of more than one tile (on a border): the other cells.
    std::vector<std::pair<std::uint64_t, TileCell>> more_;
    // numberByTile only: 4 bytes an element, and one for each of more_.
    LargeVector<std::uint32_t> firstNumber_;
    std::vector<std::uint32_t> moreNumber_;
};

}  // namespace quorvane
