#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <sys/resource.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>

#include "quorvane.h"
#include "quorvane/asset.h"
#include "quorvane/cut.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// Runs the export as a host would, in a child, and returns what it printed.
ChildRun processInChild(const std::string& folder, double mode = 1.0) {
    return runInChild([&] {
        const float result = processUvTiles(folder.c_str(), mode);
        return result == 1.0f ? 0 : 3;
    });
}

bool hasPartFiles(const TempDir& folder) {
    for (const std::string& name : listFolder(folder.path())) {
        if (name.find(".part") != std::string::npos) return true;
    }
    return false;
}

TEST(Failures, MissingSourceIsReportedAndNothingIsWritten) {
    TempDir folder;
    const ChildRun run = processInChild(folder.prefix());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "\nCannot open the file: " + folder.file("output.obj"));
    EXPECT_TRUE(listFolder(folder.path()).empty());

    const Split split = splitFolder(folder);
    EXPECT_EQ(stepsOf(split.result.errors), std::vector<Error::Step>{Error::Step::OpenSource});
}

TEST(Failures, EmptyFolderTextLooksInTheCurrentFolder) {
    TempDir folder;
    const ChildRun run = runInChild([&] {
        const fs::path before = fs::current_path();
        fs::current_path(folder.path());
        const float result = processUvTiles("", 1.0);
        fs::current_path(before);
        return result == 1.0f ? 0 : 3;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "\nCannot open the file: output.obj");
    EXPECT_TRUE(listFolder(folder.path()).empty());
}

TEST(Failures, NullTextsDoNothingAndReturnTheConstants) {
    const ChildRun run = runInChild([] {
        const bool constants = processUvTiles(nullptr, 1.0) == 1.0f && cleanLayerName(nullptr) == 4.0f &&
                               createDatFile(nullptr) == 0.0f;
        return constants ? 0 : 3;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
}

TEST(Failures, ATilePathThatCannotBeCreatedStopsTheWriter) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\nvt 2.5 0.5\n");
    fs::create_directory(folder.file("tile_1002.obj"));
    const ChildRun run = processInChild(folder.prefix());
    EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                              "\nwriting: " + folder.file("tile_1002.obj") + "\n\nCannot open the file: " +
                              folder.file("tile_1002.obj"));
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1001.obj", "tile_1002.obj"}));
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")),
              platformText("vt 0.500000 0.500000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\n"));
    EXPECT_TRUE(fs::is_directory(folder.file("tile_1002.obj")));
    EXPECT_FALSE(hasPartFiles(folder));

    const Split split = splitFolder(folder);
    EXPECT_EQ(stepsOf(split.result.errors), std::vector<Error::Step>{Error::Step::CreateOutput});
}

#if !defined(_WIN32)
// A full disk, played by a file-size limit: the tile file that fails is left out, an older file
// of its name stays as it was, and the host's process goes on; the same with one writer thread
// and with one for each file (the first then fails while the second is written, or both fail).
TEST(Failures, AWriteThatFailsPartWayLeavesNoPartialFile) {
    // Tile (100, 0)'s lines carry more digits, so its file is the larger of the two.
    std::string source = "o mesh\n";
    std::string tile1001 = "o mesh\n";
    for (int i = 0; i < 3000; ++i) {
        source += "vt 0.5 0.5\nvt 100.5 0.5\n";
        tile1001 += "vt 0.500000 0.500000\nvt 0.000000 0.000000\n";
    }
    const struct {
        const char* name;
        rlim_t limit;
        const char* failed;
    } cases[] = {
        {"both fail", 4096, "tile_1001.obj"},
        {"second fails", static_cast<rlim_t>(tile1001.size() + 1000), "tile_u100_v0.obj"},
    };
    for (const char* threads : {"1", "2"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", writer threads " + threads);
            TempDir folder;
            writeFile(folder.file("output.obj"), source);
            writeFile(folder.file("tile_1001.obj"), "an earlier complete tile file\n");
            writeFile(folder.file("tile_u100_v0.obj"), "another earlier one\n");
            const ChildRun run = runInChild([&] {
                ::setenv("QUORVANE_THREADS", threads, 1);
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.limit, c.limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
                return processUvTiles(folder.prefix().c_str(), 1.0) == 1.0f ? 0 : 3;
            });
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                                      "\nwriting: " + folder.file("tile_u100_v0.obj") + "\n\nCannot write the file: " +
                                      folder.file(c.failed));
            EXPECT_FALSE(hasPartFiles(folder));
            EXPECT_EQ(readFile(folder.file("tile_u100_v0.obj")), "another earlier one\n");
            const bool firstFailed = std::string(c.failed) == "tile_1001.obj";
            EXPECT_EQ(readFile(folder.file("tile_1001.obj")), firstFailed ? "an earlier complete tile file\n" : tile1001);
        }
    }
}

