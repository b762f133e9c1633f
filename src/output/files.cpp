/*
 * Writes a whole file's bytes through a temporary file and gives it its final name only after the
 * target is checked twice: once before the temporary file is created, and again just before
 * publishing. Either check may refuse the path as the same file as another or as not a regular
 * file.
 */
#include "quorvane/files.h"

#include <system_error>

#include "platform/file_system.h"
#include "platform/temporary_file.h"

namespace quorvane {

namespace {

Result<void> refused(const std::string& path, std::error_code cause) {
    return failure(Error{Error::Step::CreateOutput, path, cause});
}

// Any failure of pathKindOf is passed on as it is; only PathKind::Other is refused here.
Result<void> checkKind(const std::string& path) {
    const Result<PathKind> kind = pathKindOf(path);
    if (!kind.ok()) return kind.errors;
    if (kind.value == PathKind::Other) return refused(path, Errc::notRegularFile);
    return {};
}

}  // namespace

Result<void> checkWholeFileTarget(const std::string& path, const WholeFileTarget& target) {
    // An empty notSameAs skips the same-file comparison.
    if (!target.notSameAs.empty() && isSameFile(target.notSameAs, path)) {
        return refused(path, std::make_error_code(std::errc::file_exists));
    }
    if (target.regularFileOnly) return checkKind(path);
    return {};
}

Result<void> writeWholeFile(const std::string& path, std::string_view bytes, const WholeFileTarget& target) {
    // Checked first so that a refused path creates no temporary file.
    if (auto allowed = checkWholeFileTarget(path, target); !allowed.ok()) return allowed;
    TemporaryFile file;
    if (auto created = file.create(path); !created.ok()) return created;
    if (auto written = file.write(bytes.data(), bytes.size()); !written.ok()) return written;
    // Again, as late as can be: the name may have been taken while the bytes were written.
    if (auto allowed = checkWholeFileTarget(path, target); !allowed.ok()) return allowed;
    return file.publish();
}

}  // namespace quorvane
