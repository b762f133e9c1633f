// A small mesh, as a host splits one object after another: read once and held, its one tile's
// file made in memory as it is scanned, and created and renamed only afterwards. Everything a
// call leaves and says must be what the general way (a scan, then a pass that reads the source
// again) leaves and says, call after call in one process, and whatever goes wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <unistd.h>
#endif

#include "model/simple_split.h"
#include "quorvane.h"
#include "split/split_plan.h"
#include "split/tile_scan.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// A mesh of n coordinates of the form "vt U V", with three vertices and a face around them.
std::string meshOf(const std::vector<std::string>& coordinates) {
    std::string mesh = "# small\nv 0 0 0\nv 1 0 0\nv 1 1 0\n";
    for (const std::string& coordinate : coordinates) mesh += "vt " + coordinate + "\n";
    return mesh + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n";
}

// The guess at a small mesh's one tile is the tile of its first coordinate in a tile, read as any
// other reading of coordinates reads it: only a "vt" line's own numbers count, wherever the line
// starts and however it ends.
TEST(SmallCalls, GuessesTheTileOfTheFirstCoordinateInATile) {
    const std::string lateLine = std::string(4090, '#') + "\nvt 2.5 0.5\n";  // across the reader's pieces
    const struct {
        const char* name;
        std::string text;
        std::optional<Tile> tile;
    } cases[] = {
        {"after vertices", "v 0 0 0\nv 1 0 0\nvt 1.5 2.5\nvt 0.5 0.5\n", Tile{1, 2}},
        {"one outside first", "vt -1.5 0.5\nvt 600 0\nvt 0.5 3.5\n", Tile{0, 3}},
        {"indented, CR LF", "v 0 0 0\r\n \tvt 4.25 1.75\r\n", Tile{4, 1}},
        {"words that are no coordinate line", "# vt 3.5 3.5\nvtx 2.5 2.5\nusemtl vt\nvt\nvt 1.5 1.5\n", Tile{1, 1}},
        {"a long line before", lateLine, Tile{2, 0}},
        {"in a comment only", "# vt 0.5 0.5\nf 1 2 3\n", std::nullopt},
        {"outside only", "vt -0.5 0.5\n", std::nullopt},
        {"no line end", "vt 7.5 0.5", Tile{7, 0}},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstTileOfText(c.text), c.tile) << c.name;
    }
}

// The files a split of mesh writes, by the model, as this platform writes them.
std::map<std::string, std::string> expectedFiles(const std::string& mesh) {
    std::map<std::string, std::string> files;
    for (const auto& [name, text] : model::splitSource(mesh)) files[name] = platformText(text);
    return files;
}

std::map<std::string, std::string> tileFilesIn(const TempDir& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listFolder(folder.path())) {
        if (name != "output.obj" && fs::is_regular_file(folder.file(name))) files[name] = readFile(folder.file(name));
    }
    return files;
}

// The folder's path as "F", so that two folders' messages compare.
std::string inFolder(std::string text, const TempDir& folder) {
    for (std::size_t at; (at = text.find(folder.path())) != std::string::npos;) text.replace(at, folder.path().size(), "F");
    return text;
}

// Meshes a small call meets: one tile (the common case), its coordinates printed as a split
// prints them, a first coordinate whose tile is not the only one, only coordinates outside the
// tiles, none at all, indented and CR LF lines, and a mesh whose file outgrows the buffer it is
// made in (short lines printed three times as long).
std::vector<std::pair<std::string, std::string>> smallMeshes() {
    std::string outgrowing;
    while (outgrowing.size() < 60 * 1024) outgrowing += "vt 1 1\n";
    return {
        {"one tile", meshOf({"0.17 0.392", "0.3329 0.3306", "0.9999 0.5"})},
        {"one tile, printed", meshOf({"0.170000 0.392000", "0.332900 0.330600"})},
        {"one tile with coordinates outside", meshOf({"-1 0.5", "1.25 1.5", "600 0"})},
        {"the first coordinate's tile and another", meshOf({"0.5 0.5", "1.5 0.5", "0.25 0.25"})},
        {"outside the tiles only", meshOf({"-1 -1", "512 0"})},
        {"no coordinates", "v 0 0 0\nf 1 1 1\n"},
        {"indented and CR LF", "v 0 0 0\r\n  \tvt 2.5 3.25\r\nvt\t2.75 3.5\r\nf 1/1 1/2 1/1\r\n"},
        {"lone CR and no last line end", "v 0 0 0\rvt 0.5 0.5\rvt 0.25 0.75"},
        {"a copy that outgrows its buffer", outgrowing},
    };
}

