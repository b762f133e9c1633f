#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

#include "host/host_messages.h"
#include "model/checks.h"
#include "obj/obj_reader.h"
#include "split/split_plan.h"
#include "quorvane.h"
#include "first_difference.h"
#include "test_support.h"
#include "split/passes.h"

namespace quorvane::test {
namespace {

struct ScanCase {
    const char* line;
    std::optional<Tile> tile;  // nothing: outside tiles 0..511
};

TEST(Plan, PutsEachCoordinateInTheTileBelowIt) {
    const ScanCase cases[] = {
        {"vt 0.5 0.5\n", Tile{0, 0}},
        {"vt 1.0 0.0\n", Tile{1, 0}},  // a border belongs to the tile above it
        {"vt 0.999 2.3\n", Tile{0, 2}},
        {"vt 3.2 1.7 0.0\n", Tile{3, 1}},
        {"vt -0 -0.0\n", Tile{0, 0}},
        {"vt 511.99997 9.5\n", Tile{511, 9}},
        {"vt 0.5\n", Tile{0, 0}},
        {"vt 512 0\n", std::nullopt},
        {"vt 0 -0.001\n", std::nullopt},
        {"vt 3e9 0\n", std::nullopt},
        {"vt -3e9 0\n", std::nullopt},
        {"vt inf 0\n", std::nullopt},
        {"vt 0 -inf\n", std::nullopt},
        {"vt nan 0\n", std::nullopt},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir folder;
        writeFile(folder.file("output.obj"), std::string("v 0 0 0\n") + c.line);
        const Result<Plan> planned = plan(folder.file("output.obj"), folder.prefix(), {});
        ASSERT_TRUE(planned.ok());
        const std::vector<TileFile>& files = planned.value.files;
        if (c.tile) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].tile, *c.tile);
            EXPECT_EQ(planned.value.coordinatesOutside, 0u);
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_EQ(planned.value.coordinatesOutside, 1u);
        }
    }
}

