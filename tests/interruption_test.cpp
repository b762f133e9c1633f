// Splits that end before their time: a host killed part-way, the tool stopped by a signal, and
// the temporary files a dead split left behind. Nothing half-written may stay, and nothing may
// stop the next split.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#if defined(_WIN32)
#  include <windows.h>
#  include <cstdlib>
#else
#  include <fcntl.h>
#  include <signal.h>
#  include <sys/file.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include "quorvane.h"
#include "platform/temporary_file.h"
#include "test_support.h"
#include "split/passes.h"

namespace quorvane::test {
namespace {

std::vector<Tile> tilesInARow(std::int32_t count) {
    std::vector<Tile> tiles;
    for (std::int32_t u = 0; u < count; ++u) tiles.push_back({u, 0});
    return tiles;
}

// The names in the folder that are neither the source nor a tile file.
std::vector<std::string> leftovers(const TempDir& folder, const std::vector<Tile>& tiles) {
    std::vector<std::string> names = listFolder(folder.path());
    std::erase_if(names, [&](const std::string& name) {
        if (name == "output.obj") return true;
        return std::any_of(tiles.begin(), tiles.end(),
                           [&](Tile tile) { return name == tileFileName(tile, TileNaming::Udim); });
    });
    return names;
}

// The first `count` tile files of a split of oneCoordinatePerTile(tiles), or all of them.
void expectTileFiles(const TempDir& folder, const std::vector<Tile>& tiles, std::size_t count = SIZE_MAX) {
    for (std::size_t i = 0; i < std::min(count, tiles.size()); ++i) {
        EXPECT_EQ(readFile(folder.file(tileFileName(tiles[i], TileNaming::Udim))), expectedTileFile(tiles, i)) << i;
    }
}

// Asked to stop after its first pass, a split keeps that pass's files, all whole, and writes none
// of the next.
TEST(Interruption, AStopRequestKeepsTheCompleteFilesOnly) {
    const std::vector<Tile> tiles = tilesInARow(defaultFilesAtOnce + 1);
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    bool secondPass = false;
    SplitOptions options;
    RunOptions run;
    run.stopRequested = [&] { return secondPass; };
    options.observer = [&](const Event& event) {
        if (event.kind == Event::Kind::TileFileStarted) {
            secondPass = event.path == folder.file(tileFileName(tiles.back(), TileNaming::Udim));
        }
    };
    const Result<Plan> result = split(folder.file("output.obj"), folder.prefix(), options, run);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front().cause, Errc::stopped);
    EXPECT_EQ(writtenFiles(result.value).size(), defaultFilesAtOnce);
    EXPECT_EQ(leftovers(folder, tiles), std::vector<std::string>{});
    EXPECT_FALSE(exists(folder.file(tileFileName(tiles.back(), TileNaming::Udim))));
    expectTileFiles(folder, tiles, defaultFilesAtOnce);
}

// A mesh of three tiles long enough that the writer reads it in several blocks.
std::string meshReadInSeveralBlocks(const std::vector<Tile>& tiles) {
    return oneCoordinatePerTile(tiles) + std::string(3 << 20, '#') + "\n";
}

// What a host killed part-way must leave: no temporary name, an older tile file as it was, no
// new tile file; and the next split succeeds.
void expectNothingLeftOfTheKilledSplit(const TempDir& folder, const std::vector<Tile>& tiles) {
    EXPECT_EQ(leftovers(folder, tiles), std::vector<std::string>{});
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")), "an older tile file\n");
    EXPECT_FALSE(exists(folder.file("tile_1002.obj")));

    const Split rerun = splitFolder(folder);
    ASSERT_EQ(failuresText(rerun.result.errors), "");
    EXPECT_EQ(leftovers(folder, tiles), std::vector<std::string>{});
}

// Calls endProcess when the writer reads its first block: the tile files are open by then.
std::function<void(const Event&)> whenWriting(const std::function<void()>& endProcess) {
    return [endProcess](const Event& event) {
        if (event.kind == Event::Kind::Writing) endProcess();
    };
}

#if !defined(_WIN32)
// A host killed while its tile files are open and half-written: on Linux they have no name yet,
// so nothing is left.
TEST(Interruption, AHostKilledPartWayLeavesNoTemporaryFile) {
    const std::vector<Tile> tiles = tilesInARow(3);
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir folder;
        writeFile(folder.file("output.obj"), meshReadInSeveralBlocks(tiles));
        writeFile(folder.file("tile_1001.obj"), "an older tile file\n");
        const ChildRun killed = runInChild([&] {
            SplitOptions options;
            options.observer = whenWriting([signal] { ::kill(::getpid(), signal); });
            (void)split(folder.file("output.obj"), folder.prefix(), options);
            return 0;
        });
        EXPECT_EQ(killed.exitCode, -1) << "the child was not killed";
        expectNothingLeftOfTheKilledSplit(folder, tiles);
    }
}
#else
constexpr const char* killedHostFolder = "QUORVANE_KILLED_HOST_FOLDER";

