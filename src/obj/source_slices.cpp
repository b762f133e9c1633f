#include "source_slices.h"

#include <algorithm>
#include <optional>

#include "obj_reader.h"
#include "platform/environment.h"

namespace quorvane {

namespace {

constexpr unsigned maxDefaultThreads = 8;
constexpr std::uint64_t minBytesPerThread = 4 << 20;

}  // namespace

ThreadBudget threadBudgetOf(Threads threads) {
    if (threads.isExact()) return {threads.count(), 0};
    const unsigned most = threads.count() > 0 ? threads.count() : std::min(machineCores(), maxDefaultThreads);
    return {most, minBytesPerThread};
}

std::size_t scanThreads(const Source& source, ThreadBudget threads) {
    if (threads.minBytesEach == 0) return threads.most;
    const std::uint64_t slices = std::min<std::uint64_t>(threads.most, source.size() / threads.minBytesEach);
    // A thread pays only on a core of its own: on a busy machine it waits for one.
    return slices > 1 ? std::min<std::size_t>(static_cast<std::size_t>(slices), idleCores()) : 1;
}


namespace {

// A line end is looked for this far past where a slice would start; a slice whose line runs on
// further joins the slice before it.
constexpr std::uint64_t sliceBoundarySearch = 64 * 1024;

}  // namespace

// Found once, before the slices are read, so that every slice reads between the same bounds as its
// neighbours.
std::vector<std::uint64_t> sliceStarts(const Source& source, std::size_t count) {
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
        // What cannot be read here is read, and fails, with the slice before.
        (void)source.read(nominal, std::min(size, nominal + sliceBoundarySearch), {}, {}, findLineStart);
        if (start && *start < size) starts.push_back(*start);
    }
    return starts;
}

}  // namespace quorvane
