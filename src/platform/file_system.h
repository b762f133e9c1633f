// The few file operations the library needs, in one place so that each platform's calls stay
// out of the rest of the code. Paths are narrow byte strings used exactly as given. A failure
// names the step and the file as the split reports them: a file read is a source, a file
// written a tile file (or what the caller writes as one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/error.h"

namespace quorvane {

// What the system knows a file by, whatever its name: its device (volume) and its number there.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileId&) const = default;
};

// What tells whether a file changed: its size and the time of its last change; and which file it
// is, which for one open file never changes.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the platform's own units
    FileId id;
    bool operator==(const FileStamp&) const = default;
};

// An open file, closed when it goes out of scope. Reads and writes are unbuffered: callers hand
// over large blocks.
class File {
public:
#if defined(_WIN32)
    using Handle = void*;
    static constexpr Handle noHandle = nullptr;
#else
    using Handle = int;
    static constexpr Handle noHandle = -1;
#endif

    File() = default;
    // Takes an open handle; path is the name failures carry.
    File(Handle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens a regular file for reading, through links; anything else fails with
    // Errc::notRegularFile at once (a pipe with no writer would block). stampAtOpen, if given,
    // gets the file's stamp as it was opened.
    static Result<File> openForReading(const std::string& path, FileStamp* stampAtOpen = nullptr);

    Handle handle() const { return handle_; }
    const std::string& path() const { return path_; }
    // Reads up to size bytes from offset, so that several threads may read one file; 0 at its
    // end. Where the file's own position is afterwards differs by platform: nothing relies on it.
    // (On POSIX a file opened for reading keeps the O_NONBLOCK it was opened with, which a
    // regular file ignores; should a file system answer EAGAIN, the flag is cleared then and the
    // read made again.)
    Result<std::size_t> readAt(char* buffer, std::size_t size, std::uint64_t offset) const;
    Result<FileStamp> stamp() const;
    Result<void> writeAll(const char* data, std::size_t size);
    // Asks the system to start writing the file's data to the disk, without waiting for it.
    void startWriteBack();
    // Waits until the file's data is on the disk.
    Result<void> syncData();
    // A failure here can mean that written data did not reach the disk.
    Result<void> close();

private:
    Handle handle_ = noHandle;
    std::string path_;
};

// Succeeds when path does not exist or is a regular file that could be opened for writing;
// fails (as a file that cannot be created) for the file source names, through links or another
// spelling (with file_exists: it must not be replaced while it is read), then for a folder
// (is_a_directory), for anything else that is not a regular file, a symbolic link whatever it
// names included (Errc::notRegularFile: the rename that gives a file its name would put it in
// the link's or the device's place), and for a read-only file and the like.
Result<void> checkReplaceable(const std::string& path, const std::string& source);

// checkReplaceable for a file that is written in full and then renamed into place, checked when
// it is begun and again just before the rename (the name may have been taken meanwhile), with as
// few questions to the system as that takes:
// - the source may be told by what the system knows it by (sourceId: the source held open), so
//   that its path is not looked up again at each check;
// - on POSIX, a check that finds at the path the very file the check before found and let pass,
//   unchanged (its device, number, kind, permissions, owner and links, and its change time, which
//   any change of those sets), lets it pass again without asking for the rest; as exact as the
//   file system's change times are, and no less exact than the check itself, which the rename
//   follows a moment later in any case.
class ReplaceCheck {
public:
    ReplaceCheck() = default;
    ReplaceCheck(std::string source, const FileId* sourceId)
        : source_(std::move(source)), hasSourceId_(sourceId != nullptr), sourceId_(sourceId ? *sourceId : FileId{}) {}

    const std::string& source() const { return source_; }
    // Fails as checkReplaceable does.
    Result<void> check(const std::string& path);

    // What a check let pass: nothing at the path, or a file as the system described it.
    struct Seen {
        bool passed = false;
        bool existed = false;
        std::uint64_t device = 0;
        std::uint64_t number = 0;
        std::uint64_t mode = 0;
        std::uint64_t owner = 0;
        std::uint64_t group = 0;
        std::uint64_t links = 0;
        std::int64_t changed = 0;
        bool operator==(const Seen&) const = default;
    };

private:
    std::string source_;
    bool hasSourceId_ = false;
    FileId sourceId_;
    Seen seen_;
};
// True when both paths name one existing file, through links or different spellings.
bool isSameFile(const std::string& first, const std::string& second);
// True when the path names a folder, through links.
bool isFolder(const std::string& path);
// What a path names itself, a link at its end not followed.
enum class PathKind {
    Nothing,      // a free name
    RegularFile,
    Other,        // a link, a folder, a pipe, a device or a socket
};
// Fails (as a file that cannot be created) when that cannot be told, such as in a folder that
// cannot be searched.
Result<PathKind> pathKindOf(const std::string& path);
// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);
// Makes the entries of the file's folder, such as the file just renamed into it, reach the
// disk. Nothing to do on Windows, whose file systems log their folder changes.
Result<void> syncFolderOf(const std::string& filePath);
// Creates the file, or cuts an existing one to zero length, as the C library's "w+" does.
Result<void> createOrEmptyFile(const std::string& path);

// The folder part of a path, for the system's calls: "." when it has none.
std::string folderOf(const std::string& path);
// The last part of a path.
std::string_view fileNameOf(std::string_view path);

}  // namespace quorvane
