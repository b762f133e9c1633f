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
    // After a name was refused: whether it is worth trying again, the folder's longest name now
    // asked where it was not (nameTooLong: it was refused as too long).
    bool roomAskedAfter(bool nameTooLong);
    void nameTaken(int attempt);
    Result<void> createNamed();
#if !defined(_WIN32)
    Result<void> nameUnnamed();
#endif
    Result<void> renameIntoPlace();

    File file_;
    std::string finalPath_;
    std::string temporaryPath_;  // empty while the file has no name
    // The folder's longest name, once asked (0: not asked; see nameFor).
    mutable std::size_t longestName_ = 0;
};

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

// A file that one step writes by name and the next reads, which is to leave nothing behind
// however the process ends: a cut mesh that a split reads. Its name is "<as much of the start of
// a name as fits><tag><16 hex digits>", in a folder where the files being made go (a large file
// may fit nowhere else); short enough that the writer's temporary names for it are of the plain
// form "<name>.part-<16 hex digits>", so that it fits in any folder that takes names of 43 bytes.
// Once written, it is opened and its name taken away at once (unlinked; on Windows, deleted when
// its handle closes), so that it has none for the rest of the work; while written, it has none
// either on Linux, and vanishes with the process on Windows (see TemporaryFile).
//
// What a process killed in the moment between the writer's rename and the taking leaves there
// (the file, or one of its temporary names) is removed by the next make() for that name in that
// folder. A live one's never is: each holds the folder, shared with other writers, from before
// its name is chosen until its file is taken; a make() removes leftovers only when it can hold
// the folder alone (flock; on Windows, the folder's share modes), and otherwise leaves them for
// a later one.
class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    // Removes the file, if it was written but not taken, and lets the folder go.
    ~ScratchFile();

    // A free name in folder for a file of the name ofName (see above), held. Fails (as a file
    // that cannot be created, naming the path chosen) when none is free or, on Windows, when the
    // folder is held alone by another for longer than a cleaning takes.
    static Result<ScratchFile> make(const std::string& folder, std::string_view ofName, std::string_view tag);

    // Where the writer is to write the file.
    const std::string& path() const { return path_; }
    // The written file, open for reading, with no name any more; the folder is let go. Failures
    // name path().
    Result<File> takeForReading();

private:
    Result<void> chooseName(const std::string& folder, std::string_view ofName, std::string_view tag);
    void release();
    void removeIfNamed();

    std::string path_;
    bool taken_ = false;
    File::Handle folder_ = File::noHandle;  // the folder, held shared with other writers
};

// Whether entry is the name of a ScratchFile of ofName and tag, or one of the temporary names
// its writer gives it.
bool isScratchNameOf(std::string_view entry, std::string_view ofName, std::string_view tag);

}  // namespace quorvane