// However many parts the scan reads on threads of their own, each coordinate is counted once:
// here a line longer than the search for a part's start lies across several parts' starts.
TEST(Plan, CountsEachCoordinateOnceInAnyNumberOfParts) {
    std::string source;
    std::uint64_t inside = 0;
    std::uint64_t outside = 0;
    for (; source.size() < 90'000; ++inside) source += "vt 0.5 0.5\n";
    source += "# " + std::string(150'000, 'x') + "\n";
    for (; source.size() < 400'000; ++outside) source += "vt -1.5 0.5\n";
    TempDir folder;
    writeFile(folder.file("output.obj"), source);
    for (const unsigned threads : {1u, 2u, 3u, 4u, 5u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        RunOptions run;
        run.threads = Threads::exactly(threads);
        const Result<Plan> planned = plan(folder.file("output.obj"), folder.prefix(), SplitOptions{}, run);
        ASSERT_TRUE(planned.ok());
        ASSERT_EQ(planned.value.files.size(), 1u);
        EXPECT_EQ(planned.value.files[0].coordinates, inside);
        EXPECT_EQ(planned.value.coordinatesOutside, outside);
    }
}

// A writer with one tile file copies the coordinate lines already printed as a split prints them
// with the text around them: lines of other tiles before them, indented ones, their line ends
// and the file's last line must come out as the simple model writes them, with one thread and
// with three, whose writers then have one file each.
TEST(Split, CopiesPrintedLinesAsTheModelWritesThemWhenAWriterHasOneFile) {
    const char* const sources[] = {
        "vt 1.250000 0.500000\nvt 0.250000 0.500000\nvt 0.750000 0.125000\nf 1/1 2/2 3/3\n",
        "vt 0.250000 0.500000\r\nvt 1.250000 0.500000\r\nvt 1.500000 0.750000\r\nvt 0.100000 0.200000\r\n",
        "vt 0.250000 0.500000\n  vt 0.500000 0.500000\n\tvt 1.500000 0.500000\rvt 0.750000 0.500000\rvt 2.5 0.5\n",
        "vt 0.250000 0.500000\nvt 1.250000 1.500000\nvt 0.250000  0.500000\nvt 0.250000 0.500000",
        "vt -0.000000 0.500000\nvt 0.250000 0.500000\nvt -0.250000 0.500000\nvt 1.000000 0.500000\n",
    };
    for (const char* source : sources) EXPECT_EQ(model::checkSplitAgainstModel(source), "") << source;
}

// Short plain lines printed to their longest (two integer digits or a minus in both numbers,
// with each line end), in one tile and in several, as the model writes them.
TEST(Split, PrintsShortPlainLinesOfTheLongestPrintedSizeAsTheModelDoes) {
    const char* const sources[] = {
        "vt 15.5 15.25\r\nvt 15 15.9\r\nvt 15.1 15.000001\r\nf 1/1 2/2 3/3\r\n",
        "vt -0 10.5\nvt -.0 10\nvt 10.25 -0.0\nvt -0. -0\n",
        "vt 12.5 13.75\rvt 12.125 13.0625\rvt 12 13",
        "vt 14.75 11.5\r\nvt 0.5 0.5\nvt 11.5 14.75\r\nvt 14.5 11.25\r",
    };
    for (const char* source : sources) EXPECT_EQ(model::checkSplitAgainstModel(source), "") << source;
}

// Names that would give two tiles one file, or a file outside the folder, would lose tile files:
// the split refuses them before it reads the source, and writes nothing.
TEST(Split, RefusesNamesThatWouldLoseTileFiles) {
    for (const char* pattern : {"same.obj", "../<UDIM>.obj", "<u>.obj"}) {
        SCOPED_TRACE(pattern);
        TempDir folder;
        writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\nvt 0.5 1.5\n");
        SplitOptions options;
        options.names = TileNames::fromTemplate(pattern);
        for (const bool write : {false, true}) {
            const Result<Plan> result = write ? split(folder.file("output.obj"), folder.prefix(), options)
                                              : plan(folder.file("output.obj"), folder.prefix(), options);
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0].cause, Errc::badTileNames);
            EXPECT_EQ(result.errors[0].step, Error::Step::CreateOutput);
        }
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"output.obj"});
    }
}

// A source whose own name is one of its tile names, in the folder of its tile files, would be
// replaced by that tile's file: refused before anything is written, the source untouched.
TEST(Split, RefusesASourceThatIsOneOfItsOwnTileFiles) {
    const struct {
        const char* source;
        TileNames names;
        bool besideIt;  // the tile files go beside the source
        bool refused;
    } cases[] = {
        {"tile_1001.obj", TileNames(TileNaming::Udim), true, true},
        {"tile_u3_v4.obj", TileNames(TileNaming::UvIndex), true, true},
        {"tile_1001.obj", TileNames(TileNaming::UvIndex), true, false},
        {"x.1002.obj", TileNames::fromTemplate("x.<UDIM>.obj"), true, true},
        {"x.1002.obj", TileNames::fromTemplate("<name>.<UDIM>.obj"), true, false},  // x.1002.1001.obj and so on
        {"tile_1001.obj", TileNames(TileNaming::Udim), false, false},
    };
    const std::string mesh = "vt 0.5 0.5\nvt 1.5 0.5\nvt 0.5 1.5\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + std::string(c.besideIt ? "" : ", tile files elsewhere"));
        TempDir folder;
        const std::string out = c.besideIt ? folder.prefix() : folder.file("out") + "/";
        if (!c.besideIt) std::filesystem::create_directory(folder.file("out"));
        writeFile(folder.file(c.source), mesh);
        SplitOptions options;
        options.names = c.names;
        for (const bool write : {false, true}) {
            const Result<Plan> result = write ? split(folder.file(c.source), out, options) : plan(folder.file(c.source), out, options);
            ASSERT_EQ(result.ok(), !c.refused) << failuresText(result.errors);
            if (!c.refused) continue;
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0].cause, Errc::tileNameIsSource);
            EXPECT_EQ(result.errors[0].path, out + c.source);
        }
        EXPECT_EQ(readFile(folder.file(c.source)), mesh);
        if (c.refused) {
            EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{c.source});
        }
    }
}

