// Sources beyond 4 GiB: 32-bit builds must open and size them (large-file support), and
// nothing in the reader may keep positions in 32 bits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

    const Result<File> file = File::openForReading(path);
    ASSERT_TRUE(file.ok());
    const Result<FileStamp> stamp = file.value.stamp();
    ASSERT_TRUE(stamp.ok());
    EXPECT_EQ(stamp.value.size, size);
    char block[64] = {};
    const Result<std::size_t> read = file.value.readAt(block, sizeof block, 0);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value, sizeof block);
    EXPECT_EQ(std::string(block, 11), "vt 0.5 0.5\n");
    const Result<std::size_t> beyond = file.value.readAt(block, sizeof block, size - 7);
    ASSERT_TRUE(beyond.ok());
    EXPECT_EQ(beyond.value, 7u);
}

// A coordinate past the 4 GiB mark, after one long line of zeros (a hole in a sparse file), is
// found by the scan: no count or position on the way wraps at 32 bits.
TEST(LargeFiles, ScansACoordinateBeyondFourGibibytes) {
    TempDir folder;
    const std::string path = folder.file("output.obj");
    writeFile(path, "vt 0.5 0.5\n");
    constexpr std::uintmax_t hole = (std::uintmax_t{4} << 30) + 4096;
    std::filesystem::resize_file(path, hole);
    std::ofstream(path, std::ios::binary | std::ios::app) << "\nvt 1.5 2.5\n";
    ASSERT_EQ(std::filesystem::file_size(path), hole + 12);

    const Result<Plan> planned = plan(path, folder.prefix(), {});
    ASSERT_TRUE(planned.ok()) << planned.errors.front().cause.message();
    const std::vector<TileFile>& tiles = planned.value.files;
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].tile, (Tile{0, 0}));
    EXPECT_EQ(tiles[1].tile, (Tile{1, 2}));
    EXPECT_EQ(tiles[1].coordinates, 1u);
}

}  // namespace
}  // namespace quorvane::test
