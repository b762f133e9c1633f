#include "file_system.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <dirent.h>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace quorvane {

namespace {

#if defined(_WIN32)
bool isSeparator(char c) { return c == '/' || c == '\\'; }
std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }
#else
bool isSeparator(char c) { return c == '/'; }
std::error_code lastError() { return {errno, std::generic_category()}; }
#endif

Error failed(Error::Step step, const std::string& path, std::error_code cause) { return {step, path, cause}; }

}  // namespace

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, noHandle)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)close();
        handle_ = std::exchange(other.handle_, noHandle);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() { (void)close(); }

#if defined(_WIN32)

namespace {
constexpr DWORD largestRequest = 0x40000000u;
DWORD requestOf(std::size_t size) { return size > largestRequest ? largestRequest : static_cast<DWORD>(size); }

// The volume and the file's index on it, as std::filesystem::equivalent compares files.
FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}
}  // namespace

Result<File> File::openForReading(const std::string& path, FileStamp* stampAtOpen) {
    // Others may still rename or delete the file while it is read, as on other systems.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const std::error_code error = lastError();
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            return failure<File>(failed(Error::Step::ReadSource, path, Errc::notRegularFile));
        }
        return failure<File>(failed(Error::Step::OpenSource, path, error));
    }
    File file(handle, path);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return failure<File>(failed(Error::Step::ReadSource, path, Errc::notRegularFile));
    }
    if (stampAtOpen != nullptr) {
        Result<FileStamp> stamp = file.stamp();
        if (!stamp.ok()) return {File{}, std::move(stamp.errors)};
        *stampAtOpen = stamp.value;
    }
    return {std::move(file)};
}

Result<std::size_t> File::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (!ReadFile(handle_, buffer, requestOf(size), &count, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return {0};
        return failure<std::size_t>(failed(Error::Step::ReadSource, path_, lastError()));
    }
    return {count};
}

Result<void> File::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        DWORD count = 0;
        if (!WriteFile(handle_, data, requestOf(size), &count, nullptr)) {
            return failure(failed(Error::Step::WriteOutput, path_, lastError()));
        }
        data += count;
        size -= count;
    }
    return {};
}

Result<FileStamp> File::stamp() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) {
        return failure<FileStamp>(failed(Error::Step::ReadSource, path_, lastError()));
    }
    FileStamp stamp;
    stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    stamp.id = idOf(info);
    return {stamp};
}

void File::startWriteBack() {}

Result<void> File::syncData() {
    if (!FlushFileBuffers(handle_)) return failure(failed(Error::Step::WriteOutput, path_, lastError()));
    return {};
}

Result<void> File::close() {
    if (handle_ == noHandle) return {};
    if (CloseHandle(std::exchange(handle_, noHandle)) == 0) {
        return failure(failed(Error::Step::WriteOutput, path_, lastError()));
    }
    return {};
}

namespace {

// The attributes of what a path names, a link at its end not followed, with the kind of link
// where it is one; none for a free name. Only the attributes are asked for: a device or a pipe
// opens too, and is given FILE_ATTRIBUTE_DEVICE as what is no file on a disk.
Result<std::optional<FILE_ATTRIBUTE_TAG_INFO>> attributesOf(const std::string& path) {
    using Attributes = std::optional<FILE_ATTRIBUTE_TAG_INFO>;
    constexpr FILE_ATTRIBUTE_TAG_INFO noDiskFile{FILE_ATTRIBUTE_DEVICE, 0};
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A name in a folder that is not there is free too, as on other systems: making the file
        // fails, and says so.
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) return {Attributes{}};
        if (GetLastError() == ERROR_PIPE_BUSY) return {Attributes{noDiskFile}};
        return failure<Attributes>(failed(Error::Step::CreateOutput, path, lastError()));
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    const bool described = onDisk && GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info);
    const std::error_code error = onDisk && !described ? lastError() : std::error_code{};
    CloseHandle(handle);
    if (!onDisk) return {Attributes{noDiskFile}};
    if (error) return failure<Attributes>(failed(Error::Step::CreateOutput, path, error));
    return {Attributes{info}};
}

// A symbolic link, a junction, a device or a pipe: what a rename would put a file in place of.
// Other reparse points (a cloud file's placeholder, a deduplicated file) are files.
bool isLinkOrDevice(const FILE_ATTRIBUTE_TAG_INFO& info) {
    const bool link = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      (info.ReparseTag == IO_REPARSE_TAG_SYMLINK || info.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    return link || (info.FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
}

// Whether the path names the file of that id, through links.
bool namesFile(const std::string& path, const FileId& id) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool same = GetFileInformationByHandle(handle, &info) && idOf(info) == id;
    CloseHandle(handle);
    return same;
}

// As on other systems: the source first, through links too, then what the path itself is, and
// last whether a regular file opens for writing.
Result<void> checkReplaceableOf(const std::string& path, bool namesTheSource) {
    if (namesTheSource) {
        return failure(failed(Error::Step::CreateOutput, path, std::make_error_code(std::errc::file_exists)));
    }
    const Result<std::optional<FILE_ATTRIBUTE_TAG_INFO>> attributes = attributesOf(path);
    if (!attributes.ok()) return attributes.errors;
    if (!attributes.value) return {};
    if (isLinkOrDevice(*attributes.value)) return failure(failed(Error::Step::CreateOutput, path, Errc::notRegularFile));
    if ((attributes.value->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failure(failed(Error::Step::CreateOutput, path, std::make_error_code(std::errc::is_a_directory)));
    }
    // A read-only file, or one that another process holds without sharing, does not open.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) return {};
        return failure(failed(Error::Step::CreateOutput, path, lastError()));
    }
    CloseHandle(handle);
    return {};
}

}  // namespace