// The killed host of the next test, which starts this program again to run only this: it splits
// the folder that test names, and ends itself with TerminateProcess once its tile files are open,
// as a crashing or killed host ends (no destructor runs; the system closes the handles).
TEST(Interruption, DISABLED_KilledHost) {
    const char* folder = std::getenv(killedHostFolder);
    ASSERT_NE(folder, nullptr) << "only for the test of a killed host";
    SplitOptions options;
    options.observer = whenWriting([] { ::TerminateProcess(::GetCurrentProcess(), 9); });
    (void)split(std::string(folder) + "/output.obj", std::string(folder) + "/", options);
}

// On Windows the half-written tile files have temporary names, deleted on close: the system
// removes them when it closes a dead process's handles.
TEST(Interruption, AHostKilledPartWayLeavesNoTemporaryFile) {
    const std::vector<Tile> tiles = tilesInARow(3);
    TempDir folder;
    writeFile(folder.file("output.obj"), meshReadInSeveralBlocks(tiles));
    writeFile(folder.file("tile_1001.obj"), "an older tile file\n");
    char self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    ASSERT_EQ(::_putenv_s(killedHostFolder, folder.path().c_str()), 0);
    const ChildRun killed =
        runProgram({self, "--gtest_also_run_disabled_tests", "--gtest_filter=Interruption.DISABLED_KilledHost"});
    ::_putenv_s(killedHostFolder, "");
    EXPECT_EQ(killed.exitCode, 9) << killed.output;
    expectNothingLeftOfTheKilledSplit(folder, tiles);
}
#endif