// A tile file that cannot be created ends the pass, whose earlier files are still finished; when
// finishing one of them fails too, both failures are reported, in the order they happened; with
// one writer thread, and with one for each file.
TEST(Failures, ACreateFailureAndAWriteFailureInOnePassAreBothReported) {
    std::string source;
    for (int i = 0; i < 3000; ++i) source += "vt 0.5 0.5\nvt 1.5 0.5\nvt 2.5 0.5\n";
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string("writer threads ") + threads);
        TempDir folder;
        writeFile(folder.file("output.obj"), source);
        fs::create_directory(folder.file("tile_1003.obj"));
        const ChildRun run = runInChild([&] {
            ::setenv("QUORVANE_THREADS", threads, 1);
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
            return processUvTiles(folder.prefix().c_str(), 1.0) == 1.0f ? 0 : 3;
        });
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                                  "\nwriting: " + folder.file("tile_1002.obj") + "\nwriting: " + folder.file("tile_1003.obj") +
                                  "\n\nCannot open the file: " + folder.file("tile_1003.obj") +
                                  "\nCannot write the file: " + folder.file("tile_1001.obj"));
        EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"output.obj", "tile_1003.obj"}));
    }
}

#endif

TEST(Failures, PathsOfAnyLengthWorkUntilTheSystemRefusesThem) {
    TempDir root;
#if !defined(_WIN32)  // Windows refuses narrow paths beyond 260 bytes unless long paths are enabled
    std::string deep = root.path();
    while (deep.size() < 700) deep += "/a-folder-with-a-rather-long-name-to-pass-255-bytes";
    fs::create_directories(deep);
    writeFile(deep + "/output.obj", "vt 0.5 0.5\n");
    const ChildRun run = processInChild(deep + "/");
    EXPECT_EQ(run.output, "Opening file:" + deep + "/output.obj\nwriting: " + deep + "/tile_1001.obj\n");
    EXPECT_EQ(readFile(deep + "/tile_1001.obj"), platformText("vt 0.500000 0.500000\n"));
#endif

    const std::string tooLong = root.path() + "/" + std::string(5000, 'x') + "/";
    EXPECT_EQ(processInChild(tooLong).output, "\nCannot open the file: " + tooLong + "output.obj");
}

// Tile file names up to the longest the folder takes are written, though "<name>.part-<16 hex
// digits>", the temporary name of a shorter one, would not fit.
TEST(Failures, TileNamesAsLongAsTheFolderTakesAreWritten) {
    const std::vector<Tile> tiles{{0, 0}, {1, 0}};
    for (const std::size_t spare : {0, 1, 21, 22, 40}) {
        TempDir folder;
        const std::string literal(longestNameIn(folder) - spare - std::string_view("1001.obj").size(), 'n');
        SCOPED_TRACE(literal.size());
        writeFile(folder.file("output.obj"), oneCoordinatePerTile(tiles));
        SplitOptions options;
        options.names = TileNames::fromTemplate(literal + "<UDIM>.obj");
        const Split split = splitFolder(folder, options);
        EXPECT_EQ(failuresText(split.result.errors), "");
        EXPECT_EQ(listFolder(folder.path()),
                  (std::vector<std::string>{literal + "1001.obj", literal + "1002.obj", "output.obj"}));
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(readFile(folder.file(literal + std::to_string(1001 + i) + ".obj")), expectedTileFile(tiles, i));
        }
    }
}

// Each output of the library, written beside the source "output.obj" in a folder: its file name,
// and how it is written (the library's failures).
struct OutputCase {
    const char* what;
    const char* name;
    std::function<std::vector<Error>(const TempDir&)> write;
};