Result<void> checkReplaceable(const std::string& path, const std::string& source) {
    return checkReplaceableOf(path, isSameFile(source, path));
}

// The source held open is told by its id, which opens the path alone rather than both.
Result<void> ReplaceCheck::check(const std::string& path) {
    return checkReplaceableOf(path, hasSourceId_ ? namesFile(path, sourceId_) : isSameFile(source_, path));
}

Result<PathKind> pathKindOf(const std::string& path) {
    const Result<std::optional<FILE_ATTRIBUTE_TAG_INFO>> attributes = attributesOf(path);
    if (!attributes.ok()) return {PathKind::Nothing, attributes.errors};
    if (!attributes.value) return {PathKind::Nothing};
    const bool folder = (attributes.value->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return {folder || isLinkOrDevice(*attributes.value) ? PathKind::Other : PathKind::RegularFile};
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

Result<void> syncFolderOf(const std::string&) { return {}; }

#else

namespace {

FileId idOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileStamp stampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.id = idOf(info);
    return stamp;
}

int openRetrying(const char* path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

Result<File> File::openForReading(const std::string& path, FileStamp* stampAtOpen) {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const std::error_code error = lastError();
        // A socket, for one, cannot be opened at all: what it is says more than the error.
        struct stat info {};
        const bool otherThanAFile = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        if (otherThanAFile) return failure<File>(failed(Error::Step::ReadSource, path, Errc::notRegularFile));
        return failure<File>(failed(Error::Step::OpenSource, path, error));
    }
    File file(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return failure<File>(failed(Error::Step::ReadSource, path, lastError()));
    if (!S_ISREG(info.st_mode)) return failure<File>(failed(Error::Step::ReadSource, path, Errc::notRegularFile));
    if (stampAtOpen != nullptr) *stampAtOpen = stampOf(info);
    // O_NONBLOCK stays: a regular file's reads ignore it, and clearing it would cost every small
    // split a call (see readAt).
    return {std::move(file)};
}

Result<std::size_t> File::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
    for (;;) {
        const ssize_t count = ::pread(handle_, buffer, size, static_cast<off_t>(offset));
        if (count >= 0) return {static_cast<std::size_t>(count)};
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A file system that heeds O_NONBLOCK on a regular file: the file was opened with no
            // status flag but that one, so clearing them all clears it, and the read waits.
            if (::fcntl(handle_, F_SETFL, 0) == 0) continue;
        } else if (errno == EINTR) {
            continue;
        }
        return failure<std::size_t>(failed(Error::Step::ReadSource, path_, lastError()));
    }
}

Result<void> File::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(handle_, data, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            return failure(failed(Error::Step::WriteOutput, path_, lastError()));
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return {};
}

Result<FileStamp> File::stamp() const {
    struct stat info {};
    if (::fstat(handle_, &info) != 0) return failure<FileStamp>(failed(Error::Step::ReadSource, path_, lastError()));
    return {stampOf(info)};
}

void File::startWriteBack() {
#if defined(__linux__)
    ::sync_file_range(handle_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a hint: errors show in syncData
#endif
}

Result<void> File::syncData() {
    int result = 0;
    do {
#if defined(__APPLE__)
        result = ::fsync(handle_);
#else
        result = ::fdatasync(handle_);
#endif
    } while (result != 0 && errno == EINTR);
    if (result != 0) return failure(failed(Error::Step::WriteOutput, path_, lastError()));
    return {};
}

Result<void> File::close() {
    if (handle_ == noHandle) return {};
    // The descriptor is gone after close() whatever it returns, so EINTR is not retried.
    if (::close(std::exchange(handle_, noHandle)) != 0) return failure(failed(Error::Step::WriteOutput, path_, lastError()));
    return {};
}

namespace {

Result<void> cannotReplace(const std::string& path, int error) {
    return failure(failed(Error::Step::CreateOutput, path, {error, std::generic_category()}));
}

// Whether the path, of the status given (a link at its end not followed), names the source,
// through that link too: the source by its id where it is given, else by its path, looked up now.
bool namesTheSource(const std::string& path, const struct stat& own, const std::string& source, const FileId* sourceId) {
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && ::stat(path.c_str(), &target) != 0) return false;
    if (sourceId != nullptr) return idOf(target) == *sourceId;
    struct stat read {};
    return ::stat(source.c_str(), &read) == 0 && idOf(read) == idOf(target);
}

// The rest of checkReplaceable, for a path whose status (own) was just asked. removed: set when
// the file went away during the check, which then passes.
Result<void> checkExisting(const std::string& path, const struct stat& own, const std::string& source,
                           const FileId* sourceId, bool& removed) {
    if (namesTheSource(path, own, source, sourceId)) return cannotReplace(path, EEXIST);
    if (S_ISDIR(own.st_mode)) return cannotReplace(path, EISDIR);
    if (!S_ISREG(own.st_mode)) return failure(failed(Error::Step::CreateOutput, path, Errc::notRegularFile));
    if (::access(path.c_str(), W_OK) != 0) {
        removed = errno == ENOENT;
        if (removed) return {};
        return cannotReplace(path, errno);
    }
    return {};
}

ReplaceCheck::Seen seenOf(const struct stat& own) {
    ReplaceCheck::Seen seen;
    seen.passed = true;
    seen.existed = true;
    seen.device = static_cast<std::uint64_t>(own.st_dev);
    seen.number = static_cast<std::uint64_t>(own.st_ino);
    seen.mode = static_cast<std::uint64_t>(own.st_mode);
    seen.owner = static_cast<std::uint64_t>(own.st_uid);
    seen.group = static_cast<std::uint64_t>(own.st_gid);
    seen.links = static_cast<std::uint64_t>(own.st_nlink);
    seen.changed = static_cast<std::int64_t>(own.st_ctim.tv_sec) * 1000000000 + own.st_ctim.tv_nsec;
    return seen;
}

}  // namespace

// Asked of the path's status rather than by opening it: that costs a call less, and opening a
// tile file for writing tells a program watching the folder that it was written (and would
// open a device or a pipe). Only a regular file is replaced: the rename that gives a file its
// name would put it in the place of a link, a device, a pipe or a socket (as root, of /dev/null
// itself). A regular file's write permission is the kernel's own verdict (for the real user,
// the same as the host's own).
Result<void> checkReplaceable(const std::string& path, const std::string& source) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        if (errno == ENOENT) return {};
        return cannotReplace(path, errno);  // a folder on the way that cannot be searched, say
    }
    bool removed = false;
    return checkExisting(path, own, source, nullptr, removed);
}

