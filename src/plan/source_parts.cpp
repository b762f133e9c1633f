#include "source_parts.h"

#include <algorithm>
#include <optional>

#include "obj/obj_reader.h"

namespace quorvane {

namespace {

// A line end is looked for this far past where a part would start; a part whose line runs on
// further joins the part before it.
constexpr std::uint64_t partBoundarySearch = 64 * 1024;

}  // namespace

// Found once, before the parts are read, so that every part reads between the same bounds as its
// neighbours.
std::vector<std::uint64_t> partStarts(const Source& source, std::size_t count) {
    const std::uint64_t size = source.size();
    std::vector<std::uint64_t> starts{0};
    for (std::size_t k = 1; k < count; ++k) {
        const std::uint64_t nominal = size / count * k;
        if (nominal <= starts.back()) continue;
        std::optional<std::uint64_t> start;
        std::uint64_t at = nominal;
        const auto findLineStart = [&](const char* begin, const char* end) {
            const char* found = start ? nullptr : nextLineStart(begin, end);
            if (found != nullptr) start = at + static_cast<std::uint64_t>(found - begin);
            at += static_cast<std::uint64_t>(end - begin);
        };
        // What cannot be read here is read, and fails, with the part before.
        (void)source.read(nominal, std::min(size, nominal + partBoundarySearch), {}, {}, findLineStart);
        if (start && *start < size) starts.push_back(*start);
    }
    return starts;
}

}  // namespace quorvane
