// Slices of a source that threads read on their own: each starts at a line's start, so that every
// line lies in one slice; and how many threads a reading of the source is shared out over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/source.h"
#include "quorvane/run_options.h"

namespace quorvane {

// How many threads may share a reading of the source.
struct ThreadBudget {
    unsigned most = 1;
    // One thread for every this many bytes of work, at most: a thread reads and parses its slice
    // of the source, which a small one does not repay. 0: as many as most, whatever the size.
    std::uint64_t minBytesEach = 0;
};

// What threads asks for (see quorvane/run_options.h) as a budget.
ThreadBudget threadBudgetOf(Threads threads);

// The threads a reading of the whole source in slices is shared out over.
std::size_t scanThreads(const Source& source, ThreadBudget threads);

// Where each slice of the source starts: the first at 0 and each other at the first line start
// past its share's start; at most count slices, of about equal size, their starts increasing. A
// share with no line start near its start is no slice: its lines go to the slice before.
std::vector<std::uint64_t> sliceStarts(const Source& source, std::size_t count);

// Where slice k of those starting at starts ends: where the next starts, or at the source's end.
inline std::uint64_t sliceEnd(const std::vector<std::uint64_t>& starts, std::size_t k, const Source& source) {
    return k + 1 < starts.size() ? starts[k + 1] : source.size();
}

}  // namespace quorvane
