// Sources beyond 4 GiB: 32-bit builds must open and size them (large-file support), and
// nothing in the reader may keep positions in 32 bits.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

TEST(LargeFiles, OpensAndSizesASourceBeyondFourGibibytes) {
    TempDir folder;
    const std::string path = folder.file("output.obj");
    writeFile(path, "vt 0.5 0.5\n");
    constexpr std::uintmax_t size = (std::uintmax_t{5} << 30) + 7;
    std::filesystem::resize_file(path, size);  // sparse where the file system allows

    File file;
    ASSERT_FALSE(openForReading(path, file));
    EXPECT_EQ(file.size(), size);
    char block[64] = {};
    std::error_code error;
    EXPECT_EQ(file.read(block, sizeof block, error), sizeof block);
    EXPECT_FALSE(error);
    EXPECT_EQ(std::string(block, 11), "vt 0.5 0.5\n");
}

}  // namespace
}  // namespace quorvane::test
