// The face report as the public API gives it.
#include "quorvane/faces.h"

#include <new>
#include <system_error>

#include "face_scan.h"
#include "platform/source.h"

namespace quorvane {

Result<FaceReport> reportFaces(const std::string& sourcePath, const FaceReportOptions& options, const RunOptions& run) {
    try {
        const Result<Source> source = Source::open(sourcePath);
        if (!source.ok()) return {FaceReport{}, source.errors};
        const std::size_t threads = faceScanThreads(source.value, threadBudgetOf(run.threads));
        const FaceScanOptions scanOptions{options, run.stopRequested, ScanKeeps::Report};
        Result<FaceScan> scan = scanFaces(source.value, scanOptions, threads, {});
        return {std::move(scan.value.report), std::move(scan.errors)};
    } catch (const std::bad_alloc&) {
        // A mesh of more coordinates than memory holds: it cannot be read.
        return failure<FaceReport>({Error::Step::ReadSource, sourcePath, std::make_error_code(std::errc::not_enough_memory)});
    }
}

}  // namespace quorvane