// Calls in one process, as a host makes them: each writes its mesh's files whole, in place of
// the last call's, and leaves nothing else; the source is read once and its files are those of
// the model.
TEST(SmallCalls, OneAfterAnotherEachWritesItsFilesWholeAndNothingElse) {
    TempDir folder;
    for (int round = 0; round < 3; ++round) {
        for (const auto& [name, mesh] : smallMeshes()) {
            SCOPED_TRACE(name + " (round " + std::to_string(round) + ")");
            ASSERT_LE(mesh.size(), smallSourceBytes);
            for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
            writeFile(folder.file("output.obj"), mesh);
            if (round > 0) writeFile(folder.file("tile_1001.obj"), "an older tile file\n");
            std::size_t reads = 0;
            SplitOptions options;
            options.observer = [&](const Event& event) { reads += event.kind == Event::Kind::Scanning; };
            const Split split = splitFolder(folder, options);
            ASSERT_EQ(failuresText(split.result.errors), "");
            std::map<std::string, std::string> expected = expectedFiles(mesh);
            if (round > 0 && !expected.contains("tile_1001.obj")) expected["tile_1001.obj"] = "an older tile file\n";
            EXPECT_EQ(tileFilesIn(folder), expected);
            EXPECT_EQ(listFolder(folder.path()).size(), expected.size() + 1) << "something else was left";
            EXPECT_EQ(reads, mesh.empty() ? 0u : 1u);
            if (name == "a copy that outgrows its buffer") {
                EXPECT_GT(readFile(folder.file("tile_1012.obj")).size(), 64u * 1024);
            }
        }
    }
}

