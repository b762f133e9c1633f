// The crash-safe floor: read the source, write each output through an unnamed temporary file,
// link it under a temporary name and rename it into place. The read buffer lives as long as the
// process, as a host's would.
#include "crash_safe_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeThroughTemporary(const std::string& folder, const std::string& name, const std::vector<char>& bytes,
                           std::size_t size) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const std::string temporary = folder + name + ".part";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const bool done = writeAll(fd, bytes.data(), size) &&
                      ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 &&
                      ::rename(temporary.c_str(), (folder + name).c_str()) == 0;
    return ::close(fd) == 0 && done;
}

}  // namespace

bool crashSafeFloor(const std::string& folder, int copies) {
    static std::vector<char> bytes(1 << 20);
    const int source = ::open((folder + "output.obj").c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(source, bytes.data() + size, bytes.size() - size);
        if (count < 0) {
            ::close(source);
            return false;
        }
        if (count == 0) break;
        size += static_cast<std::size_t>(count);
    }
    ::close(source);
    for (int i = 0; i < copies; ++i) {
        if (!writeThroughTemporary(folder, "copy_" + std::to_string(i) + ".obj", bytes, size)) return false;
    }
    return true;
}

}  // namespace bench