// The caller is told each plan before anything of it is written, and a failure it gives ends the
// split with nothing written: for a small mesh, and for a large one of one tile read once.
TEST(Split, AsksTheCallerBeforeWritingAndWritesNothingWhenRefused) {
    std::string large;
    while (large.size() < 4200 * 1024) large += "vt 0.5 0.5\n";
    const struct {
        const char* name;
        std::string source;
        std::vector<std::string> files;
    } cases[] = {
        {"small", "vt 0.5 0.5\nvt 1.5 0.5\n", {"tile_1001.obj", "tile_1002.obj"}},
        {"large, one tile", large, {"tile_1001.obj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool refuse : {true, false}) {
            TempDir folder;
            writeFile(folder.file("output.obj"), c.source);
            SplitOptions options;
            std::vector<std::string> told;  // the files of each plan told, and what was on disk then
            options.beforeWriting = [&](const Plan& plan) -> Result<void> {
                for (const TileFile& file : plan.files) told.push_back(file.path.substr(folder.prefix().size()));
                told.push_back(std::to_string(listFolder(folder.path()).size()) + " entries");
                if (!refuse) return {};
                return failure(Error{Error::Step::CreateOutput, plan.files.front().path, Errc::nameTaken});
            };
            const Result<Plan> result = split(folder.file("output.obj"), folder.prefix(), options);
            std::vector<std::string> expectedTold = c.files;
            expectedTold.push_back("1 entries");
            EXPECT_EQ(told, expectedTold);
            std::vector<std::string> expectedFiles = {"output.obj"};
            if (!refuse) expectedFiles.insert(expectedFiles.end(), c.files.begin(), c.files.end());
            EXPECT_EQ(listFolder(folder.path()), expectedFiles);
            ASSERT_EQ(result.errors.size(), refuse ? 1u : 0u);
            if (refuse) {
                EXPECT_EQ(result.errors[0].cause, Errc::nameTaken);
            }
        }
    }
}

TEST(Plan, IgnoresEveryOtherLineAndCountsRepeatsInOneTile) {
    TempDir folder;
    writeFile(folder.file("output.obj"),
              "v 1.5 1.5 1.5\nvn 1.5 0 0\nvtx 1.5 1.5\nf 1/1\ng vt\nusemtl m\n# vt 2.5 2.5\n"
              "vt 0.1 0.1\nvt 0.2 0.3\nvt 0.9 0.9\nvt\n");
    const Result<Plan> planned = plan(folder.file("output.obj"), folder.prefix(), {});
    const std::vector<TileFile>& files = planned.value.files;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].tile, (Tile{0, 0}));
    EXPECT_EQ(files[0].coordinates, 3u);
    EXPECT_EQ(files[0].path, folder.file("tile_1001.obj"));
}