Result<void> ReplaceCheck::check(const std::string& path) {
    const Seen before = std::exchange(seen_, Seen{});
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        if (errno != ENOENT) return cannotReplace(path, errno);  // a folder on the way that cannot be searched, say
        seen_.passed = true;  // a free name
        return {};
    }
    const Seen now = seenOf(own);
    if (before == now) {
        seen_ = now;  // the same file as last time, unchanged: the same verdict
        return {};
    }
    bool removed = false;
    Result<void> checked = checkExisting(path, own, source_, hasSourceId_ ? &sourceId_ : nullptr, removed);
    if (checked.ok() && !removed) seen_ = now;
    return checked;
}

Result<PathKind> pathKindOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {PathKind::Nothing};
        return failure<PathKind>(failed(Error::Step::CreateOutput, path, lastError()));
    }
    return {S_ISREG(info.st_mode) ? PathKind::RegularFile : PathKind::Other};
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

Result<void> syncFolderOf(const std::string& filePath) {
    const int fd = openRetrying(folderOf(filePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(failed(Error::Step::WriteOutput, filePath, lastError()));
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // Some file systems cannot sync a folder at all; their entries are as safe as they get.
    const bool synced = result == 0 || errno == EINVAL || errno == EROFS;
    const std::error_code error = synced ? std::error_code{} : lastError();
    ::close(fd);
    if (error) return failure(failed(Error::Step::WriteOutput, filePath, error));
    return {};
}

#endif

bool isSameFile(const std::string& first, const std::string& second) {
    std::error_code ignored;  // a path that does not exist names no file
    return std::filesystem::equivalent(first, second, ignored);
}

bool isFolder(const std::string& path) {
    std::error_code ignored;  // a path that cannot be looked at is no folder to write in
    return std::filesystem::is_directory(path, ignored);
}

Result<void> createOrEmptyFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w+");
    if (file == nullptr) return failure(failed(Error::Step::CreateOutput, path, {errno, std::generic_category()}));
    if (std::fclose(file) != 0) return failure(failed(Error::Step::WriteOutput, path, {errno, std::generic_category()}));
    return {};
}

namespace {

// Where the last separator is, or npos: a plain loop, as find_last_of looks each byte up in the
// separators with a call.
std::size_t lastSeparator(std::string_view path) {
    for (std::size_t at = path.size(); at-- > 0;) {
        if (isSeparator(path[at])) return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::size_t last = lastSeparator(path);
    if (last == std::string::npos) return ".";
    if (last == 0) return path.substr(0, 1);
    return path.substr(0, last);
}

std::string_view fileNameOf(std::string_view path) {
    const std::size_t last = lastSeparator(path);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace quorvane
