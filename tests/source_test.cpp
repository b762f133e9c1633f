// The source as a split finds it: something other than a regular file, or a file that changes,
// is replaced or goes away while the split reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#if !defined(_WIN32)
#  include <sys/socket.h>
#  include <sys/stat.h>
#  include <sys/un.h>
#  include <unistd.h>
#endif

#include "quorvane.h"
#include "test_support.h"
#include "split/passes.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tileFilesIn(const TempDir& folder) {
    std::vector<std::string> names = listFolder(folder.path());
    names.erase(std::remove(names.begin(), names.end(), "output.obj"), names.end());
    return names;
}

#if !defined(_WIN32)
// A socket bound to path, which stays as a socket file until it is removed.
bool makeSocketFile(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

#endif

// Before the fix a pipe made the writer wait for ever and /dev/zero never ended: on POSIX each
// case runs in a child that an alarm ends if it hangs.
TEST(Source, ThatIsNotARegularFileIsRefusedAtOnceAndNothingIsWritten) {
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"a folder", [](const std::string& path) { return fs::create_directory(path); }},
#if !defined(_WIN32)
        {"a named pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"a link to /dev/zero", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"a link to a folder", [](const std::string& path) { return ::symlink("/", path.c_str()) == 0; }},
        {"a socket", makeSocketFile},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string source = folder.file("output.obj");
        ASSERT_TRUE(c.make(source));
        const ChildRun host = runInChild([&] {
#if !defined(_WIN32)
            ::alarm(20);
#endif
            return processUvTiles(folder.prefix().c_str(), 1.0) == 1.0f ? 0 : 3;
        });
        EXPECT_EQ(host.exitCode, 0);
        EXPECT_EQ(host.output, "\nCannot read the file: " + source);

        const ChildRun tool = runTool({"split", folder.path()});
        EXPECT_EQ(tool.exitCode, 1);
        EXPECT_EQ(tool.errors, "quorvane: cannot read the source " + source + ": not a regular file\n");
        EXPECT_EQ(tileFilesIn(folder), std::vector<std::string>{});
    }
}

// Calls change once, at the first progress of the given stage and, for writing, the pass that
// starts at firstTile.
std::function<void(const Event&)> onProgress(Event::Kind stage, std::size_t firstTile, const std::function<void()>& change) {
    auto done = std::make_shared<bool>(false);
    return [=](const Event& event) {
        if (*done || event.kind != stage) return;
        if (stage == Event::Kind::Writing && event.firstTile != firstTile) return;
        *done = true;
        change();
    };
}

void append(const std::string& path, const std::string& text) { writeFile(path, readFile(path) + text); }

// The same size and a later modification time: only the time tells.
void rewriteInPlace(const std::string& path) {
    std::string text = readFile(path);
    std::reverse(text.begin(), text.end());
    const auto modified = fs::last_write_time(path);
    writeFile(path, text);
    fs::last_write_time(path, modified + std::chrono::seconds(2));
}

// Every pass reads the file the scan read: replaced or removed, the name no longer matters.
// Changed in place, the split stops with the host's read failure and keeps only whole files
// of what the scan saw.
TEST(Source, ThatChangesDuringTheSplitNeverMixesTwoMeshes) {
    std::vector<Tile> tiles;
    for (std::int32_t u = 0; u < 65; ++u) tiles.push_back({u, 0});  // two passes: 64 tiles, then 1
    const std::string mesh = oneCoordinatePerTile(tiles);
    const auto firstPassNames = [&] {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < defaultFilesAtOnce; ++i) names.push_back(tileFileName(tiles[i], TileNaming::Udim));
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case {
        const char* name;
        Event::Kind stage;
        std::size_t firstTile;
        std::function<void(const std::string&)> change;
        bool fails;
        std::size_t filesKept;
    };
    std::vector<Case> cases{
        {"grown during the scan", Event::Kind::Scanning, 0, [](const std::string& p) { append(p, "vt 0.5 0.5\n"); }, true, 0},
        {"cut during the scan", Event::Kind::Scanning, 0, [](const std::string& p) { fs::resize_file(p, 20); }, true, 0},
        {"grown between the passes", Event::Kind::Writing, 65, [](const std::string& p) { append(p, "vt 0.5 0.5\n"); }, true, 64},
        {"rewritten between the passes", Event::Kind::Writing, 65, rewriteInPlace, true, 64},
        {"removed during the first pass", Event::Kind::Writing, 1, [](const std::string& p) { fs::remove(p); }, false, 65},
    };
#if !defined(_WIN32)  // Windows lets no file be renamed over one that is open
    cases.push_back({"replaced between the passes", Event::Kind::Writing, 65,
                     [](const std::string& p) {
                         writeFile(p + ".new", "vt 0.5 0.5\n");
                         fs::rename(p + ".new", p);
                     },
                     false, 65});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string source = folder.file("output.obj");
        writeFile(source, mesh);
        SplitOptions options;
        options.observer = onProgress(c.stage, c.firstTile, [&] { c.change(source); });
        const Split split = splitFolder(folder, options);
        if (!c.fails) {
            ASSERT_EQ(failuresText(split.result.errors), "");
        } else {
            ASSERT_EQ(split.result.errors.size(), 1u);
            EXPECT_EQ(split.result.errors[0].cause, Errc::sourceChanged);
            EXPECT_EQ(split.messages.substr(split.messages.rfind('\n')), "\nCannot read the file: " + source);
        }
        const std::vector<std::string> written = tileFilesIn(folder);
        ASSERT_EQ(written.size(), c.filesKept);
        if (c.filesKept == defaultFilesAtOnce) {
            EXPECT_EQ(written, firstPassNames());
        }
        for (std::size_t i = 0; i < c.filesKept; ++i) {
            EXPECT_EQ(readFile(folder.file(tileFileName(tiles[i], TileNaming::Udim))), expectedTileFile(tiles, i)) << i;
        }
    }
}

}  // namespace
}  // namespace quorvane::test