TEST(NamingForMode, GivesUdimNamesForExactlyOne) {
    EXPECT_EQ(namingForMode(1.0), TileNaming::Udim);
    for (double mode : {0.0, 2.0, -1.0, 0.9999999999, 1.0000000001, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(namingForMode(mode), TileNaming::UvIndex) << mode;
    }
}

// Sets or (with nullptr) removes an environment variable of this process.
void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

TEST(ThreadsFromEnvironment, TakesAWholeNumberFrom1To256AndNothingElse) {
    const struct {
        const char* value;
        Threads threads;
    } cases[] = {
        {nullptr, Threads::automatic()}, {"1", Threads::exactly(1)},  {"8", Threads::exactly(8)},
        {"256", Threads::exactly(256)},  {"257", Threads::automatic()}, {"0", Threads::automatic()},
        {"-2", Threads::automatic()},    {"4x", Threads::automatic()},  {"", Threads::automatic()},
        {" 4", Threads::automatic()},    {"1e2", Threads::automatic()}, {"00004", Threads::automatic()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        setEnvironment("QUORVANE_THREADS", c.value);
        EXPECT_EQ(threadsFromEnvironment(), c.threads);
    }
    setEnvironment("QUORVANE_THREADS", nullptr);
}

const char* const threeTiles = "vt 1.5 0.5\nvt 0.5 1.5\nvt 0.25 0.75\nf 1/1 2/2 3/3\n";

TEST(Split, ReportsAndCreatesTilesByUThenV) {
    for (const auto& [naming, names] :
         {std::pair{TileNaming::UvIndex, std::vector<std::string>{"tile_u0_v0.obj", "tile_u0_v1.obj", "tile_u1_v0.obj"}},
          std::pair{TileNaming::Udim, std::vector<std::string>{"tile_1001.obj", "tile_1011.obj", "tile_1002.obj"}}}) {
        TempDir folder;
        writeFile(folder.file("output.obj"), threeTiles);
        const Split split = splitFolder(folder, named(naming));
        ASSERT_EQ(failuresText(split.result.errors), "");
        std::string expected = "Opening file:" + folder.file("output.obj") + "\n";
        for (const std::string& name : names) expected += "writing: " + folder.file(name) + "\n";
        EXPECT_EQ(split.messages, expected);
        std::vector<std::string> written;
        for (const std::string& name : names) written.push_back(folder.file(name));
        EXPECT_EQ(writtenFiles(split.result.value), written);
    }
}

TEST(Split, KeepsATileWhoseUdimNumberIsTakenUnderItsUvName) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 1.5\nvt 10.5 0.5\n");
    const Split split = splitFolder(folder);
    ASSERT_EQ(failuresText(split.result.errors), "");
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1011.obj", "tile_u10_v0.obj"}));
    EXPECT_EQ(readFile(folder.file("tile_1011.obj")), platformText("vt 0.500000 1.500000\nvt 0.000000 0.000000\n"));
    EXPECT_EQ(readFile(folder.file("tile_u10_v0.obj")), platformText("vt 0.000000 0.000000\nvt 10.500000 0.500000\n"));
}

TEST(Split, TellsHowManyCoordinatesAreInNoTileFile) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt -1 0\nvt 600 2\nvt nan nan\n");
    const Split split = splitFolder(folder);
    EXPECT_EQ(split.messages, "Opening file:" + folder.file("output.obj") +
                                  "\ntexture coordinates outside tiles 0 to 511, in no tile file: 3\n"
                                  "writing: " + folder.file("tile_1001.obj") + "\n");
    EXPECT_EQ(split.result.value.coordinatesOutside, 3u);
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")),
              platformText("vt 0.500000 0.500000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\n"));
}

TEST(Split, WritesNothingForASourceWithoutCoordinates) {
    for (const char* source : {"", "v 0 0 0\nf 1 1 1\n", "vt\nvt x\n"}) {
        TempDir folder;
        writeFile(folder.file("output.obj"), source);
        const Split split = splitFolder(folder);
        EXPECT_EQ(failuresText(split.result.errors), "");
        EXPECT_EQ(split.messages, "Opening file:" + folder.file("output.obj") + "\n");
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"output.obj"});
    }
}

TEST(Split, ReplacesAnExistingTileFileAndLeavesOtherFilesAlone) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\n");
    writeFile(folder.file("tile_1001.obj"), "an older and much longer tile file\n");
    writeFile(folder.file("tile_1002.obj"), "from another mesh\n");
    ASSERT_EQ(failuresText(splitFolder(folder).result.errors), "");
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")), platformText("vt 0.500000 0.500000\n"));
    EXPECT_EQ(readFile(folder.file("tile_1002.obj")), "from another mesh\n");
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj", "tile_1002.obj"}));
}

