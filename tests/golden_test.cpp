// Each folder under fixtures/ holds a source output.obj and, in expected/, the exact tile files
// a split in the UDIM scheme must leave beside it; on Windows the same apart from line ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "golden_files.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

class GoldenSplit : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenSplit, WritesTheExpectedTileFilesByteForByte) {
    expectTheGoldenFiles(fs::path(QUORVANE_FIXTURES) / GetParam(), named(TileNaming::Udim));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenSplit, ::testing::ValuesIn(fixtureNamesIn(QUORVANE_FIXTURES)),
                         [](const auto& fixture) { return fixture.param; });

}  // namespace
}  // namespace quorvane::test
