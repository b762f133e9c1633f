/*
 * Keeps the source open together with its stamp (size and modification time), so the file that
 * later passes read can be checked against the one the scan read. open takes the first stamp.
 * endScan compares the fresh modification time with that stamp and the fresh size with the bytes
 * the scan actually read, then adopts the fresh stamp. checkUnchanged then demands an exact match
 * with it. scanningPass describes the scan's pass from this same object and reports progress
 * against its size.
 */
#include "split_source.h"

namespace quorvane {

std::optional<SplitFailure> SplitSource::open(const std::string& path) {
    // The path is stored before opening, so a failure of the open itself still names the file.
    path_ = path;
    if (const auto error = openForReading(path, file_)) {
        // Something at the path that is not a regular file counts as ReadSource rather than
        // OpenSource.
        const bool unreadable = error == FileError::notRegularFile;
        return failure(unreadable ? SplitFailure::Step::ReadSource : SplitFailure::Step::OpenSource, error);
    }
    if (const auto error = file_.stamp(stamp_)) return failure(SplitFailure::Step::ReadSource, error);
    return std::nullopt;
}

std::optional<SplitFailure> SplitSource::endScan(std::uint64_t bytesRead) {
    FileStamp now;
    if (const auto error = file_.stamp(now)) return failure(SplitFailure::Step::ReadSource, error);
    // Grown, cut or rewritten while it was read: the scan's counts may belong to no one mesh.
    if (now.modified != stamp_.modified || now.size != bytesRead) {
        return failure(SplitFailure::Step::ReadSource, SplitError::sourceChanged);
    }
    // Adopting the fresh stamp makes checkUnchanged compare against the file as the scan left it,
    // and makes size() the count of bytes the scan read.
    stamp_ = now;
    return std::nullopt;
}

std::optional<SplitFailure> SplitSource::checkUnchanged() {
    FileStamp now;
    if (const auto error = file_.stamp(now)) return failure(SplitFailure::Step::ReadSource, error);
    // Unlike endScan, this compares the whole stamp with !=, not just two of its fields.
    if (now != stamp_) return failure(SplitFailure::Step::ReadSource, SplitError::sourceChanged);
    return std::nullopt;
}

SplitFailure SplitSource::readFailure(std::error_code cause) const {
    // A pass that was stopped reports SplitError::stopped as its cause. Comparing the error_code
    // with the enum works through the is_error_code_enum specialization.
    return failure(cause == SplitError::stopped ? SplitFailure::Step::Stopped : SplitFailure::Step::ReadSource, cause);
}

SourcePass scanningPass(const SplitSource& source, const std::function<bool()>& stopRequested,
                        const SplitObserver& observer) {
    SourcePass pass;
    pass.expectedSize = source.size();
    pass.stopRequested = stopRequested;
    if (observer) {
        // source is captured by reference, so the pass must not outlive the SplitSource. size() is
        // read again at each block, while observer is copied in.
        pass.onBlock = [&source, observer](std::uint64_t done) {
            observer(SplitProgress{SplitProgress::Stage::Scanning, done, source.size(), 0, 0, 0});
        };
    }
    return pass;
}

}  // namespace quorvane