// Windows text files: every line feed gets a carriage return before it, once.
TEST(Split, WritesCrlfLineEndsWhenAsked) {
    const std::string blockSized(1 << 20, 'x');  // puts a CR at the end of the first read block
    const struct {
        const char* name;
        std::string source;
        std::string tile;
    } cases[] = {
        {"lf and crlf", "v 1\nvt 0.5 0.5\r\nf 1\r\n", "v 1\r\nvt 0.500000 0.500000\r\nf 1\r\n"},
        {"lone cr stays", "# a\rb\r\r\nvt 0.5 0.5\n", "# a\rb\r\r\nvt 0.500000 0.500000\r\n"},
        {"last line without lf", "vt 0.5 0.5\nlast", "vt 0.500000 0.500000\r\nlast"},
        {"last coordinate without lf", "f 1\nvt 0.5 0.5", "f 1\r\nvt 0.500000 0.500000\r\n"},
        {"other tiles and kept vt lines", "vt 1.5 0.5\nvt\nvt 0.5 0.5\n", "vt 0.000000 0.000000\r\nvt\r\nvt 0.500000 0.500000\r\n"},
        {"cr and lf in different blocks", "#" + blockSized.substr(2) + "\r\n\nvt 0.5 0.5\n",
         "#" + blockSized.substr(2) + "\r\n\r\nvt 0.500000 0.500000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        writeFile(folder.file("output.obj"), c.source);
        SplitOptions options;
        options.form.crlf = true;
        ASSERT_EQ(failuresText(splitFolder(folder, options).result.errors), "");
        EXPECT_EQ(readFile(folder.file("tile_1001.obj")), c.tile);
    }
}

TEST(Split, WritesMoreTilesThanItKeepsOpenAtOnce) {
    std::vector<Tile> tiles;
    for (std::int32_t u = 0; u < 15; ++u) {
        for (std::int32_t v = 0; v < 10; ++v) tiles.push_back({u, 3 * v});
    }
    ASSERT_GT(tiles.size(), 2 * defaultFilesAtOnce);
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    const Split split = splitFolder(folder, named(TileNaming::UvIndex));
    ASSERT_EQ(failuresText(split.result.errors), "");
    std::string expectedMessages = "Opening file:" + folder.file("output.obj") + "\n";
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const std::string path = folder.file(tileFileName(tiles[i], TileNaming::UvIndex));
        expectedMessages += "writing: " + path + "\n";
        ASSERT_EQ(readFile(path), expectedTileFile(tiles, i)) << path;
    }
    EXPECT_EQ(split.messages, expectedMessages);
    EXPECT_EQ(listFolder(folder.path()).size(), tiles.size() + 1);
}

// Any number of writer threads gives the same files and the same messages as one: full copies
// by either rule and per-tile meshes, over 70 tiles (two passes), with CR LF line ends and with
// faces across tile lines.
TEST(Split, GivesTheSameFilesAndMessagesWithAnyNumberOfWriterThreads) {
    std::string source = "mtllib m.mtl\r\no strip\r\n";
    for (int i = 0; i < 70; ++i) {
        const std::string u = std::to_string(i % 14);
        const std::string v = std::to_string(i / 14);
        source += "v " + std::to_string(i) + " 0 0\r\nvt " + u + ".25 " + v + ".5\r\nvt " + u + ".75 " + v +
                  ".5\r\nvt " + u + ".5 " + v + ".95\r\nvt " + u + ".99 " + v + ".5\r\n";
        source += "f " + std::to_string(i + 1) + "/-4 " + std::to_string(i + 1) + "/-3 " + std::to_string(i + 1) +
                  "/-1\r\n";  // its last corner reaches near the next tile
    }
    const struct {
        const char* name;
        Mode mode;
    } kinds[] = {
        {"full copies by coordinates", Mode::Coordinates},
        {"full copies by faces", Mode::Faces},
        {"per-tile meshes", Mode::Meshes},
    };
    TempDir folder;
    writeFile(folder.file("output.obj"), source);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::map<std::string, std::string> oneThread;
        std::string oneThreadMessages;
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE("writer threads " + std::to_string(threads));
            for (const std::string& name : listFolder(folder.path())) {
                if (name != "output.obj") std::filesystem::remove(folder.file(name));
            }
            SplitOptions options = named(TileNaming::UvIndex);
            options.mode = kind.mode;
            const Split split = splitFolder(folder, options, runOn(Threads::exactly(threads)));
            ASSERT_EQ(failuresText(split.result.errors), "");
            std::map<std::string, std::string> files;
            for (const std::string& name : listFolder(folder.path())) files[name] = readFile(folder.file(name));
            ASSERT_EQ(files.size(), 71u);
            if (threads == 1) {
                oneThread = files;
                oneThreadMessages = split.messages;
                continue;
            }
            EXPECT_EQ(split.messages, oneThreadMessages);
            for (const auto& [name, text] : oneThread) EXPECT_EQ(files[name], text) << name;
        }
    }
}