std::vector<OutputCase> outputCases() {
    const auto asset = [](AssetFormat format) {
        return [format](const TempDir& folder) {
            AssetOptions options;
            options.format = format;
            return writeAsset(folder.file("output.obj"), folder.prefix(), options).errors;
        };
    };
    return {
        {"a tile file", "tile_1001.obj", [](const TempDir& folder) { return splitFolder(folder).result.errors; }},
        {"the cut mesh", "output.cut.obj",
         [](const TempDir& folder) { return cut(folder.file("output.obj"), folder.file("output.cut.obj")).errors; }},
        {"a glb", "output.glb", asset(AssetFormat::Glb)},
        {"a gltf", "output.gltf", asset(AssetFormat::Gltf)},
        {"a gltf's buffer", "output.bin", asset(AssetFormat::Gltf)},
        {"a usda", "output.usda", asset(AssetFormat::Usda)},
        {"an OBJ with materials", "output.materials.obj", asset(AssetFormat::ObjWithMaterials)},
        {"an OBJ's material library", "output.materials.mtl", asset(AssetFormat::ObjWithMaterials)},
    };
}

// What stands at an output's path before the output is written; false when this machine cannot
// make it.
struct Occupant {
    const char* what;
    std::function<bool(const TempDir&, const std::string& path)> make;
    std::error_code refusal;  // empty: replaced by the output
};

std::vector<Occupant> occupants() {
    std::vector<Occupant> all = {
        {"a regular file", [](const TempDir&, const std::string& path) { writeFile(path, "older"); return true; }, {}},
        {"a folder", [](const TempDir&, const std::string& path) { return fs::create_directory(path); },
         std::make_error_code(std::errc::is_a_directory)},
    };
#if !defined(_WIN32)
    const std::error_code notAFile = make_error_code(Errc::notRegularFile);
    const auto linkTo = [](const std::string& target) {
        return [target](const TempDir& folder, const std::string& path) {
            writeFile(folder.file("kept.txt"), "kept");
            fs::create_directory(folder.file("kept"));
            fs::create_symlink(target, path);
            return true;
        };
    };
    const std::vector<Occupant> posixOnly = {
        {"a link to a regular file", linkTo("kept.txt"), notAFile},
        {"a link to nothing", linkTo("nowhere"), notAFile},
        {"a link to a folder", linkTo("kept"), notAFile},
        {"a pipe", [](const TempDir&, const std::string& path) { return makePipe(path); }, notAFile},
        {"a device", [](const TempDir&, const std::string& path) { return makeNullDevice(path); }, notAFile},
        {"a socket", [](const TempDir&, const std::string& path) { return makeSocket(path); }, notAFile},
        // As /dev/stdout is one.
        {"a link to a device",
         [](const TempDir& folder, const std::string& path) {
             return makeNullDevice(folder.file("null")) && ::symlink("null", path.c_str()) == 0;
         },
         notAFile},
    };
    all.insert(all.end(), posixOnly.begin(), posixOnly.end());
#endif
    return all;
}

// Every output refuses a path that holds anything but a regular file, before writing anything:
// the path and everything else in the folder stay as they were, and the failure names the path
// (for a tile file, in the host's words too). A regular file is replaced.
TEST(Failures, AnOutputNeverReplacesWhatIsNotARegularFile) {
    const std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n";
    for (const OutputCase& output : outputCases()) {
        for (const Occupant& occupant : occupants()) {
            SCOPED_TRACE(std::string(output.what) + " over " + occupant.what);
            TempDir folder;
            writeFile(folder.file("output.obj"), mesh);
            const std::string path = folder.file(output.name);
            if (!occupant.make(folder, path)) {
                std::cout << "skipped " << occupant.what << ": this machine cannot make one\n";
                continue;
            }
            const auto before = folderView(folder.path());
            const std::vector<Error> errors = output.write(folder);
            if (!occupant.refusal) {
                EXPECT_EQ(failuresText(errors), "");
                EXPECT_EQ(seenAt(path).type, fs::file_type::regular);
                EXPECT_NE(readFile(path), "older");
                continue;
            }
            EXPECT_EQ(folderView(folder.path()), before);
            if (errors.size() != 1) {
                ADD_FAILURE() << "not refused once: " << failuresText(errors);
                continue;
            }
            EXPECT_EQ(errors.front().step, Error::Step::CreateOutput);
            EXPECT_EQ(errors.front().path, path);
            EXPECT_EQ(errors.front().cause, occupant.refusal) << errors.front().cause.message();
            if (std::string(output.name) != "tile_1001.obj") continue;
            const ChildRun run = processInChild(folder.prefix());
            EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + path +
                                      "\n\nCannot open the file: " + path);
            EXPECT_EQ(folderView(folder.path()), before);
        }
    }
}