// A temporary file as a live split holds it: locked (POSIX) or open without delete sharing
// (Windows), which is what tells it from a dead split's.
class HeldTemporaryFile {
public:
    explicit HeldTemporaryFile(const std::string& path) {
#if defined(_WIN32)
        handle_ = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
#endif
    }
    ~HeldTemporaryFile() {
#if defined(_WIN32)
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    HeldTemporaryFile(const HeldTemporaryFile&) = delete;
    HeldTemporaryFile& operator=(const HeldTemporaryFile&) = delete;

    bool held() const { return held_; }

private:
#if defined(_WIN32)
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

// Temporary files of a dead split, in every form earlier versions and this one use, are removed
// by the next split of those tiles; one that a live split holds, and names that only look alike,
// are not.
TEST(Interruption, StaleTemporaryFilesAreRemovedAndNeverStopASplit) {
    const std::vector<Tile> tiles = tilesInARow(2);
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    std::vector<std::string> stale{"tile_1001.obj.part", "tile_1002.obj.part-00ab12cd34ef5678"};
    for (int i = 1; i < 100; ++i) stale.push_back("tile_1001.obj.part" + std::to_string(i));
    for (const std::string& name : stale) writeFile(folder.file(name), "half a tile file");
    const std::vector<std::string> kept{"tile_1001.obj.partial", "tile_1001.obj.part-xyz", "tile_1003.obj.part",
                                        "tile_1002.obj.part-live"};
    for (const std::string& name : kept) writeFile(folder.file(name), "not stale");
    auto live = std::make_unique<HeldTemporaryFile>(folder.file("tile_1002.obj.part-11fe"));
    ASSERT_TRUE(live->held());

    const Split split = splitFolder(folder);
    live.reset();
    ASSERT_EQ(failuresText(split.result.errors), "");
    expectTileFiles(folder, tiles);
    std::vector<std::string> expected = kept;
    expected.push_back("tile_1002.obj.part-11fe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftovers(folder, tiles), expected);
}

// Earlier versions wrote a split's first tile's file under the temporary name of tile 1001
// whatever that tile was: a dead split's such file goes with the next split into that folder,
// even one without 1001.
TEST(Interruption, AStaleFileOfTheFirstTileGoesWhateverTheTiles) {
    const std::vector<Tile> tiles{{1, 0}, {2, 0}};
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    writeFile(folder.file("tile_1001.obj.part-00ab12cd34ef5678"), "half a tile file");
    const Split split = splitFolder(folder);
    ASSERT_EQ(failuresText(split.result.errors), "");
    expectTileFiles(folder, tiles);
    EXPECT_EQ(leftovers(folder, tiles), std::vector<std::string>{});
}

// What a split killed between giving its file a temporary name and renaming it leaves: the file
// whole, under the first temporary name a split tries for that tile file, and no longer locked.
// The name is written out here as the README gives the form, with the digits of that first name.
std::string leftByAKilledSplit(const TempDir& folder, Tile tile) {
    const std::string path = folder.file(tileFileName(tile, TileNaming::Udim) + ".part-0000000000000000");
    writeFile(path, "a whole tile file that was never renamed\n");
    return path;
}

// A process that has already split into a folder does not search it on every split; what a
// killed split leaves there afterwards is still removed by the next split of those tiles.
TEST(Interruption, WhatASplitKilledBeforeItsRenameLeftGoesWithTheNextSplitOfTheProcess) {
    const std::vector<Tile> tiles = tilesInARow(3);
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    ASSERT_EQ(failuresText(splitFolder(folder).result.errors), "");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const Tile tile : {tiles[0], tiles[2]}) leftByAKilledSplit(folder, tile);
        const Split split = splitFolder(folder);
        ASSERT_EQ(failuresText(split.result.errors), "");
        expectTileFiles(folder, tiles);
        EXPECT_EQ(leftovers(folder, tiles), std::vector<std::string>{});
    }
}

// A live split holding that first temporary name makes the next split take another name: both
// end whole, and the live one's file is left to it.
TEST(Interruption, AFirstTemporaryNameInUseMakesASplitTakeAnother) {
    const std::vector<Tile> tiles = tilesInARow(2);
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    ASSERT_EQ(failuresText(splitFolder(folder).result.errors), "");
    const std::string held = folder.file("tile_1002.obj.part-0000000000000000");
    auto live = std::make_unique<HeldTemporaryFile>(held);
    ASSERT_TRUE(live->held());

    const Split split = splitFolder(folder);
    ASSERT_EQ(failuresText(split.result.errors), "");
    expectTileFiles(folder, tiles);
    EXPECT_EQ(leftovers(folder, tiles), std::vector<std::string>{"tile_1002.obj.part-0000000000000000"});
    live.reset();
}

// A folder as a live split with the cut first holds it while its cut mesh has a name: shared
// with other such splits, listed (Windows) or locked (POSIX), which is what keeps another from
// taking that cut mesh for a dead split's.
class HeldFolder {
public:
    explicit HeldFolder(const std::string& path) {
#if defined(_WIN32)
        handle_ = ::CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_SH) == 0;
#endif
    }
    ~HeldFolder() {
#if defined(_WIN32)
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool held() const { return held_; }

private:
#if defined(_WIN32)
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

// What a split with the cut first leaves when it is killed between its cut mesh's rename and its
// taking (the cut mesh, "<source name>.cut-<16 hex digits>", or the temporary name it had just
// before) goes with the next split with the cut first of that source into that folder, the start
// of a name shortened to fit too; not while a live split holds the folder, and never another
// source's, names that only look alike, or an earlier version's folder.
TEST(Interruption, WhatADeadCutLeftGoesWithTheNextCutOfThatSource) {
    const std::vector<Tile> tiles = tilesInARow(2);
    TempDir folder;
    writeFile(folder.file("output.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n");
    const std::vector<std::string> stale{"output.obj.cut-0123456789abcdef",
                                         "output.obj.cut-fedcba9876543210.part-0000000000000000",
                                         "outp.cut-00ab12cd34ef5678"};
    const std::vector<std::string> kept{"other.obj.cut-0123456789abcdef",  "output.obj.cut-0123456789abcde",
                                        "output.obj.cut-00AB12CD34EF5678", "output.obj.cut-0123456789abcdef0",
                                        "output.obj.cut-0123456789abcdef.bak", "output.obj.cut.obj"};
    for (const std::string& name : stale) writeFile(folder.file(name), "a whole cut mesh");
    for (const std::string& name : kept) writeFile(folder.file(name), "not stale");
    const std::string earlierFolder = "output.obj.cut-1111111111111111";
    std::filesystem::create_directory(folder.file(earlierFolder));
    writeFile(folder.file(earlierFolder) + "/output.obj", "an earlier version's cut mesh");
    SplitOptions options;
    options.cutFirst = CutOptions{};

    auto live = std::make_unique<HeldFolder>(folder.path());
    ASSERT_TRUE(live->held());
    const Split whileHeld = splitFolder(folder, options);
    live.reset();
    ASSERT_EQ(failuresText(whileHeld.result.errors), "");
    EXPECT_EQ(writtenFiles(whileHeld.result.value), (std::vector<std::string>{folder.file("tile_1001.obj"), folder.file("tile_1002.obj")}));
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), stale.begin(), stale.end());
    expected.push_back(earlierFolder);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftovers(folder, tiles), expected);

