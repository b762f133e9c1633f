#include "file_system.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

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

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane file"; }
    std::string message(int condition) const override {
        switch (static_cast<FileError>(condition)) {
        case FileError::notRegularFile: return "not a regular file";
        }
        return "unknown file error";
    }
};

}  // namespace

const std::error_category& fileErrorCategory() {
    static const FileErrorCategory category;
    return category;
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, invalidHandle)), size_(other.size_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, invalidHandle);
        size_ = other.size_;
    }
    return *this;
}

File::~File() { close(); }

#if defined(_WIN32)

namespace {
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}
}  // namespace

std::error_code openForReading(const std::string& path, File& file) {
    file.close();
    // Others may still rename or delete the file while it is read, as on other systems.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const std::error_code error = lastError();
        return isFolder(path) ? make_error_code(FileError::notRegularFile) : error;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return FileError::notRegularFile;
    }
    LARGE_INTEGER size{};
    file.size_ = GetFileSizeEx(handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    file.handle_ = handle;
    return {};
}

std::error_code createNewFile(const std::string& path, File& file) {
    file.close();
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
        return lastError();
    }
    file.handle_ = handle;
    file.size_ = 0;
    return {};
}

std::size_t File::read(char* buffer, std::size_t size, std::error_code& error) {
    DWORD count = 0;
    const DWORD request = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, request, &count, nullptr)) {
        error = lastError();
        return 0;
    }
    return count;
}

std::size_t File::readAt(char* buffer, std::size_t size, std::uint64_t offset, std::error_code& error) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const DWORD request = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, request, &count, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        error = lastError();
        return 0;
    }
    return count;
}

std::error_code File::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD request = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD count = 0;
        if (!WriteFile(handle_, data, request, &count, nullptr)) return lastError();
        data += count;
        size -= count;
    }
    return {};
}

std::error_code File::stamp(FileStamp& stamp) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) return lastError();
    stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    return {};
}

void File::startWriteBack() {}

std::error_code File::syncData() {
    if (!FlushFileBuffers(handle_)) return lastError();
    return {};
}

std::error_code File::close() {
    if (handle_ == invalidHandle) return {};
    const bool closed = CloseHandle(std::exchange(handle_, invalidHandle)) != 0;
    return closed ? std::error_code{} : lastError();
}

std::error_code checkReplaceable(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return {static_cast<int>(error), std::system_category()};
    }
    CloseHandle(handle);
    return {};
}

std::error_code replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return lastError();
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }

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

std::error_code syncFolder(const std::string&) { return {}; }

#else

namespace {
std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code closeAfter(File& file, std::error_code error) {
    file.close();
    return error;
}
}  // namespace

std::error_code openForReading(const std::string& path, File& file) {
    file.close();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const std::error_code error = lastError();
        // A socket, for one, cannot be opened at all: what it is says more than the error.
        struct stat info {};
        const bool otherThanAFile = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        return otherThanAFile ? make_error_code(FileError::notRegularFile) : error;
    }
    file.handle_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return closeAfter(file, lastError());
    if (!S_ISREG(info.st_mode)) return closeAfter(file, FileError::notRegularFile);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return closeAfter(file, lastError());
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    return {};
}

std::error_code createNewFile(const std::string& path, File& file) {
    file.close();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return lastError();
    file.handle_ = fd;
    file.size_ = 0;
    return {};
}

std::size_t File::read(char* buffer, std::size_t size, std::error_code& error) {
    for (;;) {
        const ssize_t count = ::read(handle_, buffer, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) {
            error = lastError();
            return 0;
        }
    }
}

std::size_t File::readAt(char* buffer, std::size_t size, std::uint64_t offset, std::error_code& error) const {
    for (;;) {
        const ssize_t count = ::pread(handle_, buffer, size, static_cast<off_t>(offset));
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) {
            error = lastError();
            return 0;
        }
    }
}

std::error_code File::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(handle_, data, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return {};
}

std::error_code File::stamp(FileStamp& stamp) const {
    struct stat info {};
    if (::fstat(handle_, &info) != 0) return lastError();
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return {};
}

void File::startWriteBack() {
#if defined(__linux__)
    ::sync_file_range(handle_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a hint: errors show in syncData
#endif
}

std::error_code File::syncData() {
    int result = 0;
    do {
#if defined(__APPLE__)
        result = ::fsync(handle_);
#else
        result = ::fdatasync(handle_);
#endif
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::error_code{} : lastError();
}

std::error_code File::close() {
    if (handle_ == invalidHandle) return {};
    // The descriptor is gone after close() whatever it returns, so EINTR is not retried.
    if (::close(std::exchange(handle_, invalidHandle)) != 0) return lastError();
    return {};
}

std::error_code checkReplaceable(const std::string& path) {
    // O_NONBLOCK keeps a FIFO of that name from blocking the call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::error_code{} : lastError();
    ::close(fd);
    return {};
}

std::error_code replaceFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return lastError();
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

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

std::error_code syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // Some file systems cannot sync a folder at all; their entries are as safe as they get.
    const bool synced = result == 0 || errno == EINVAL || errno == EROFS;
    const std::error_code error = synced ? std::error_code{} : lastError();
    ::close(fd);
    return error;
}

#endif

bool isFolder(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

bool isSameFile(const std::string& first, const std::string& second) {
    std::error_code ignored;  // a path that does not exist names no file
    return std::filesystem::equivalent(first, second, ignored);
}

std::error_code createOrEmptyFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w+");
    if (file == nullptr) return {errno, std::generic_category()};
    if (std::fclose(file) != 0) return {errno, std::generic_category()};
    return {};
}

}  // namespace quorvane
