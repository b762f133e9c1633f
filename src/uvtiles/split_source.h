// The source of a split, held open for the whole call: every pass reads the very file the scan
// read, from its start and only as far as the scan did, and a file that changes meanwhile is
// noticed by its size and modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "source_reader.h"
#include "split.h"

namespace quorvane {

class SplitSource {
public:
    // Opens the source; a path that is not a regular file fails as ReadSource.
    std::optional<SplitFailure> open(const std::string& path);

    const std::string& path() const { return path_; }
    File& file() { return file_; }
    // The size when it was opened; after the scan, the bytes the scan read.
    std::uint64_t size() const { return stamp_.size; }

    // After the scan read bytesRead bytes: fails when the file changed while it was read.
    std::optional<SplitFailure> endScan(std::uint64_t bytesRead);
    // Fails when the file is no longer as the scan saw it.
    std::optional<SplitFailure> checkUnchanged();

    // A failure of this source at step, for a cause.
    SplitFailure failure(SplitFailure::Step step, std::error_code cause) const { return {step, path_, cause}; }
    // A pass's reading error as a failure: a stop request, or a failure to read the source.
    SplitFailure readFailure(std::error_code cause) const;

private:
    std::string path_;
    File file_;
    FileStamp stamp_;  // when opened, then as the scan left it
};

// A pass over the whole source as a scan reads it: sized by the source, asked stopRequested
// before each block, and telling observer its progress as the scanning stage.
SourcePass scanningPass(const SplitSource& source, const std::function<bool()>& stopRequested,
                        const SplitObserver& observer);

}  // namespace quorvane
