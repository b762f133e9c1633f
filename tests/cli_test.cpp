#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

ChildRun tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVANE_TOOL_PATH);
    return runProgram(arguments);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Tool, AnswersEachCommandWithItsStatusAndOutput) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 10.5 0.5\nvt 1.5 2.5\nvt -1 0\n");
    fs::create_directory(folder.file("empty"));
    writeFile(folder.file("tiny.obj"), "vt 0.5 0.5\n");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;  // a part of standard output
        std::string errors;  // a part of standard error
    } cases[] = {
        {{}, 2, "", "no command given"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"--help"}, 0, "usage: quorvane <command>", ""},
        {{"split", "--help"}, 0, "usage: quorvane split PATH", ""},
        {{"tiles", "-h"}, 0, "usage: quorvane tiles PATH", ""},
        {{"split"}, 2, "", "split needs a PATH"},
        {{"split", folder.path(), "--names"}, 2, "", "--names needs udim or uv"},
        {{"split", folder.path(), "--names", "abc"}, 2, "", "--names takes udim or uv, not 'abc'"},
        {{"split", folder.path(), "--fast"}, 2, "", "unknown option '--fast'"},
        {{"split", folder.path(), folder.path()}, 2, "", "split takes one PATH"},
        {{"tiles"}, 2, "", "tiles takes exactly one argument"},
        {{"version", "x"}, 2, "", "version takes no arguments"},
        {{"version"}, 0, "quorvane 1.0\n", ""},
        {{"clean-name", "Head:Detail?2"}, 0, "Head_Detail_2\n", ""},
        {{"tiles", folder.path()}, 0,
         "tile           u     v  coordinates\n"
         "1001           0     0            1\n"
         "1022           1     2            1\n"
         "u10_v0        10     0            1\n"
         "outside tiles 0 to 511: 1\n",
         ""},
        {{"tiles", folder.file("empty")}, 1, "", "cannot open the source " + folder.file("empty") + "/output.obj"},
        {{"split", folder.file("empty")}, 1, "", "cannot open the source " + folder.file("empty") + "/output.obj"},
        {{"tiles", folder.file("tiny.obj")}, 0, "1001           0     0            1\n", ""},
        {{"split", folder.file("missing.obj")}, 1, "\nCannot open the file: " + folder.file("missing.obj"),
         "cannot open the source " + folder.file("missing.obj") + ": "},
        {{"split", folder.file("tiny.obj"), "--names", "uv"}, 0, "writing: " + folder.file("tile_u0_v0.obj") + "\n", ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        const ChildRun run = tool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(contains(run.output, c.output)) << run.output;
        EXPECT_TRUE(contains(run.errors, c.errors)) << run.errors;
    }
    EXPECT_EQ(readFile(folder.file("tile_u0_v0.obj")), platformText("vt 0.500000 0.500000\n"));
}

TEST(Tool, SplitsAFolderAndPrintsTheLibrarysMessages) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
    const ChildRun run = tool({"split", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                              "\nwriting: " + folder.file("tile_1002.obj") + "\n");
    EXPECT_EQ(run.errors, "");  // no progress line when standard error is no terminal
    EXPECT_EQ(readFile(folder.file("tile_1002.obj")), platformText("vt 0.000000 0.000000\nvt 1.500000 0.500000\n"));
}

TEST(Tool, FailsWithStatusOneWhenATileFileCannotBeWritten) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\n");
    fs::create_directory(folder.file("tile_1001.obj"));
    const ChildRun run = tool({"split", folder.prefix()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.errors, "quorvane: cannot create the tile file " + folder.file("tile_1001.obj") + ": "))
        << run.errors;
}

TEST(Tool, NeverReplacesTheSourceItSplits) {
    TempDir folder;
    const std::string source = "vt 0.25 0.5\nvt 1.5 0.5\n";
    writeFile(folder.file("tile_1001.obj"), source);
    const ChildRun run = tool({"split", folder.file("tile_1001.obj")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")), source);
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"tile_1001.obj"});
}

}  // namespace
}  // namespace quorvane::test