    const Split split = splitFolder(folder, options);
    ASSERT_EQ(failuresText(split.result.errors), "");
    expected = kept;
    expected.push_back(earlierFolder);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftovers(folder, tiles), expected);
    EXPECT_EQ(readFile(folder.file(earlierFolder) + "/output.obj"), "an earlier version's cut mesh");
}

// A source whose own name has the form of a cut mesh's, "<start of its name>.cut-<16 hex digits>",
// is never taken for a dead split's cut mesh, while what such a split left of it goes.
TEST(Interruption, ASourceNamedAsACutMeshIsNoLeftover) {
    TempDir folder;
    const std::string source = folder.file("m.cut-0123456789abcdef");
    const std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n";
    writeFile(source, mesh);
    writeFile(source + ".cut-1111111111111111", "a whole cut mesh");
    SplitOptions options;
    options.cutFirst = CutOptions{};
    const Result<Plan> split = quorvane::split(source, folder.prefix(), options);
    ASSERT_EQ(failuresText(split.errors), "");
    EXPECT_EQ(readFile(source), mesh);
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"m.cut-0123456789abcdef", "tile_1001.obj", "tile_1002.obj"}));
}

// ".part-<hash>-<16 hex digits>": what a shortened temporary name adds to the start of its name.
constexpr std::size_t shortenedTail = 39;

