// The source of a split, held open for the whole call: every pass reads the very file the scan
// read, from where it is told and only as far as the file went when it was opened, and a file
// that changes meanwhile is noticed by its size and modification time.
//
// A text in memory can stand in for the file (ofText), handed over in blocks of a chosen size:
// tests and fuzzers read through the same passes as a split does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "file_system.h"
#include "quorvane/error.h"

namespace quorvane {

class Source {
public:
    Source() = default;
    // A regular file, through links; anything else fails with Errc::notRegularFile.
    static Result<Source> open(const std::string& path);
    // An open file, read in place of the one at path: what is made of it and told is named after
    // path (a cut mesh, read for the source it was cut from), failures to read it after the
    // file's own path.
    static Result<Source> ofFile(File file, std::string path);
    // text, read in blocks of blockSize bytes, each in an allocation of its own size so that a
    // read past a block is caught by AddressSanitizer; path names it in failures.
    static Source ofText(std::string path, std::string_view text, std::size_t blockSize);

    const std::string& path() const { return path_; }
    // The file's name without its folder, which tile files' names are made of.
    std::string_view name() const { return fileNameOf(path_); }
    std::uint64_t size() const { return stamp_.size; }
    // What the system knows the file opened at path() by, so that a check that a file written is
    // not the source need not look its path up again; nullptr where the source is something else
    // (a cut mesh read for the file at path(), or a text).
    const FileId* fileId() const { return idOfPath_ ? &stamp_.id : nullptr; }

    // Reads bytes first..last in blocks, handing each to take(begin, end). stopRequested, if set,
    // is asked before each block, and onBlock, if set, told the bytes read so far after each.
    // Fails with Errc::stopped, with a read error, or with Errc::sourceChanged when the source
    // ends before last.
    template <class Take>
    Result<void> read(std::uint64_t first, std::uint64_t last, const std::function<bool()>& stopRequested,
                      const std::function<void(std::uint64_t)>& onBlock, Take take) const {
        const std::size_t size = blockSizeFor(last - first);
        std::unique_ptr<char[]> block(new char[size]);
        for (std::uint64_t at = first; at < last;) {
            if (stopRequested && stopRequested()) return failure(Error{Error::Step::ReadSource, path_, Errc::stopped});
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, last - at));
            if (isText()) block.reset(new char[wanted]);
            const Result<std::size_t> count = readAt(block.get(), wanted, at);
            if (!count.ok()) return {count.errors};
            if (count.value == 0) return failure(Error{Error::Step::ReadSource, path_, Errc::sourceChanged});
            take(block.get(), block.get() + count.value);
            at += count.value;
            if (onBlock) onBlock(at - first);
        }
        return {};
    }

    // Reads bytes first..last into buffer, which holds last - first bytes, as read() reads them:
    // stopRequested asked and onBlock told as there, and a file read in blocks of up to 1 MiB,
    // straight into the buffer (a small file in one call).
    Result<void> readInto(char* buffer, std::uint64_t first, std::uint64_t last,
                          const std::function<bool()>& stopRequested,
                          const std::function<void(std::uint64_t)>& onBlock) const {
        for (std::uint64_t at = first; at < last;) {
            if (stopRequested && stopRequested()) return failure(Error{Error::Step::ReadSource, path_, Errc::stopped});
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(blockSizeFor(last - at), last - at));
            const Result<std::size_t> count = readAt(buffer + (at - first), wanted, at);
            if (!count.ok()) return {count.errors};
            if (count.value == 0) return failure(Error{Error::Step::ReadSource, path_, Errc::sourceChanged});
            at += count.value;
            if (onBlock) onBlock(at - first);
        }
        return {};
    }

    // Fails with Errc::sourceChanged when the file's size or modification time is no longer
    // what they were when it was opened.
    Result<void> checkUnchanged() const;

private:
    static constexpr std::size_t fileBlockSize = std::size_t{1} << 20;
    static constexpr std::size_t smallestBlockSize = 4096;

    bool isText() const { return file_.handle() == File::noHandle; }
    // Small reads get small blocks: fresh pages cost more than the bytes they hold.
    std::size_t blockSizeFor(std::uint64_t bytes) const {
        if (isText()) return textBlockSize_;
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, smallestBlockSize, fileBlockSize));
    }
    Result<std::size_t> readAt(char* buffer, std::size_t size, std::uint64_t offset) const;

    std::string path_;
    File file_;
    FileStamp stamp_;  // when it was opened
    bool idOfPath_ = false;  // stamp_.id is that of the file at path_, as opened
    std::string_view text_;
    std::size_t textBlockSize_ = 1;
};

}  // namespace quorvane
