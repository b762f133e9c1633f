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
#include <utility>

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

// "%016llx", without the cost of formatting: a tile file's every temporary name has it.
std::string hex16(std::uint64_t value) {
    std::string hex(hexLength, '0');
    for (std::size_t i = hexLength; i-- > 0; value >>= 4) hex[i] = "0123456789abcdef"[value & 0xF];
    return hex;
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
// for a name (longestName), and within the limit for a whole path unless the final path is
// already beyond it (where the system evidently takes longer ones).
std::size_t roomForName(const std::string& finalPath, std::size_t nameLength, std::size_t longestName) {
    if (finalPath.size() > longestPath) return longestName;
    return std::min(longestName, longestPath - (finalPath.size() - nameLength));
}

// What nearly every file system takes: a temporary name that fits this is first tried without
// asking the folder, and one that takes less says so by refusing it (see TemporaryFile::nameFor).
constexpr std::size_t usualLongestName = 255;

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

namespace {

std::string temporaryPathWithin(const std::string& finalPath, std::uint64_t unique, std::size_t longestName) {
    const std::string_view name = fileNameOf(finalPath);
    const std::size_t room = roomForName(finalPath, name.size(), longestName);
    if (name.size() + plainTail <= room) return finalPath + std::string(temporaryMark) + "-" + hex16(unique);
    const std::string_view folderPart = std::string_view(finalPath).substr(0, finalPath.size() - name.size());
    const std::string_view start = startOf(name, room > shortenedTail ? room - shortenedTail : 0);
    return std::string(folderPart) + std::string(start) + std::string(temporaryMark) + "-" + hex16(nameHash(name)) +
           "-" + hex16(unique);
}

}  // namespace

std::string temporaryPathOf(const std::string& finalPath, std::uint64_t unique) {
    return temporaryPathWithin(finalPath, unique, longestNameIn(folderOf(finalPath)));
}

bool isTemporaryNameOf(std::string_view entry, std::string_view fileName) {
    return isPlainTemporaryNameOf(entry, fileName) || isShortenedTemporaryNameOf(entry, fileName);
}

namespace {

// The folder as an absolute path, for telling it apart whatever the working folder: as it is
// where it is one already (a host's folders are), which spares parsing it each call.
std::string absoluteFolder(const std::string& folder) {
#if defined(_WIN32)
    const bool absolute = folder.size() > 2 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
#else
    const bool absolute = !folder.empty() && folder.front() == '/';
#endif
    if (absolute) return folder;
    std::error_code unknown;
    std::string made = std::filesystem::absolute(folder, unknown).string();
    return unknown ? folder : made;
}

// The folders and names this process has cleaned, as "<absolute folder>/<name>"; forgotten
// when there are too many, which only costs searches again.
class CleanedNames {
public:
    // The names not cleaned yet, now taken as cleaned.
    std::vector<std::string> takeNew(const std::string& folder, const std::vector<std::string>& fileNames) {
        std::string key = absoluteFolder(folder);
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
    const std::uint64_t unique = attempt < 2 ? fixedUnique : uniqueNumber(this, attempt);
    if (longestName_ != 0) return temporaryPathWithin(finalPath_, unique, longestName_);
    // The folder is asked for its longest name (a call) only where the plain form would not fit
    // the usual one: where it does, a folder that takes fewer refuses it (roomAskedAfter).
    const std::string path = temporaryPathWithin(finalPath_, unique, usualLongestName);
    if (fileNameOf(path).size() == fileNameOf(finalPath_).size() + plainTail) return path;
    longestName_ = longestNameIn(folderOf(finalPath_));
    return temporaryPathWithin(finalPath_, unique, longestName_);
}

bool TemporaryFile::roomAskedAfter(bool nameTooLong) {
    if (!nameTooLong || longestName_ != 0) return false;
    longestName_ = longestNameIn(folderOf(finalPath_));
    return true;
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
    longestName_ = 0;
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
    longestName_ = 0;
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
            const std::error_code error = lastError();
            if (roomAskedAfter(error == std::errc::filename_too_long)) {
                --attempt;  // the same attempt, with the name the folder takes
                continue;
            }
            return failed(Error::Step::CreateOutput, finalPath_, error);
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
        if (errno != EEXIST) {
            const std::error_code error = lastError();
            if (roomAskedAfter(error == std::errc::filename_too_long)) {
                --attempt;  // the same attempt, with the name the folder takes
                continue;
            }
            return failed(Error::Step::WriteOutput, finalPath_, error);
        }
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

namespace {

// The longest name that fits in folder: within its limit for a name, and within the limit for a
// whole path unless the folder's own path is already beyond it.
std::size_t roomInFolder(const std::string& folder) {
    const std::size_t room = longestNameIn(folder);
    const std::size_t folderPart = folder.size() + 1;
    if (folderPart >= longestPath) return room;
    return std::min(room, longestPath - folderPart);
}

// "<start of ofName><tag><unique>", at most as long as leaves room for ".part-<16 hex digits>".
std::string scratchNameFor(const std::string& folder, std::string_view ofName, std::string_view tag,
                           std::uint64_t unique) {
    const std::size_t room = roomInFolder(folder);
    const std::size_t added = tag.size() + hexLength + plainTail;
    const std::string_view start = startOf(ofName, room > added ? room - added : 0);
    return std::string(start) + std::string(tag) + hex16(unique);
}

// The scratch files of ofName in folder, of live processes and dead ones alike.
std::vector<std::string> scratchFilesIn(const std::string& folder, std::string_view ofName, std::string_view tag) {
    std::vector<std::string> found;
    for (const std::string& entry : folderEntries(folder)) {
        if (isScratchNameOf(entry, ofName, tag)) found.push_back(folder + "/" + entry);
    }
    return found;
}

}  // namespace

bool isScratchNameOf(std::string_view entry, std::string_view ofName, std::string_view tag) {
    if (tag.empty()) return false;
    // A name that holds all of ofName has all of it before the tag: else ofName itself, were it
    // "<start><tag><hex>", would be taken for a scratch file of its own.
    const bool holdsTheName = entry.starts_with(ofName);
    for (std::size_t at = entry.find(tag); at != std::string_view::npos; at = entry.find(tag, at + 1)) {
        if (!ofName.starts_with(entry.substr(0, at))) return false;  // nor will a longer start be
        if (holdsTheName && at < ofName.size()) continue;
        const std::size_t end = at + tag.size() + hexLength;
        if (entry.size() < end || !allOf(entry.substr(at + tag.size(), hexLength), isHexDigit)) continue;
        if (entry.size() == end || isTemporaryNameOf(entry, entry.substr(0, end))) return true;
    }
    return false;
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : path_(std::move(other.path_)), taken_(std::exchange(other.taken_, true)),
      folder_(std::exchange(other.folder_, File::noHandle)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        removeIfNamed();
        release();
        path_ = std::move(other.path_);
        taken_ = std::exchange(other.taken_, true);
        folder_ = std::exchange(other.folder_, File::noHandle);
    }
    return *this;
}

ScratchFile::~ScratchFile() {
    removeIfNamed();
    release();
}

Result<void> ScratchFile::chooseName(const std::string& folder, std::string_view ofName, std::string_view tag) {
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        path_ = folder + "/" + scratchNameFor(folder, ofName, tag, uniqueNumber(this, attempt));
        // A path that cannot be told about is the writer's to fail on (or the source's, read first).
        const Result<PathKind> kind = pathKindOf(path_);
        if (!kind.ok() || kind.value == PathKind::Nothing) return {};
    }
    return failed(Error::Step::CreateOutput, path_, std::make_error_code(std::errc::file_exists));
}

#if defined(_WIN32)

namespace {

// Held by every live writer: listing the folder is what its hold asks, and what the share mode of
// a cleaning refuses. Renames into the folder open it for writing, sharing reading and writing
// only: both holds let them be.
HANDLE holdFolder(const std::string& folder, bool alone) {
    const DWORD sharing = alone ? FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// A cleaning holds the folder for as long as a few deletions take.
constexpr int holdAttempts = 2000;
constexpr DWORD holdPause = 5;  // milliseconds

}  // namespace

Result<ScratchFile> ScratchFile::make(const std::string& folder, std::string_view ofName, std::string_view tag) {
    // Listed before the folder is held alone: a file is named only while its writer holds the
    // folder, so one listed now and still there once it is held alone is a dead process's, or
    // taken (then open without delete sharing, which its deletion fails on).
    if (const std::vector<std::string> found = scratchFilesIn(folder, ofName, tag); !found.empty()) {
        HANDLE alone = holdFolder(folder, true);
        if (alone != INVALID_HANDLE_VALUE) {
            for (const std::string& path : found) DeleteFileA(path.c_str());
            CloseHandle(alone);
        }
    }
    ScratchFile scratch;
    bool cleaningGoesOn = false;
    for (int attempt = 0; attempt < holdAttempts; ++attempt) {
        HANDLE shared = holdFolder(folder, false);
        // Another failure, such as a folder that cannot be listed, is the writer's to report.
        cleaningGoesOn = shared == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
        if (!cleaningGoesOn) {
            if (shared != INVALID_HANDLE_VALUE) scratch.folder_ = shared;
            break;
        }
        Sleep(holdPause);
    }
    if (auto named = scratch.chooseName(folder, ofName, tag); !named.ok()) return {ScratchFile{}, std::move(named.errors)};
    if (cleaningGoesOn) {
        return failure<ScratchFile>(Error{Error::Step::CreateOutput, scratch.path_,
                                          std::error_code(ERROR_SHARING_VIOLATION, std::system_category())});
    }
    return {std::move(scratch)};
}

Result<File> ScratchFile::takeForReading() {
    // Without delete sharing, so that no cleaning deletes it from under the reader either.
    HANDLE handle = CreateFileA(path_.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure<File>(Error{Error::Step::OpenSource, path_, lastError()});
    taken_ = true;
    release();
    return File(handle, path_);
}

void ScratchFile::removeIfNamed() {
    if (!taken_ && !path_.empty()) DeleteFileA(path_.c_str());
}

void ScratchFile::release() {
    if (folder_ != File::noHandle) CloseHandle(std::exchange(folder_, File::noHandle));
}

#else

namespace {

int openFolder(const std::string& folder) { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool lockFolder(int fd, int how) {
    int result = 0;
    do {
        result = ::flock(fd, how);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

Result<ScratchFile> ScratchFile::make(const std::string& folder, std::string_view ofName, std::string_view tag) {
    // Listed before the folder is locked alone: a file is named only while its writer holds the
    // folder, so one listed now and still there once it is locked alone is a dead process's, or
    // a taken one's that no longer has that name.
    if (const std::vector<std::string> found = scratchFilesIn(folder, ofName, tag); !found.empty()) {
        const int alone = openFolder(folder);
        if (alone >= 0 && lockFolder(alone, LOCK_EX | LOCK_NB)) {
            for (const std::string& path : found) {
                struct stat info {};
                if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
            }
        }
        if (alone >= 0) ::close(alone);
    }
    ScratchFile scratch;
    // Where the folder cannot be locked, no cleaning can lock it either.
    scratch.folder_ = openFolder(folder);
    if (scratch.folder_ >= 0 && !lockFolder(scratch.folder_, LOCK_SH)) scratch.release();
    if (auto named = scratch.chooseName(folder, ofName, tag); !named.ok()) return {ScratchFile{}, std::move(named.errors)};
    return {std::move(scratch)};
}

Result<File> ScratchFile::takeForReading() {
    Result<File> opened = File::openForReading(path_);
    if (!opened.ok()) return opened;
    taken_ = ::unlink(path_.c_str()) == 0;  // else removed at the end
    release();
    return opened;
}

void ScratchFile::removeIfNamed() {
    if (!taken_ && !path_.empty()) ::unlink(path_.c_str());
}

void ScratchFile::release() {
    if (folder_ != File::noHandle) ::close(std::exchange(folder_, File::noHandle));
}

#endif

}  // namespace quorvane
