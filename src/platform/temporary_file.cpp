#include "temporary_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <climits>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace quorvane {

namespace {

constexpr std::string_view temporaryMark = ".part";
constexpr std::size_t hexLength = 16;
// ".part-<unique>", and ".part-<hash>-<unique>" of a shortened name.
constexpr std::size_t plainTail = temporaryMark.size() + 1 + hexLength;
constexpr std::size_t shortenedTail = plainTail + 1 + hexLength;
constexpr int maxNameAttempts = 32;
// The unique digits of a file's first temporary name (see TemporaryFile::nameFor).
constexpr std::uint64_t fixedUnique = 0;

#if defined(_WIN32)
std::uint64_t processId() { return GetCurrentProcessId(); }
// Narrow paths stop at MAX_PATH unless the system allows long ones; a name at 255 UTF-16 units,
// which 255 bytes in any code page never exceed.
constexpr std::size_t longestPath = MAX_PATH - 1;
std::size_t longestNameIn(const std::string&) { return 255; }
#else
std::uint64_t processId() { return static_cast<std::uint64_t>(::getpid()); }
#  if defined(PATH_MAX)
constexpr std::size_t longestPath = PATH_MAX - 1;
#  else
constexpr std::size_t longestPath = 4095;
#  endif
// The folder's file system says; 255 bytes where it cannot tell.
std::size_t longestNameIn(const std::string& folder) {
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}
#endif

std::string hex16(std::uint64_t value) {
    char hex[hexLength + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return std::string(hex, hexLength);
}

// FNV-1a: fixed for good, as leftovers of earlier runs are recognised by it.
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return hash;
}

// A number no other process, thread or attempt is likely to take; creation still refuses an
// existing name. The object's address sets apart threads of one process at one tick.
std::uint64_t uniqueNumber(const void* writer, int attempt) {
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t mixed = (processId() << 40) ^ (ticks * 0x9E3779B97F4A7C15ull) ^
                          (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(writer)) << 8) ^
                          static_cast<std::uint64_t>(attempt);
    mixed = (mixed ^ (mixed >> 31)) * 0xBF58476D1CE4E5B9ull;  // spreads every input over all digits
    return mixed ^ (mixed >> 29);
}

// The longest temporary name that fits wherever the final path does: within the folder's limit
// for a name, and within the limit for a whole path unless the final path is already beyond it
// (where the system evidently takes longer ones).
std::size_t roomForName(const std::string& finalPath, std::size_t nameLength) {
    const std::size_t room = longestNameIn(folderOf(finalPath));
    if (finalPath.size() > longestPath) return room;
    return std::min(room, longestPath - (finalPath.size() - nameLength));
}

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of name in at most length bytes, not ending inside a UTF-8 character: systems that
// keep names as Unicode refuse half a character.
std::string_view startOf(std::string_view name, std::size_t length) {
    if (length >= name.size()) return name;
    for (int back = 0; back < 3 && length > 0 && isUtf8Continuation(name[length]); ++back) --length;
    return name.substr(0, length);
}

