// A file that is written in full before it takes its final name, and that the system removes if
// the process ends first, however it ends:
// - Linux: the data is written to a file with no name in the final folder (O_TMPFILE), linked
//   under a temporary name only to be renamed over the final one at once.
// - Windows: the file has a temporary name and is marked to be deleted when its handle closes;
//   the mark is cleared just before it is renamed through that handle.
// - Elsewhere, or on a Linux file system without unnamed files: a named temporary file, locked
//   while it is in use, so that a later split can tell a stale one from a live one.
//
// Temporary names are "<final name>.part-<hex digits>", in the final file's folder.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file_system.h"

namespace quorvane {

class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes the file unless it was published.
    ~TemporaryFile() { discard(); }

    // Creates the file that will become finalPath.
    std::error_code create(const std::string& finalPath);
    std::error_code write(const char* data, std::size_t size) { return file_.writeAll(data, size); }
    // For the durable form of publish: see File.
    void startWriteBack() { file_.startWriteBack(); }
    std::error_code syncData() { return file_.syncData(); }
    // Makes another path of the same folder the final one; the temporary name stays as it is.
    void retarget(const std::string& finalPath) { finalPath_ = finalPath; }
    // Gives the file its final name, replacing any file there, and closes it. On a failure the
    // final name is untouched and the file is still to be discarded.
    std::error_code publish();
    // Closes and removes the file, if there is one.
    void discard();

private:
    std::error_code createNamed();
#if !defined(_WIN32)
    std::error_code nameUnnamed();
#endif
    std::error_code renameIntoPlace();

    File file_;
    std::string finalPath_;
    std::string temporaryPath_;  // empty while the file has no name
};

// The folder part of a path, for the system's calls: "." when it has none.
std::string folderOf(const std::string& path);
// The last part of a path.
std::string_view fileNameOf(std::string_view path);

// Whether entry is a temporary name of the file called fileName: "<fileName>.part-<hex>", or
// the "<fileName>.part" and "<fileName>.part<digits>" of earlier versions.
bool isTemporaryNameOf(std::string_view entry, std::string_view fileName);

// Removes the temporary files of the given files in folder that no live process holds: those
// left by a split that was killed, or by a power cut. Files still in use are left alone.
void removeStaleTemporaryFiles(const std::string& folder, const std::vector<std::string>& fileNames);

}  // namespace quorvane