// FNV-1a of the name, in 16 hex digits.
std::string nameHashHex(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// A temporary name shortened as the README describes it: "<start>.part-<hash of ofName>-<unique>".
std::string shortenedTemporaryName(std::string_view start, std::string_view ofName,
                                   std::string_view unique = "00ab12cd34ef5678") {
    return std::string(start) + ".part-" + nameHashHex(ofName) + "-" + std::string(unique);
}

// A name too long for "<name>.part-<hex>" has shortened temporary names, tied to that one name by
// its hash: a dead split's are removed by the next split of those tiles, whatever their start;
// one that a live split holds, those of another name of the same start, and look-alikes are not.
TEST(Interruption, StaleShortenedTemporaryFilesAreRemovedAndNoOthers) {
    const std::vector<Tile> tiles = tilesInARow(2);
    TempDir folder;
    const std::size_t longest = longestNameIn(folder);
    const std::string literal(longest - 4 - std::string_view("1001.obj").size(), 'n');
    const std::string first = literal + "1001.obj";
    const std::string second = literal + "1002.obj";
    const std::string notSplit = literal + "1003.obj";
    const std::string firstStart = first.substr(0, longest - shortenedTail);
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    const std::vector<std::string> stale{shortenedTemporaryName(firstStart, first),
                                         shortenedTemporaryName(second.substr(0, 12), second),
                                         shortenedTemporaryName("", second, "ffffffffffffffff")};
    for (const std::string& name : stale) writeFile(folder.file(name), "half a tile file");
    const std::vector<std::string> kept{
        shortenedTemporaryName(firstStart, notSplit),                    // another name's
        shortenedTemporaryName("m", first),                              // a start that is not the name's
        shortenedTemporaryName(firstStart, first, "ABCDEF0123456789"),   // digits not as written
        shortenedTemporaryName(firstStart, first, "00ab12cd34ef567"),    // one digit short
        shortenedTemporaryName(firstStart, first, "00ab12cd34ef567x"),
    };
    for (const std::string& name : kept) writeFile(folder.file(name), "not stale");
    const std::string held = shortenedTemporaryName(firstStart, second, "11fe11fe11fe11fe");
    auto live = std::make_unique<HeldTemporaryFile>(folder.file(held));
    ASSERT_TRUE(live->held());

    SplitOptions options;
    options.names = TileNames::fromTemplate(literal + "<UDIM>.obj");
    const Split split = splitFolder(folder, options);
    live.reset();
    ASSERT_EQ(failuresText(split.result.errors), "");
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {first, second, held, "output.obj"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(folder.path()), expected);
}

// Names of one- to four-byte UTF-8 characters. Wine keeps a Windows name on the host's file
// system, each byte of the code page there a character of up to 3 bytes, so that the host's
// limit of 255 bytes comes long before Windows' own: there the names are ASCII.
#if defined(_WIN32)
constexpr std::string_view nameCharacters[] = {"n"};
#else
constexpr std::string_view nameCharacters[] = {"n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"};
#endif

// Temporary names of final names of every length the folder takes: each can be created in the
// folder, is UTF-8 as its final name is, keeps as much of that name's start as fits, and is a
// leftover of that name only, not of one that differs in its last byte.
TEST(TemporaryNames, FitWhereTheFinalNameFitsAndTellWhoseTheyAre) {
    TempDir folder;
    const std::size_t longest = longestNameIn(folder);
    for (const std::string_view character : nameCharacters) {
        for (std::size_t length = 1; length <= longest; ++length) {
            // One byte first, so that a cut at an even length falls inside a longer character.
            std::string name = "n";
            while (name.size() + character.size() <= length) name += character;
            name.append(length - name.size(), 'n');
            SCOPED_TRACE(name);
            const std::string path = temporaryPathOf(folder.file(name), 0x0123456789abcdefull);
            ASSERT_EQ(path.rfind(folder.path() + "/", 0), 0u);
            const std::string temporary = path.substr(folder.path().size() + 1);
            ASSERT_NO_THROW(writeFile(path, "x")) << temporary.size() << " bytes";
            EXPECT_TRUE(nlohmann::json::accept("\"" + temporary + "\"")) << "not UTF-8";
            const std::string start = temporary.substr(0, temporary.find(".part-"));
            EXPECT_EQ(name.rfind(start, 0), 0u) << "not a start of the name";
            EXPECT_GE(start.size() + 3, std::min(name.size() + 3, longest - shortenedTail)) << "less than fits";

            std::string sibling = name;
            sibling.back() = 'x';
            removeStaleTemporaryFiles(folder.path(), {sibling});
            EXPECT_TRUE(exists(path)) << "taken for another name's";
            removeStaleTemporaryFiles(folder.path(), {name});
            EXPECT_FALSE(exists(path)) << "not taken for its name's";
        }
    }
}

// ".cut-<16 hex digits>.part-<16 hex digits>": what a cut mesh's name and its writer's temporary
// name add to the start of the source's name.
constexpr std::size_t cutMeshTail = 43;

// The cut mesh's temporary names for source names of every length the folder takes: the name and
// the temporary name its writer gives it can be created in the folder, are UTF-8 as the source's
// name is, and keep as much of its start as fits; once their writer is gone they are removed by the
// next one for that source there, not by one for a source of another start.
TEST(TemporaryNames, TheCutMeshsFitWhereTheSourcesNameFitsAndTellWhoseTheyAre) {
    TempDir folder;
    const std::size_t longest = longestNameIn(folder);
    for (const std::string_view character : nameCharacters) {
        for (std::size_t length = 1; length <= longest; ++length) {
            std::string name = "n";
            while (name.size() + character.size() <= length) name += character;
            name.append(length - name.size(), 'n');
            SCOPED_TRACE(name);
            std::string path;
            {
                const Result<ScratchFile> scratch = ScratchFile::make(folder.path(), name, ".cut-");
                ASSERT_EQ(failuresText(scratch.errors), "");
                path = scratch.value.path();
            }
            ASSERT_EQ(path.rfind(folder.path() + "/", 0), 0u);
            const std::string own = path.substr(folder.path().size() + 1);
            const std::string temporary = temporaryPathOf(path, 0x0123456789abcdefull);
            EXPECT_EQ(temporary, path + ".part-0123456789abcdef") << "not the plain form";
            ASSERT_NO_THROW(writeFile(path, "x")) << own.size() << " bytes";
            ASSERT_NO_THROW(writeFile(temporary, "x")) << own.size() + 22 << " bytes";
            EXPECT_TRUE(nlohmann::json::accept("\"" + own + "\"")) << "not UTF-8";
            const std::string start = own.substr(0, own.size() - 21);
            EXPECT_EQ(own.substr(start.size(), 5), ".cut-");
            EXPECT_EQ(name.rfind(start, 0), 0u) << "not a start of the name";
            EXPECT_GE(start.size() + 3, std::min(name.size() + 3, longest - cutMeshTail)) << "less than fits";

            const std::string other = "x" + name.substr(1);
            {
                const Result<ScratchFile> another = ScratchFile::make(folder.path(), other, ".cut-");
                ASSERT_EQ(failuresText(another.errors), "");
            }
            EXPECT_TRUE(exists(path) && exists(temporary)) << "taken for another source's";
            {
                const Result<ScratchFile> next = ScratchFile::make(folder.path(), name, ".cut-");
                ASSERT_EQ(failuresText(next.errors), "");
            }
            EXPECT_FALSE(exists(path) || exists(temporary)) << "not taken for its source's";
        }
    }
}

#if !defined(_WIN32)
// The tool, stopped by a signal while it writes: it removes its temporary files, says so, and
// exits as shells expect of a program ended by that signal.
class StoppedTool {
public:
    // Starts the tool on folder with its standard output in a pipe that holds little, and waits
    // until it has announced `announced` tile files: it then has tile files open, and soon blocks
    // on the full pipe, as it cannot finish before the pipe is read.
    StoppedTool(const std::string& folder, std::size_t announced) : StoppedTool({"split", folder}) {
        waitForAnnounced(announced);
    }

    // Starts the tool with the arguments, its standard output in a pipe that holds little.
    explicit StoppedTool(const std::vector<std::string>& arguments) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(out[0], F_SETPIPE_SZ, 4096);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<std::string> all{QUORVANE_TOOL_PATH};
            all.insert(all.end(), arguments.begin(), arguments.end());
            execProgram(all);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    // Reads its standard output until it has announced `announced` tile files, or ended.
    void waitForAnnounced(std::size_t announced) {
        while (count(output_, "writing: ") < announced && readSome(out_, output_)) {
        }
    }

    // Sends the signal, then reads both streams to their end; returns the exit status, or -1.
    int stop(int signal) {
        ::kill(pid_, signal);
        while (readSome(out_, output_)) {
        }
        while (readSome(err_, errors_)) {
        }
        ::close(out_);
        ::close(err_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    }
    static bool readSome(int fd, std::string& into) {
        char buffer[4096];
        const ssize_t size = ::read(fd, buffer, sizeof buffer);
        if (size <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(size));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
};

TEST(Interruption, TheToolStopsCleanlyOnTheSignalsThatAskItTo) {
    const std::vector<Tile> tiles = tilesInARow(40);
    const struct {
        int signal;
        int status;
        const char* name;
    } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // Long paths make the tile file announcements outgrow the pipe.
        const std::string deep = root.file(std::string(200, 'd'));
        std::filesystem::create_directory(deep);
        writeFile(deep + "/output.obj", oneCoordinatePerTile(tiles));
        writeFile(deep + "/tile_1001.obj", "an older tile file\n");

        StoppedTool tool(deep, 5);
        EXPECT_EQ(tool.stop(c.signal), c.status) << tool.errors();
        EXPECT_EQ(tool.errors(), std::string("quorvane: interrupted by ") + c.name + "; no tile file was written\n");
        EXPECT_EQ(listFolder(deep), (std::vector<std::string>{"output.obj", "tile_1001.obj"}));
        EXPECT_EQ(readFile(deep + "/tile_1001.obj"), "an older tile file\n");
    }
}

// `faces` triangles, each over the line u = k + 1 of tile k of `tiles` in a row: a mesh that
// takes its cut a while, with faces in each of tiles + 1 tiles.
std::string facesOverTileLines(int tiles, int faces) {
    std::string mesh;
    char line[256];
    for (int i = 0; i < faces; ++i) {
        const int u = i % tiles;
        const double v = 0.05 + 0.9 * i / faces;
        std::snprintf(line, sizeof line, "v %d 0 0\nv %d 1 0\nv %d 1 1\nvt %d.8 %.6f\nvt %d.4 %.6f\nvt %d.4 %.6f\n", i, i, i,
                      u, v, u + 1, v, u + 1, v + 0.4 / faces);
        mesh += line;
    }
    for (int i = 0; i < faces; ++i) {
        const int first = 3 * i + 1;
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", first, first, first + 1, first + 1, first + 2, first + 2);
        mesh += line;
    }
    return mesh;
}

// Whether the process has a file in folder open for writing, as /proc tells of its descriptors.
bool writesInFolder(pid_t pid, const std::string& folder) {
    const std::string process = "/proc/" + std::to_string(pid);
    try {
        for (const auto& fd : std::filesystem::directory_iterator(process + "/fd")) {
            std::error_code gone;
            const std::string target = std::filesystem::read_symlink(fd.path(), gone).string();
            if (gone || !target.starts_with(folder + "/")) continue;
            std::ifstream info(process + "/fdinfo/" + fd.path().filename().string());
            std::string key;
            std::string value;
            while (info >> key >> value && key != "flags:") {
            }
            if (key == "flags:" && (std::stoi(value, nullptr, 8) & O_ACCMODE) != O_RDONLY) return true;
        }
    } catch (const std::exception&) {
        // The process ended while its descriptors were listed.
    }
    return false;
}

// The tool killed with the cut first, while it writes the cut mesh and while it writes the tile
// files of the cut mesh: nothing of the cut mesh stays, an older tile file is as it was, and the
// next run leaves nothing but its tile files.
TEST(Interruption, AToolKilledWithTheCutFirstLeavesNothing) {
    const std::string mesh = facesOverTileLines(60, 30000);
    for (const bool whileCutting : {true, false}) {
        SCOPED_TRACE(whileCutting ? "while cutting" : "while writing tile files");
        TempDir root;
        // Long paths make the tile file announcements outgrow the pipe.
        const std::string deep = root.file(std::string(200, 'd'));
        std::filesystem::create_directory(deep);
        writeFile(deep + "/mesh.obj", mesh);
        writeFile(deep + "/tile_1001.obj", "an older tile file\n");
        const std::vector<std::string> arguments{"split", deep + "/mesh.obj", "--content", "faces", "--cut"};

        StoppedTool tool(arguments);
        if (whileCutting) {
            // Before its first tile file, the one file the tool writes in the folder is the cut mesh.
            const std::string seen = std::filesystem::canonical(deep).string();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!writesInFolder(tool.pid(), seen) && std::chrono::steady_clock::now() < deadline) {
            }
        } else {
            tool.waitForAnnounced(5);
        }
        EXPECT_EQ(tool.stop(SIGKILL), -1) << "ended before it was killed: " << tool.errors();
        EXPECT_EQ(tool.output().find("writing: ") == std::string::npos, whileCutting) << tool.output();
        EXPECT_EQ(listFolder(deep), (std::vector<std::string>{"mesh.obj", "tile_1001.obj"}));
        EXPECT_EQ(readFile(deep + "/tile_1001.obj"), "an older tile file\n");

        const ChildRun next = runTool(arguments);
        EXPECT_EQ(next.exitCode, 0) << next.errors;
        std::vector<std::string> expected{"mesh.obj"};
        for (std::int32_t u = 0; u <= 60; ++u) expected.push_back(tileFileName({u, 0}));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listFolder(deep), expected);
    }
}
#endif

}  // namespace
}  // namespace quorvane::test