#if !defined(_WIN32)
// A name taken while its file is written is checked again just before the rename, as when the
// file was made: here a link put there once the tile file is begun stays, and the split says it
// could not make that file.
TEST(Failures, ATileNameTakenWhileItsFileIsWrittenIsLeftAsItIs) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\n");
    writeFile(folder.file("kept.txt"), "kept");
    const std::string path = folder.file("tile_1001.obj");
    SplitOptions options;
    options.observer = [&](const Event& event) {
        if (event.kind == Event::Kind::Writing && !exists(path)) fs::create_symlink("kept.txt", path);
    };
    const Split split = splitFolder(folder, options);
    ASSERT_EQ(split.result.errors.size(), 1u) << failuresText(split.result.errors);
    EXPECT_EQ(split.result.errors.front().step, Error::Step::CreateOutput);
    EXPECT_EQ(split.result.errors.front().cause, make_error_code(Errc::notRegularFile));
    EXPECT_EQ(split.messages, "Opening file:" + folder.file("output.obj") + "\nwriting: " + path + "\n\nCannot open the file: " + path);
    EXPECT_EQ(seenAt(path).type, fs::file_type::symlink);
    EXPECT_EQ(readFile(folder.file("kept.txt")), "kept");
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"kept.txt", "output.obj", "tile_1001.obj"}));
}
#endif

TEST(CreateDatFile, CreatesOrEmptiesAndOtherwiseDoesNothing) {
    TempDir folder;
    writeFile(folder.file("full.dat"), "old content");
    EXPECT_EQ(createDatFile(folder.file("full.dat").c_str()), 0.0f);
    EXPECT_EQ(readFile(folder.file("full.dat")), "");
    EXPECT_EQ(createDatFile(folder.file("new.dat").c_str()), 0.0f);
    EXPECT_TRUE(exists(folder.file("new.dat")));
    EXPECT_EQ(createDatFile(folder.file("missing/x.dat").c_str()), 0.0f);
    EXPECT_EQ(createDatFile(""), 0.0f);
    EXPECT_EQ(createDatFile(folder.path().c_str()), 0.0f);  // a folder stays a folder
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"full.dat", "new.dat"}));
}

// The source reached through a link under a tile file's name is that tile file: it is not
// replaced while it is read, and the split says it could not make it.
TEST(Failures, ATileFileThatIsTheSourceThroughALinkIsNotReplaced) {
    const std::string mesh = "vt 0.5 0.5\nvt 0.25 0.5\n";
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        TempDir folder;
        writeFile(folder.file("tile_1001.obj"), mesh);
        std::error_code linkFailed;
        if (symbolic) {
            fs::create_symlink("tile_1001.obj", folder.file("output.obj"), linkFailed);
        } else {
            fs::create_hard_link(folder.file("tile_1001.obj"), folder.file("output.obj"), linkFailed);
        }
        if (linkFailed) GTEST_SKIP() << "no links here: " << linkFailed.message();
        const ChildRun run = processInChild(folder.prefix());
        EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                                  "\n\nCannot open the file: " + folder.file("tile_1001.obj"));
        EXPECT_EQ(readFile(folder.file("tile_1001.obj")), mesh);
        EXPECT_FALSE(hasPartFiles(folder));
    }
}

#if !defined(_WIN32)
// A tile file that the host may not write is left as it is and reported, and the split stops
// there, as for a folder of that name. Run as root, the child takes another user, for whom the
// file's permissions count.
TEST(Failures, ATileFileTheHostMayNotWriteIsLeftAsItIs) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
    writeFile(folder.file("tile_1001.obj"), "kept\n");
    fs::permissions(folder.file("tile_1001.obj"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder.path(), fs::perms::all);
    const ChildRun run = runInChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 4;
        return processUvTiles(folder.prefix().c_str(), 1.0) == 1.0f ? 0 : 3;
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                              "\n\nCannot open the file: " + folder.file("tile_1001.obj"));
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")), "kept\n");
    EXPECT_FALSE(exists(folder.file("tile_1002.obj")));
    EXPECT_FALSE(hasPartFiles(folder));
}
#endif

}  // namespace
}  // namespace quorvane::test
