// Golden files beside their sources: each folder under a fixtures root holds a source
// output.obj and, in expected/, the exact tile files a split must leave beside it (on Windows the
// same apart from line ends).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace quorvane::test {

// The fixtures under root, by name.
inline std::vector<std::string> fixtureNamesIn(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the fixture's source into folder, splits it with options and expects exactly the
// fixture's expected files beside it.
inline void expectTheGoldenFiles(const std::filesystem::path& fixture, const SplitOptions& options) {
    TempDir folder;
    writeFile(folder.file("output.obj"), readFile((fixture / "output.obj").string()));
    const Split split = splitFolder(folder, options);
    ASSERT_EQ(failuresText(split.result.errors), "");

    std::vector<std::string> expectedNames = listFolder((fixture / "expected").string());
    expectedNames.push_back("output.obj");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(listFolder(folder.path()), expectedNames);
    for (const std::string& name : listFolder((fixture / "expected").string())) {
        EXPECT_EQ(readFile(folder.file(name)), platformText(readFile((fixture / "expected" / name).string()))) << name;
    }
}

}  // namespace quorvane::test
