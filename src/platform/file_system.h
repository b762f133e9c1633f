// The few file operations the library needs, in one place so that each platform's calls stay
// out of the rest of the code. Paths are narrow byte strings used exactly as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace quorvane {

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
    // Writes all size bytes, or reports why it could not.
    std::error_code writeAll(const char* data, std::size_t size);
    // Size of the file when it was opened for reading, if the platform can tell.
    std::uint64_t size() const { return size_; }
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
    friend std::error_code openForReading(const std::string& path, File& file);
    friend std::error_code createNewFile(const std::string& path, File& file);

    Handle handle_ = invalidHandle;
    std::uint64_t size_ = 0;
};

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
// Creates the file, or cuts an existing one to zero length, as the C library's "w+" does.
std::error_code createOrEmptyFile(const std::string& path);

}  // namespace quorvane