bool allOf(std::string_view text, bool (*test)(char)) {
    for (const char c : text) {
        if (!test(c)) return false;
    }
    return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// "<fileName>.part-<hex>", or ".part" and ".part<digits>" of earlier versions.
bool isPlainTemporaryNameOf(std::string_view entry, std::string_view fileName) {
    if (!entry.starts_with(fileName)) return false;
    entry.remove_prefix(fileName.size());
    if (!entry.starts_with(temporaryMark)) return false;
    entry.remove_prefix(temporaryMark.size());
    if (allOf(entry, isDigit)) return true;  // ".part", ".part7"
    return entry.size() > 1 && entry[0] == '-' && allOf(entry.substr(1), isHexDigit);
}

// "<start of fileName>.part-<fileName's hash>-<hex>".
bool isShortenedTemporaryNameOf(std::string_view entry, std::string_view fileName) {
    if (entry.size() < shortenedTail) return false;
    const std::string_view start = entry.substr(0, entry.size() - shortenedTail);
    std::string_view tail = entry.substr(start.size());
    if (!fileName.starts_with(start) || !tail.starts_with(temporaryMark)) return false;
    tail.remove_prefix(temporaryMark.size());
    const std::string_view hash = tail.substr(1, hexLength);
    const std::string_view unique = tail.substr(2 + hexLength);
    return tail[0] == '-' && tail[1 + hexLength] == '-' && allOf(unique, isHexDigit) &&
           hash == hex16(nameHash(fileName));
}

std::error_code lastError() {
#if defined(_WIN32)
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

Result<void> failed(Error::Step step, const std::string& path, std::error_code cause) {
    return failure(Error{step, path, cause});
}

}  // namespace

std::string temporaryPathOf(const std::string& finalPath, std::uint64_t unique) {
    const std::string_view name = fileNameOf(finalPath);
    const std::size_t room = roomForName(finalPath, name.size());
    if (name.size() + plainTail <= room) return finalPath + std::string(temporaryMark) + "-" + hex16(unique);
    const std::string_view folderPart = std::string_view(finalPath).substr(0, finalPath.size() - name.size());
    const std::string_view start = startOf(name, room > shortenedTail ? room - shortenedTail : 0);
    return std::string(folderPart) + std::string(start) + std::string(temporaryMark) + "-" + hex16(nameHash(name)) +
           "-" + hex16(unique);
}

bool isTemporaryNameOf(std::string_view entry, std::string_view fileName) {
    return isPlainTemporaryNameOf(entry, fileName) || isShortenedTemporaryNameOf(entry, fileName);
}

namespace {

// The folders and names this process has cleaned, as "<absolute folder>/<name>"; forgotten
// when there are too many, which only costs searches again.
class CleanedNames {
public:
    // The names not cleaned yet, now taken as cleaned.
    std::vector<std::string> takeNew(const std::string& folder, const std::vector<std::string>& fileNames) {
        std::error_code unknown;
        std::string key = std::filesystem::absolute(folder, unknown).string();
        if (unknown) key = folder;
        key += '/';
        const std::size_t folderLength = key.size();
        std::vector<std::string> fresh;
        const std::lock_guard<std::mutex> lock(lock_);
        if (names_.size() + fileNames.size() > mostNames) names_.clear();
        for (const std::string& name : fileNames) {
            key.resize(folderLength);
            key += name;
            if (names_.insert(key).second) fresh.push_back(name);
        }
        return fresh;
    }

private:
    static constexpr std::size_t mostNames = 65536;
    std::mutex lock_;
    std::unordered_set<std::string> names_;
};

}  // namespace

void removeStaleTemporaryFilesOnce(const std::string& folder, const std::vector<std::string>& fileNames) {
    static CleanedNames cleaned;
    const std::vector<std::string> fresh = cleaned.takeNew(folder, fileNames);
    if (!fresh.empty()) removeStaleTemporaryFiles(folder, fresh);
}

std::string TemporaryFile::nameFor(int attempt) const {
    return temporaryPathOf(finalPath_, attempt < 2 ? fixedUnique : uniqueNumber(this, attempt));
}

void TemporaryFile::nameTaken(int attempt) {
    if (attempt == 0) removeStaleTemporaryFiles(folderOf(finalPath_), {std::string(fileNameOf(finalPath_))});
}

#if defined(_WIN32)

namespace {

bool markForDeletion(HANDLE handle, bool deleteOnClose) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

Result<void> TemporaryFile::create(const std::string& finalPath) {
    discard();
    finalPath_ = finalPath;
    return createNamed();
}

Result<void> TemporaryFile::createNamed() {
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        std::string path = nameFor(attempt);
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                nameTaken(attempt);
                continue;
            }
            return failed(Error::Step::CreateOutput, finalPath_, lastError());
        }
        // Without the mark the file is still removed by discard, and by the next split if the
        // process dies.
        markForDeletion(handle, true);
        file_ = File(handle, finalPath_);
        temporaryPath_ = std::move(path);
        return {};
    }
    return failed(Error::Step::CreateOutput, finalPath_, std::make_error_code(std::errc::file_exists));
}

Result<void> TemporaryFile::publish() {
    if (!markForDeletion(file_.handle(), false)) return failed(Error::Step::WriteOutput, finalPath_, lastError());
    if (auto closed = file_.close(); !closed.ok()) return closed;
    return renameIntoPlace();
}

