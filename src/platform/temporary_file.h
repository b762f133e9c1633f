// A file that is written in full before it takes its final name, and that the system removes if
// the process ends first, however it ends:
// - Linux: the data is written to a file with no name in the final folder (O_TMPFILE), linked
//   under a temporary name only to be renamed over the final one at once.
// - Windows: the file has a temporary name and is marked to be deleted when its handle closes;
//   the mark is cleared just before it is renamed through that handle.
// - Elsewhere, or on a Linux file system without unnamed files: a named temporary file, locked
//   while it is in use, so that a later split can tell a stale one from a live one.
//
// Temporary names are "<final name>.part-<16 hex digits>", in the final file's folder. Where that
// would not fit (a name of more than 233 bytes on most systems; on Windows, a path near MAX_PATH)
// they are "<as much of the final name's start as fits>.part-<16 hex digits of the final name's
// hash>-<16 hex digits>", which still tells exactly whose they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

    // Creates the file that will become finalPath. Its failures, and those of every step
    // after, name finalPath.
    Result<void> create(const std::string& finalPath);
    Result<void> write(const char* data, std::size_t size) { return file_.writeAll(data, size); }
    // For a file that must survive a power cut: see File.
    void startWriteBack() { file_.startWriteBack(); }
    Result<void> syncData() { return file_.syncData(); }
    // Gives the file its final name, replacing any file there, and closes it. On a failure the
    // final name is untouched and the file is still to be discarded.
    Result<void> publish();
    // Closes and removes the file, if there is one.
    void discard();

private:
    // The temporary path to try on the given attempt: first, twice, the file's own fixed name,
    // then unique ones. The fixed name is taken only while a split writes that file (on Linux,
    // between naming the unnamed file and renaming it), so one found taken is a live split's or
    // what a dead split left: that is when the folder is searched for stale files (nameTaken),
    // and the fixed name tried once more.
    std::string nameFor(int attempt) const;
    void nameTaken(int attempt);
    Result<void> createNamed();
#if !defined(_WIN32)
    Result<void> nameUnnamed();
#endif
    Result<void> renameIntoPlace();

    File file_;
    std::string finalPath_;
    std::string temporaryPath_;  // empty while the file has no name
};

// A new, empty folder in parent named "<stem><16 hex digits>", a name no other call of any
// process was given, for files that take shape before they are used; its path. Fails (as a file
// that cannot be created, naming parent) when none can be made.
Result<std::string> makeTemporaryFolder(const std::string& parent, std::string_view stem);
// Removes a folder and everything in it, as far as it can.
void removeFolderTree(const std::string& folder);

// The temporary path for finalPath that unique sets apart from other writers' (see above).
std::string temporaryPathOf(const std::string& finalPath, std::uint64_t unique);

// Whether entry is a temporary name of the file called fileName: "<fileName>.part-<hex>", the
// shortened form above, or the "<fileName>.part" and "<fileName>.part<digits>" of earlier versions.
bool isTemporaryNameOf(std::string_view entry, std::string_view fileName);

// Removes the temporary files of the given files in folder that no live process holds: those
// left by a split that was killed, or by a power cut. Files still in use are left alone.
void removeStaleTemporaryFiles(const std::string& folder, const std::vector<std::string>& fileNames);

// removeStaleTemporaryFiles, for the names that this process has not yet cleaned in folder. A
// process leaves no temporary file of its own while it runs, and a file's fixed temporary name,
// the one a killed split leaves, is cleaned when found taken (see TemporaryFile); so once a
// process has cleaned a folder, searching it again on every split would find only what another
// process left under a unique name while it wrote the same file at the same time as another
// split, and died. Such files, and those of earlier versions, are removed by the next process.
void removeStaleTemporaryFilesOnce(const std::string& folder, const std::vector<std::string>& fileNames);

}  // namespace quorvane
