// Parts of a source that threads read on their own: each starts at a line's start, so that every
// line lies in one part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/source.h"

namespace quorvane {

// Where each part of the source starts: the first at 0 and each other at the first line start
// past its share's start; at most count parts, of about equal size, their starts increasing. A
// share with no line start near its start is no part: its lines go to the part before.
std::vector<std::uint64_t> partStarts(const Source& source, std::size_t count);

// Where part k of those starting at starts ends: where the next starts, or at the source's end.
inline std::uint64_t partEnd(const std::vector<std::uint64_t>& starts, std::size_t k, const Source& source) {
    return k + 1 < starts.size() ? starts[k + 1] : source.size();
}

}  // namespace quorvane
