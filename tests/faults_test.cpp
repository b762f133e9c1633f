// Failing systems, played in tests: a folder that goes away during the call, too many open
// files, a standard output that is closed or a broken pipe. The host's process must survive
// each, and no tile file may be left half-written.
#include <gtest/gtest.h>

#include <filesystem>

#if defined(_WIN32)
#  include <windows.h>
#  include <fcntl.h>
#  include <io.h>
#else
#  include <pthread.h>
#  include <signal.h>
#  include <sys/resource.h>
#  include <unistd.h>
#endif

#include "host/host_messages.h"
#include "quorvane.h"
#include "test_support.h"
#include "split/passes.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)  // Windows does not let a folder go while files in it are open
TEST(Faults, AFolderRemovedDuringTheWriterIsReportedAndNotMadeAgain) {
    TempDir root;
    const std::string folder = root.file("mesh");
    fs::create_directory(folder);
    writeFile(folder + "/output.obj", "vt 0.5 0.5\nvt 1.5 0.5\n");
    std::string messages;
    SplitOptions options;
    options.observer = [&](const Event& event) {
        messages += hostMessage(event);
        if (event.kind == Event::Kind::Writing) fs::remove_all(folder);
    };
    const Result<Plan> result = split(folder + "/output.obj", folder + "/", options);
    for (const Error& error : result.errors) messages += hostMessage(error);
    EXPECT_EQ(stepsOf(result.errors), std::vector<Error::Step>{Error::Step::WriteOutput});
    EXPECT_EQ(messages, "Opening file:" + folder + "/output.obj\nwriting: " + folder + "/tile_1001.obj\nwriting: " + folder +
                            "/tile_1002.obj\n\nCannot write the file: " + folder + "/tile_1001.obj");
    EXPECT_FALSE(exists(folder));
}

// Leaves a child process only its standard streams and allows it `more` descriptors beyond them.
bool allowDescriptors(rlim_t more) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const rlimit files{3 + more, 3 + more};
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// With room for the source and two tile files, the third cannot be created: the writer reports
// it, finishes the first two and stops.
TEST(Faults, TooManyOpenFilesStopsTheWriterCleanly) {
    TempDir folder;
    const std::vector<Tile> tiles{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    const ChildRun run = runInChild([&] {
        if (!allowDescriptors(3)) return 4;
        return processUvTiles(folder.prefix().c_str(), 1.0) == 1.0f ? 0 : 3;
    });
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                              "\nwriting: " + folder.file("tile_1002.obj") + "\nwriting: " + folder.file("tile_1003.obj") +
                              "\n\nCannot open the file: " + folder.file("tile_1003.obj"));
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj", "tile_1002.obj"}));
    EXPECT_EQ(readFile(folder.file("tile_1002.obj")), expectedTileFile(tiles, 1));
}

#endif

// Each tile in its own file, more than fit in one pass, with no more descriptors than one pass
// needs: the source and 64 tile files.
TEST(Stress, AThousandTilesInBoundedOpenFiles) {
    std::vector<Tile> tiles;
    for (std::int32_t u = 0; u < 40; ++u) {
        for (std::int32_t v = 0; v < 25; ++v) tiles.push_back({u * 7 % 512, v * 13 + u % 3});
    }
    std::sort(tiles.begin(), tiles.end(), [](Tile a, Tile b) { return a.u != b.u ? a.u < b.u : a.v < b.v; });
    TempDir folder;
    writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
    const ChildRun run = runInChild([&] {
#if !defined(_WIN32)  // Windows has no small limit on open files to play
        if (!allowDescriptors(1 + defaultFilesAtOnce)) return 4;
#endif
        return split(folder.file("output.obj"), folder.prefix(), named(TileNaming::UvIndex)).ok() ? 0 : 3;
    });
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(listFolder(folder.path()).size(), tiles.size() + 1);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        ASSERT_EQ(readFile(folder.file(tileFileName(tiles[i], TileNaming::UvIndex))), expectedTileFile(tiles, i)) << i;
    }
}

// Standard output as a pipe whose reader is gone; false if it cannot be set up.
bool pointStandardOutputAtABrokenPipe() {
#if defined(_WIN32)
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!::CreatePipe(&reader, &writer, nullptr, 0)) return false;
    ::CloseHandle(reader);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
    if (fd < 0) return false;
    ::_dup2(fd, 1);
    ::_close(fd);
#else
    int ends[2];
    if (::pipe(ends) != 0) return false;
    ::close(ends[0]);
    ::dup2(ends[1], 1);
    ::close(ends[1]);
#endif
    return true;
}

// A host without a reader on its standard output: the messages fail, the split does not, and
// (on POSIX) SIGPIPE does not end the process.
TEST(Faults, ABrokenOrClosedStandardOutputNeitherKillsTheHostNorStopsTheSplit) {
    for (const bool brokenPipe : {true, false}) {
        SCOPED_TRACE(brokenPipe ? "broken pipe" : "closed");
        TempDir folder;
        writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
        const ChildRun run = runInChild([&] {
            if (brokenPipe) {
                if (!pointStandardOutputAtABrokenPipe()) return 4;
            } else {
#if defined(_WIN32)
                ::_close(1);
#else
                ::close(1);
#endif
            }
            return processUvTiles(folder.prefix().c_str(), 1.0) == 1.0f ? 0 : 3;
        });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(readFile(folder.file("tile_1002.obj")), platformText("vt 0.000000 0.000000\nvt 1.500000 0.500000\n"));
    }
}

#if !defined(_WIN32)
bool isPipeSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

bool isPipeSignalBlocked() {
    sigset_t mask;
    sigemptyset(&mask);
    return ::pthread_sigmask(SIG_SETMASK, nullptr, &mask) == 0 && sigismember(&mask, SIGPIPE) == 1;
}

void blockPipeSignal() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// A call whose messages hit a broken pipe hands the host's thread back as it found it: SIGPIPE
// unblocked and none pending where it was unblocked; blocked, with its own pending SIGPIPE kept,
// where the host had blocked it and had one pending.
TEST(Faults, ABrokenPipeLeavesTheHostsSignalsAsTheyWere) {
    for (const bool blockedWithOnePending : {false, true}) {
        SCOPED_TRACE(blockedWithOnePending ? "blocked, one pending" : "unblocked");
        TempDir folder;
        writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
        const ChildRun run = runInChild([&] {
            if (blockedWithOnePending) {
                blockPipeSignal();
                ::raise(SIGPIPE);
                if (!isPipeSignalPending()) return 4;
            }
            if (!pointStandardOutputAtABrokenPipe()) return 4;
            for (int call = 0; call < 3; ++call) (void)processUvTiles(folder.prefix().c_str(), 1.0);
            if (isPipeSignalBlocked() != blockedWithOnePending) return 5;
            if (isPipeSignalPending() != blockedWithOnePending) return 6;
            return 0;
        });
        EXPECT_EQ(run.exitCode, 0) << "4: not set up, 5: mask changed, 6: pending signals changed";
    }
}

// The same with a standard output that takes the messages: nothing pending, the mask as it was.
TEST(Faults, AWorkingStandardOutputLeavesTheHostsSignalsAsTheyWere) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
    const ChildRun run = runInChild([&] {
        (void)processUvTiles(folder.prefix().c_str(), 1.0);
        return isPipeSignalBlocked() || isPipeSignalPending() ? 5 : 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("writing: " + folder.file("tile_1002.obj")), std::string::npos) << run.output;
}
#endif

}  // namespace
}  // namespace quorvane::test
