/*
 * Writes a whole byte string to a path through a temporary file, returning the first failing
 * step's result.
 */
#include "quorvane/files.h"

#include "platform/temporary_file.h"

namespace quorvane {

Result<void> writeWholeFile(const std::string& path, std::string_view bytes) {
    TemporaryFile file;
    if (auto created = file.create(path); !created.ok()) return created;
    if (auto written = file.write(bytes.data(), bytes.size()); !written.ok()) return written;
    // Publishing comes last, reached only after the create and the write both succeed.
    return file.publish();
}

}  // namespace quorvane