Result<void> TemporaryFile::renameIntoPlace() {
    if (!MoveFileExA(temporaryPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return failed(Error::Step::WriteOutput, finalPath_, lastError());
    }
    temporaryPath_.clear();
    return {};
}

void TemporaryFile::discard() {
    (void)file_.close();
    if (!temporaryPath_.empty()) DeleteFileA(temporaryPath_.c_str());
    temporaryPath_.clear();
}

void removeStaleTemporaryFiles(const std::string& folder, const std::vector<std::string>& fileNames) {
    for (const std::string& entry : folderEntries(folder)) {
        for (const std::string& name : fileNames) {
            // A live split's file is open without sharing, or marked for deletion: both refuse this.
            if (isTemporaryNameOf(entry, name)) DeleteFileA((folder + "\\" + entry).c_str());
        }
    }
}

#else

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether fd is still the file called path: another split may have removed it as stale before
// it was locked.
bool stillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

bool lockExclusive(int fd, bool wait) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

#if defined(__linux__) && defined(O_TMPFILE)
// Naming an unnamed file goes through /proc, which a chroot or container may lack.
// Asked once a process: /proc is there, or not, for a program's whole run in practice (were it
// unmounted meanwhile, the file's naming would fail with an error rather than take a named file).
bool canNameUnnamedFiles() {
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    return canName;
}
#endif

}  // namespace

Result<void> TemporaryFile::create(const std::string& finalPath) {
    discard();
    finalPath_ = finalPath;
#if defined(__linux__) && defined(O_TMPFILE)
    if (canNameUnnamedFiles()) {
        const int fd = ::open(folderOf(finalPath_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            lockExclusive(fd, true);  // held while it has a temporary name, between link and rename
            file_ = File(fd, finalPath_);
            return {};
        }
        // A file system without unnamed files: a named one below reports any other problem.
    }
#endif
    return createNamed();
}

Result<void> TemporaryFile::createNamed() {
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        std::string path = nameFor(attempt);
        int fd = -1;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST) {
                nameTaken(attempt);
                continue;
            }
            return failed(Error::Step::CreateOutput, finalPath_, lastError());
        }
        if (!lockExclusive(fd, true) || !stillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        file_ = File(fd, finalPath_);
        temporaryPath_ = std::move(path);
        return {};
    }
    return failed(Error::Step::CreateOutput, finalPath_, std::make_error_code(std::errc::file_exists));
}

Result<void> TemporaryFile::publish() {
    if (temporaryPath_.empty()) {
        if (auto named = nameUnnamed(); !named.ok()) return named;
    }
    if (auto renamed = renameIntoPlace(); !renamed.ok()) return renamed;
    return file_.close();
}

// A link cannot replace a file, so the unnamed file gets a temporary name to rename from.
Result<void> TemporaryFile::nameUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.handle());
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        std::string path = nameFor(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryPath_ = std::move(path);
            return {};
        }
        if (errno != EEXIST) return failed(Error::Step::WriteOutput, finalPath_, lastError());
        nameTaken(attempt);
    }
    return failed(Error::Step::WriteOutput, finalPath_, std::make_error_code(std::errc::file_exists));
}

Result<void> TemporaryFile::renameIntoPlace() {
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        return failed(Error::Step::WriteOutput, finalPath_, lastError());
    }
    temporaryPath_.clear();
    return {};
}

void TemporaryFile::discard() {
    // Removed while still locked, so no other split takes it for a stale one meanwhile.
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    (void)file_.close();
}

void removeStaleTemporaryFiles(const std::string& folder, const std::vector<std::string>& fileNames) {
    for (const std::string& entry : folderEntries(folder)) {
        bool ours = false;
        for (const std::string& name : fileNames) ours = ours || isTemporaryNameOf(entry, name);
        if (!ours) continue;
        const std::string path = folder + "/" + entry;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A live split holds its lock until its file is renamed or removed.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lockExclusive(fd, false);
        if (stale && stillNamed(fd, path)) ::unlink(path.c_str());
        ::close(fd);
    }
}

#endif

Result<std::string> makeTemporaryFolder(const std::string& parent, std::string_view stem) {
    std::error_code failed;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        const std::string folder = parent + "/" + std::string(stem) + hex16(uniqueNumber(&parent, attempt));
        if (std::filesystem::create_directory(folder, failed)) return folder;
        if (failed) break;  // not merely taken
    }
    if (!failed) failed = std::make_error_code(std::errc::file_exists);
    return failure<std::string>(Error{Error::Step::CreateOutput, parent, failed});
}

void removeFolderTree(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace quorvane
