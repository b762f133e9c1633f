// The few file operations the library needs, in one place so that each platform's calls stay
// out of the rest of the code. Paths are narrow byte strings used exactly as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace quorvane {

// Why a path cannot be used, beyond what the system's own codes say.
enum class FileError {
    notRegularFile = 1,  // a pipe, a device, a socket or a folder where a file's bytes are wanted
};
const std::error_category& fileErrorCategory();
inline std::error_code make_error_code(FileError error) { return {static_cast<int>(error), fileErrorCategory()}; }

// What tells whether a file changed: its size and the time of its last change.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the platform's own units
    bool operator==(const FileStamp&) const = default;
};

// An open file that is closed when it goes out of scope. Reads and writes are unbuffered:
// callers hand over large blocks.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Reads up to size bytes; returns the count read, 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size, std::error_code& error);
    // Reads up to size bytes from offset, so that several threads may read one file; returns the
    // count read, 0 at the end of the file. Where the file's own position is afterwards differs by
    // platform (Windows moves it): a reader at offsets does not rely on it.
    std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset, std::error_code& error) const;
    // Writes all size bytes, or reports why it could not.
    std::error_code writeAll(const char* data, std::size_t size);
    // Size of the file when it was opened for reading, if the platform can tell.
    std::uint64_t size() const { return size_; }
    // The file's size and last change now.
    std::error_code stamp(FileStamp& stamp) const;
    // Asks the system to start writing the file's data to the disk, without waiting for it.
    void startWriteBack();
    // Waits until the file's data is on the disk.
    std::error_code syncData();
    // Closes the file; a failure here can mean that written data did not reach the disk.
    std::error_code close();

#if defined(_WIN32)
    using Handle = void*;
    static constexpr Handle invalidHandle = nullptr;
#else
    using Handle = int;
    static constexpr Handle invalidHandle = -1;
#endif

private:
    friend // Opens a regular file, through links; anything else is refused with FileError::notRegularFile
// without waiting for it (a pipe with no writer would block).
std::error_code openForReading(const std::string& path, File& file);
    friend std::error_code createNewFile(const std::string& path, File& file);
    friend class TemporaryFile;

    Handle handle_ = invalidHandle;
    std::uint64_t size_ = 0;
};

// Opens a regular file, through links; anything else is refused with FileError::notRegularFile
// without waiting for it (a pipe with no writer would block).
std::error_code openForReading(const std::string& path, File& file);
// Creates a file that must not exist yet; an existing one gives std::errc::file_exists.
std::error_code createNewFile(const std::string& path, File& file);
// Succeeds when path does not exist or can be opened for writing; fails for a folder, a
// read-only file and the like, which the caller must not replace.
std::error_code checkReplaceable(const std::string& path);
// Moves from over to, replacing to if it exists, in one step where the platform allows.
std::error_code replaceFile(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
// True when path names a folder, through links.
bool isFolder(const std::string& path);
// True when both paths name one existing file, through links or different spellings.
bool isSameFile(const std::string& first, const std::string& second);
// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);
// Makes the folder's entries, such as files just renamed into it, reach the disk. Not needed on
// Windows, whose file systems log their folder changes.
std::error_code syncFolder(const std::string& folder);
// Creates the file, or cuts an existing one to zero length, as the C library's "w+" does.
std::error_code createOrEmptyFile(const std::string& path);

}  // namespace quorvane

template <>
struct std::is_error_code_enum<quorvane::FileError> : std::true_type {};