// The host's own calls, in one process: the same files and messages every time.
TEST(SmallCalls, TheExportCalledAgainAndAgainSaysAndWritesTheSame) {
    TempDir folder;
    const std::string mesh = meshOf({"0.17 0.392", "0.3329 0.3306", "-1 0"});
    writeFile(folder.file("output.obj"), mesh);
    const ChildRun run = runInChild([&] {
        for (int call = 0; call < 5; ++call) {
            if (processUvTiles(folder.prefix().c_str(), 1.0) != 1.0f) return 3;
        }
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    std::string once = "Opening file:" + folder.file("output.obj") +
                       "\ntexture coordinates outside tiles 0 to 511, in no tile file: 1\nwriting: " +
                       folder.file("tile_1001.obj") + "\n";
    std::string fiveTimes;
    for (int call = 0; call < 5; ++call) fiveTimes += once;
    EXPECT_EQ(run.output, fiveTimes);
    EXPECT_EQ(tileFilesIn(folder), expectedFiles(mesh));
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj"}));
}

struct Condition {
    const char* name;
    // Made before the split: what stands at the tile file's path, say.
    std::function<void(const TempDir&)> before;
    // Told every event, with the folder.
    std::function<void(const TempDir&, const Event&)> onEvent;
    bool stopAtTileFile = false;
    // What the split's messages end with, or for a child's, hold, for the one-tile mesh.
    const char* ending = "tile_1001.obj\n";
};

std::vector<Condition> conditions() {
    const auto tile = [](const TempDir& folder) { return folder.file("tile_1001.obj"); };
    std::vector<Condition> all{
        {"nothing in the way", {}, {}},
        {"an older tile file", [=](const TempDir& f) { writeFile(tile(f), "older\n"); }, {}},
        {"a folder at the tile file's path", [=](const TempDir& f) { fs::create_directory(tile(f)); }, {}, false,
         "\nCannot open the file: F/tile_1001.obj"},
        {"a stop asked as the tile file is begun", {}, {}, true},
        {"the source grown as it is scanned", {},
         [](const TempDir& f, const Event& event) {
             if (event.kind == Event::Kind::Scanning) writeFile(f.file("output.obj"), readFile(f.file("output.obj")) + "vt 0.5 0.5\n");
         },
         false, "\nCannot read the file: F/output.obj"},
        {"a folder put at the path while the file is written", [=](const TempDir& f) { writeFile(tile(f), "older\n"); },
         [=](const TempDir& f, const Event& event) {
             if (event.kind != Event::Kind::Writing || fs::is_directory(tile(f))) return;
             fs::remove(tile(f));
             fs::create_directory(tile(f));
         },
         false, "\nCannot open the file: F/tile_1001.obj"},
    };
#if !defined(_WIN32)
    all.push_back({"a link at the tile file's path", [=](const TempDir& f) { fs::create_symlink("output.obj", tile(f)); }, {},
                   false, "\nCannot open the file: F/tile_1001.obj"});
    all.push_back({"the source linked at the path while the file is written", [=](const TempDir& f) { writeFile(tile(f), "older\n"); },
                   [=](const TempDir& f, const Event& event) {
                       if (event.kind != Event::Kind::Writing || readFile(tile(f)) != "older\n") return;
                       fs::remove(tile(f));
                       fs::create_hard_link(f.file("output.obj"), tile(f));
                   },
                   false, "\nCannot open the file: F/tile_1001.obj"});
    all.push_back({"the older file made read-only while the file is written, run as another user",
                   [=](const TempDir& f) {
                       writeFile(tile(f), "older\n");
                       fs::permissions(tile(f), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
                       fs::permissions(f.path(), fs::perms::all);
                       if (::geteuid() == 0) (void)::chown(tile(f).c_str(), 65534, 65534);
                   },
                   [=](const TempDir& f, const Event& event) {
                       if (event.kind == Event::Kind::Writing) fs::permissions(tile(f), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                   },
                   false, "\nCannot open the file: F/tile_1001.obj|"});
#endif
    return all;
}

// What a call leaves and says, however it goes.
struct Outcome {
    std::string messages;
    std::string failures;
    std::vector<std::pair<std::string, Seen>> folder;
    std::vector<std::uint64_t> counts;
    std::vector<bool> written;
};

Outcome splitUnder(const Condition& condition, const std::string& mesh, unsigned threads) {
    TempDir folder;
    writeFile(folder.file("output.obj"), mesh);
    if (condition.before) condition.before(folder);
    bool stop = false;
    SplitOptions options;
    RunOptions how = runOn(Threads::exactly(threads));
    how.stopRequested = [&] { return stop; };
    options.observer = [&](const Event& event) {
        if (condition.stopAtTileFile && event.kind == Event::Kind::TileFileStarted) stop = true;
        if (condition.onEvent) condition.onEvent(folder, event);
    };
    Outcome outcome;
#if !defined(_WIN32)
    if (std::string(condition.name).find("another user") != std::string::npos) {
        // Run as root, the child takes another user, for whom the file's permissions count; what
        // it leaves is read here afterwards, and its messages come back on its standard output.
        const ChildRun run = runInChild([&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 4;
            const Split split = splitFolder(folder, options, how);
            std::fputs(inFolder(split.messages + "|" + failuresText(split.result.errors), folder).c_str(), stdout);
            return 0;
        });
        outcome.messages = run.exitCode == 0 ? run.output : "the child failed";
        outcome.folder = folderView(folder.path());
        return outcome;
    }
#endif
    const Split split = splitFolder(folder, options, how);
    outcome.messages = inFolder(split.messages, folder);
    outcome.failures = inFolder(failuresText(split.result.errors), folder);
    outcome.folder = folderView(folder.path());
    for (const TileFile& file : split.result.value.files) {
        outcome.counts.push_back(file.coordinates);
        outcome.written.push_back(file.written);
    }
    return outcome;
}

// The same messages, failures, counts and folder, byte for byte, as the general way gives (a
// number of threads set other than one never takes the small way).
TEST(SmallCalls, LeaveAndSayWhatTheGeneralWayDoesWhateverHappens) {
    const std::vector<std::pair<std::string, std::string>> meshes = {
        {"one tile", meshOf({"0.17 0.392", "0.3329 0.3306", "-1 0"})},
        {"two tiles", meshOf({"0.5 0.5", "1.5 0.5"})},
    };
    for (const Condition& condition : conditions()) {
        for (const auto& [name, mesh] : meshes) {
            SCOPED_TRACE(std::string(condition.name) + ", " + name);
            const Outcome small = splitUnder(condition, mesh, 1);
            const Outcome general = splitUnder(condition, mesh, 2);
            EXPECT_EQ(small.messages, general.messages);
            EXPECT_EQ(small.failures, general.failures);
            EXPECT_EQ(small.folder, general.folder);
            EXPECT_EQ(small.counts, general.counts);
            EXPECT_EQ(small.written, general.written);
            if (name == "one tile") {
                const std::string ending = condition.ending;
                EXPECT_TRUE(small.messages.ends_with(ending) || (ending.back() == '|' && small.messages.find(ending) != std::string::npos))
                    << small.messages;
            }
        }
    }
}

}  // namespace
}  // namespace quorvane::test
