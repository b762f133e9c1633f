// Each folder under fixtures/ holds a source output.obj and, in expected/, the exact tile files
// a split in the UDIM scheme must leave beside it; on Windows the same apart from line ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

class GoldenSplit : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenSplit, WritesTheExpectedTileFilesByteForByte) {
    const fs::path fixture = fs::path(QUORVANE_FIXTURES) / GetParam();
    TempDir folder;
    writeFile(folder.file("output.obj"), readFile((fixture / "output.obj").string()));

    const Split split = splitFolder(folder);
    ASSERT_EQ(failuresText(split.result.failures), "");

    std::vector<std::string> expectedNames = listFolder((fixture / "expected").string());
    expectedNames.push_back("output.obj");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(listFolder(folder.path()), expectedNames);
    for (const std::string& name : listFolder((fixture / "expected").string())) {
        EXPECT_EQ(readFile(folder.file(name)), platformText(readFile((fixture / "expected" / name).string()))) << name;
    }
}

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(QUORVANE_FIXTURES)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenSplit, ::testing::ValuesIn(fixtureNames()),
                         [](const auto& fixture) { return fixture.param; });

}  // namespace
}  // namespace quorvane::test
