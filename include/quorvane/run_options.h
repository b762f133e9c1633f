// How a call of the API runs, whatever it makes: on how many threads, until when, and how surely
// its files reach the disk. Every call takes one beside the options of what it makes.
#pragma once

#include <functional>

namespace quorvane {

// How many threads may share a reading of the source. The files, the reports, the events and the
// failures are the same for any number.
class Threads {
public:
    // As many as the machine has cores, at most 8, and one only for every 4 MiB of work (a
    // thread does not repay a smaller share).
    static constexpr Threads automatic() { return Threads(0, false); }
    // As automatic, but at most `most` (0: as automatic): a program running several calls at
    // once shares its cores out so.
    static constexpr Threads atMost(unsigned most) { return Threads(most, false); }
    // Exactly `count` whatever the size of the work (0: automatic).
    static constexpr Threads exactly(unsigned count) { return Threads(count, count > 0); }

    constexpr Threads() = default;
    // The count asked for (exactly, or at most), 0 where the machine decides.
    constexpr unsigned count() const { return count_; }
    constexpr bool isExact() const { return exact_; }
    constexpr bool operator==(const Threads&) const = default;

private:
    constexpr Threads(unsigned count, bool exact) : count_(count), exact_(exact) {}
    unsigned count_ = 0;
    bool exact_ = false;
};

struct RunOptions {
    // For the calls that read the source in slices (plan, split, reportFaces); the others read it
    // on the calling thread.
    Threads threads;
    // Asked between blocks of the source, from every thread; true ends the call with
    // Errc::stopped, keeping only the files already complete.
    std::function<bool()> stopRequested;
    // For the calls that write files: each file's data reaches the disk before the file takes
    // its name, and the folder's entries after, so that a file is complete or absent also after
    // a power cut. It about doubles the time where the disk is the limit.
    bool syncToDisk = false;
};

}  // namespace quorvane
