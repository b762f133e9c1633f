// Every seed and every input the fuzzers ever found a fault with, run through the same checks
// as the fuzzers: line splitting in blocks, the split against the simple model, the face scan and
// per-tile meshes in blocks, the cut, the one-file formats, name cleaning.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/checks.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> fuzzInputs() {
    std::vector<std::string> paths;
    for (const char* folder : {"corpus", "regressions"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(QUORVANE_FUZZ_INPUTS) / folder)) {
            if (entry.is_regular_file() && entry.path().filename() != "README.md") paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FuzzInputs, PassEveryCheckOfTheFuzzers) {
    const std::vector<std::string> inputs = fuzzInputs();
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        const std::string input = readFile(path);
        EXPECT_EQ(model::checkLineSplitting(input), "");
        EXPECT_EQ(model::checkSplitAgainstModel(input), "");
        EXPECT_EQ(model::checkFaceScanInBlocks(input), "");
        EXPECT_EQ(model::checkTileMeshesInBlocks(input), "");
        EXPECT_EQ(model::checkCut(input), "");
        EXPECT_EQ(model::checkAssets(input), "");
        EXPECT_EQ(model::checkLayerName(input), "");
    }
}

}  // namespace
}  // namespace quorvane::test