// A large mesh whose sampled coordinates lie in one tile is read once, that tile's file written as
// the source is scanned. Whatever the samples show, and whatever stands in the way of the file,
// the files and messages are those of three threads, which never guess.
TEST(Split, ReadsALargeMeshOfOneTileOnceAndOtherwiseAsAlways) {
    const auto mesh = [&](const std::string& start, const std::string& middle, const std::string& filler = "vt 0.5 0.5\n") {
        std::string text = start;
        while (text.size() < 70 * 1024) text += filler;
        text += middle;  // between the first two samples, which lie 1/32 of the mesh apart
        while (text.size() < 4200 * 1024) text += filler;
        return text + "f 1/1 2/2 3/3\n";
    };
    const struct {
        const char* name;
        std::string source;
        const char* blocked;   // a folder where this tile file would go
        bool readOnce;         // written, with no pass after the scan
        const char* failure;   // the start of the failures' text, the folder as "F"
        std::vector<std::string> files;
    } cases[] = {
        {"one tile", mesh("o a\n", ""), nullptr, true, "", {"output.obj", "tile_1001.obj"}},
        {"one tile and coordinates outside", mesh("vt -1 0.5\n", "vt 600 0\n"), nullptr, true, "", {"output.obj", "tile_1001.obj"}},
        {"one tile printed as a split prints", mesh("vt -1 0.5\n", "  vt 0.250000 0.750000\r\n", "vt 0.500000 0.500000\n"),
         nullptr, true, "", {"output.obj", "tile_1001.obj"}},
        {"a tile the samples miss", mesh("o a\n", "vt 1.5 0.5\n"), nullptr, false, "",
         {"output.obj", "tile_1001.obj", "tile_1002.obj"}},
        {"the tile's name taken by a folder", mesh("o a\n", ""), "tile_1001.obj", false,
         "\nCannot open the file: F/tile_1001.obj", {"output.obj", "tile_1001.obj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> threeThreads;
        std::string threeThreadsMessages;
        std::vector<std::uint64_t> threeThreadsCounts;  // the coordinates of each file's tile
        for (const unsigned threads : {3u, 0u}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            TempDir folder;
            const auto inFolder = [&](std::string text) {
                for (std::size_t at; (at = text.find(folder.path())) != std::string::npos;) text.replace(at, folder.path().size(), "F");
                return text;
            };
            writeFile(folder.file("output.obj"), c.source);
            if (c.blocked != nullptr) std::filesystem::create_directory(folder.file(c.blocked));
            SplitOptions options;
            RunOptions run;
            run.threads = threads == 0 ? Threads::atMost(4) : Threads::exactly(threads);
            bool writingPass = false;
            options.observer = [&](const Event& event) { writingPass = writingPass || event.kind == Event::Kind::Writing; };
            const Split split = splitFolder(folder, options, run);
            EXPECT_EQ(inFolder(failuresText(split.result.errors)).rfind(c.failure, 0), 0u) << failuresText(split.result.errors);
            EXPECT_EQ(std::string(c.failure).empty(), split.result.ok());
            EXPECT_EQ(listFolder(folder.path()), c.files);
            std::map<std::string, std::string> files;
            for (const std::string& name : c.files) {
                if (std::filesystem::is_regular_file(folder.file(name))) files[name] = readFile(folder.file(name));
            }
            std::vector<std::uint64_t> counts;
            for (const TileFile& file : split.result.value.files) counts.push_back(file.coordinates);
            if (threads == 3) {
                EXPECT_EQ(writingPass, split.result.ok());
                threeThreads = files;
                threeThreadsMessages = inFolder(split.messages);
                threeThreadsCounts = counts;
                continue;
            }
            EXPECT_EQ(writingPass, split.result.ok() && !c.readOnce);
            EXPECT_EQ(inFolder(split.messages), threeThreadsMessages);
            EXPECT_EQ(counts, threeThreadsCounts);
            for (const auto& [name, text] : threeThreads) EXPECT_EQ(firstDifference(text, files[name]), "") << name;
        }
    }
}

// Threads the caller sets exactly are used as they are; those the library chooses are the
// machine's cores, at most 8 or the given bound, and one only for every 4 MiB of work.
TEST(ThreadBudgetOf, TakesAnExactNumberAsItIsAndBoundsItsOwnChoice) {
    constexpr std::uint64_t fourMebibytes = 4 * 1024 * 1024;
    // The library's own choice, judged by what it must be on any machine rather than by its
    // formula: one thread at least and 8 at most, no more than the machine's cores, all 8 on a
    // machine of 8 cores or more, and more than one wherever there are cores to share.
    {
        const ThreadBudget budget = threadBudgetOf(Threads::automatic());
        const unsigned machine = std::thread::hardware_concurrency();  // 0 where it cannot be told
        EXPECT_GE(budget.most, 1u);
        EXPECT_LE(budget.most, 8u);
        if (machine > 0) {
            EXPECT_LE(budget.most, machine);
        }
        if (machine >= 8) {
            EXPECT_EQ(budget.most, 8u);
        }
        if (machine >= 2) {
            EXPECT_GE(budget.most, 2u);
        }
        EXPECT_EQ(budget.minBytesEach, fourMebibytes);
    }
    const struct {
        Threads threads;
        unsigned most;
        std::uint64_t minBytesEach;
    } cases[] = {
        {Threads::exactly(3), 3, 0},  {Threads::atMost(2), 2, fourMebibytes}, {Threads::atMost(12), 12, fourMebibytes},
        {Threads::exactly(1), 1, 0},  {Threads::atMost(1), 1, fourMebibytes},
    };
    for (const auto& c : cases) {
        const ThreadBudget budget = threadBudgetOf(c.threads);
        EXPECT_EQ(budget.most, c.most) << c.threads.count() << (c.threads.isExact() ? " exactly" : " at most");
        EXPECT_EQ(budget.minBytesEach, c.minBytesEach) << c.threads.count() << (c.threads.isExact() ? " exactly" : " at most");
    }
    // No count is the library's own choice, however it is asked.
    EXPECT_EQ(Threads::exactly(0), Threads::automatic());
    EXPECT_EQ(Threads::atMost(0), Threads::automatic());
}

// A texture-coordinate line longer than the part of it that is held: its numbers come from that
// part, and the rest of the line is neither copied nor taken for lines of its own; other long
// lines are copied byte for byte.
TEST(Split, ReadsALongCoordinateLineFromItsHeldPart) {
    const std::string tail(3 * defaultMaxHeld, 'x');
    const std::string spaces(defaultMaxHeld, ' ');
    const std::string longText = "vt " + std::string(2 * defaultMaxHeld, 'c') + " 0.5 0.5\n";
    const struct {
        const char* name;
        std::string source;
        std::string tile1001;
    } cases[] = {
        {"numbers then a long tail", "vt 0.25 0.75 " + tail + "\r\nf 1/1\n", "vt 0.250000 0.750000\r\nf 1/1\n"},
        {"a tail holding a vt of its own", "vt 0.5 0.5 " + tail + " vt 3.5 3.5\nvt 0.125 0.5\n",
         "vt 0.500000 0.500000\nvt 0.125000 0.500000\n"},
        {"the second number beyond the held part", "vt 0.5" + spaces + "0.5\n", "vt 0.500000 0.000000\n"},
        {"a long vt line without a number", "vt 0.5 0.5\n" + longText, "vt 0.500000 0.500000\n" + longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        writeFile(folder.file("output.obj"), c.source);
        SplitOptions options;
        options.form.crlf = false;
        const Split split = splitFolder(folder, options);
        ASSERT_EQ(failuresText(split.result.errors), "");
        EXPECT_EQ(readFile(folder.file("tile_1001.obj")), c.tile1001);
        EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj"}));
    }
}

// Tiles found in one call are not written by the next: each call splits only its own mesh.
TEST(ProcessUvTiles, WritesOnlyTheTilesOfItsOwnMesh) {
    TempDir first;
    TempDir second;
    writeFile(first.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
    writeFile(second.file("output.obj"), "vt 0.5 1.5\n");
    const ChildRun run = runInChild([&] {
        const bool constants = processUvTiles(first.prefix().c_str(), 1.0) == 1.0f &&
                               processUvTiles(second.prefix().c_str(), 1.0) == 1.0f;
        return constants ? 0 : 3;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Opening file:" + first.file("output.obj") + "\nwriting: " + first.file("tile_1001.obj") +
                              "\nwriting: " + first.file("tile_1002.obj") + "\nOpening file:" + second.file("output.obj") +
                              "\nwriting: " + second.file("tile_1011.obj") + "\n");
    EXPECT_EQ(listFolder(second.path()), (std::vector<std::string>{"output.obj", "tile_1011.obj"}));
    EXPECT_EQ(listFolder(first.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj", "tile_1002.obj"}));
}

// Rounds come from QUORVANE_THREAD_ROUNDS: the ThreadSanitizer build runs a thousand.
int threadRounds() {
    const char* rounds = std::getenv("QUORVANE_THREAD_ROUNDS");
    return rounds != nullptr ? std::atoi(rounds) : 40;
}

// Two threads call the export at once on two folders, through its standard-output path, each
// call writing its tile files with several threads: every tile file comes out right and every
// message line comes out whole.
TEST(ProcessUvTiles, TwoThreadsOnTwoFoldersBothComeOutRight) {
    const int rounds = threadRounds();
    const std::vector<Tile> left{{0, 0}, {1, 0}, {2, 3}};
    const std::vector<Tile> right{{0, 1}, {5, 5}};
    TempDir leftFolder;
    TempDir rightFolder;
    const auto splitRounds = [rounds](const TempDir& folder, const std::vector<Tile>& tiles) {
        bool allRight = true;
        for (int round = 0; round < rounds; ++round) {
            writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
            processUvTiles(folder.prefix().c_str(), 0.0);
            allRight = allRight && listFolder(folder.path()).size() == tiles.size() + 1;
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const std::string path = folder.file(tileFileName(tiles[i], TileNaming::UvIndex));
                allRight = allRight && readFile(path) == expectedTileFile(tiles, i);
                std::filesystem::remove(path);
            }
        }
        return allRight;
    };
    const ChildRun run = runInChild([&] {
        setEnvironment("QUORVANE_THREADS", "3");  // each call writes with several threads too
        bool leftRight = false;
        bool rightRight = false;
        std::thread leftThread([&] { leftRight = splitRounds(leftFolder, left); });
        std::thread rightThread([&] { rightRight = splitRounds(rightFolder, right); });
        leftThread.join();
        rightThread.join();
        return (leftRight ? 0 : 1) + (rightRight ? 0 : 2);
    });
    ASSERT_EQ(run.exitCode, 0) << "1: the left folder came out wrong, 2: the right one, 3: both; otherwise "
                                  "the child stopped: " << run.errors;

    std::map<std::string, int> lines;
    for (std::size_t start = 0; start < run.output.size();) {
        const std::size_t end = run.output.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the output ends inside a line";
        ++lines[run.output.substr(start, end - start)];
        start = end + 1;
    }
    std::map<std::string, int> expected;
    for (const auto& [folder, tiles] : {std::pair{&leftFolder, &left}, std::pair{&rightFolder, &right}}) {
        expected["Opening file:" + folder->file("output.obj")] = rounds;
        for (const Tile& tile : *tiles) expected["writing: " + folder->file(tileFileName(tile, TileNaming::UvIndex))] = rounds;
    }
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace quorvane::test
