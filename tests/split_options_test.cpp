// The options of `quorvane split`: naming schemes and templates, coordinates moved into 0 to 1,
// an output folder, a dry run, and several meshes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> objFilesIn(const std::string& folder, const std::string& except) {
    std::vector<std::string> names = listFolder(folder);
    std::erase_if(names, [&](const std::string& name) { return name == except; });
    return names;
}

// Tiles (0, 0), (1, 2) and (10, 0).
const char* const threeTiles = "vt 0.5 0.5\nvt 1.25 2.5\nvt 10.5 0.5\n";

TEST(SplitOptions, NamesTileFilesByEachSchemeAndTemplate) {
    const struct {
        const char* names;
        std::vector<std::string> files;  // sorted
    } cases[] = {
        {"udim", {"tile_1001.obj", "tile_1022.obj", "tile_u10_v0.obj"}},
        {"uv", {"tile_u0_v0.obj", "tile_u10_v0.obj", "tile_u1_v2.obj"}},
        {"uvtile", {"tile_u11_v1.obj", "tile_u1_v1.obj", "tile_u2_v3.obj"}},
        {"<name>.<UDIM>.obj", {"head.1001.obj", "head.1022.obj", "head.u10_v0.obj"}},
        {"<name>_<U>_<V>.obj", {"head_11_1.obj", "head_1_1.obj", "head_2_3.obj"}},
        {"<UVTILE>-<uvtile>.obj", {"u11_v1-u10_v0.obj", "u1_v1-u0_v0.obj", "u2_v3-u1_v2.obj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        TempDir folder;
        writeFile(folder.file("head.obj"), threeTiles);
        const ChildRun run = runTool({"split", folder.file("head.obj"), "--names", c.names});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(objFilesIn(folder.path(), "head.obj"), c.files);
    }
}

TEST(SplitOptions, OffsetMovesEachTilesCoordinatesIntoZeroToOne) {
    TempDir folder;
    // A face over the line u = 1, in tile 1002 by its centre: by faces, its corner at u 0.95 goes
    // with it, to -0.05.
    writeFile(folder.file("output.obj"), "vt 1.25 2.5\nvt 0.95 0.1\nvt 1.35 0.1\nvt 1.35 0.9\nf 1/2 2/3 3/4\n");
    const ChildRun byCoordinates = runTool({"split", folder.path(), "--offset", "--by", "coordinates"});
    ASSERT_EQ(byCoordinates.exitCode, 0) << byCoordinates.errors;
    EXPECT_EQ(readFile(folder.file("tile_1022.obj")),
              platformText("vt 0.250000 0.500000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\n"
                           "f 1/2 2/3 3/4\n"));
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")),
              platformText("vt 0.000000 0.000000\nvt 0.950000 0.100000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\n"
                           "f 1/2 2/3 3/4\n"));

    const ChildRun byFaces = runTool({"split", folder.path(), "--offset"});  // by faces, the tool's default
    ASSERT_EQ(byFaces.exitCode, 0) << byFaces.errors;
    EXPECT_EQ(readFile(folder.file("tile_1002.obj")),
              platformText("vt 0.000000 0.000000\nvt -0.050000 0.100000\nvt 0.350000 0.100000\nvt 0.350000 0.900000\n"
                           "f 1/2 2/3 3/4\n"));

    // Far from tile 1001 a corner outside its face's tile (u = 128, by the face's middle) is moved
    // exactly, not in float steps of 2^-16 (in float arithmetic: -127.244751).
    TempDir far;
    writeFile(far.file("output.obj"), "vt 256.5 0.5\nvt 0.7552468733 0.25\nvt 256.9 0.75\nf 1/1 2/2 3/3\n");
    const ChildRun farRun = runTool({"split", far.path(), "--offset", "--by", "faces", "--names", "m<u>_<v>.obj"});
    ASSERT_EQ(farRun.exitCode, 0) << farRun.errors;
    EXPECT_EQ(readFile(far.file("m128_0.obj")),
              platformText("vt 128.500000 0.500000\nvt -127.244753 0.250000\nvt 128.899994 0.750000\nf 1/1 2/2 3/3\n"));

    // Coordinates one after another in one tile, after the first line: moved all the same.
    TempDir run;
    writeFile(run.file("output.obj"), "o a\nvt 1.25 2.5\nvt 1.500000 2.250000\nvt 0.5 0.5\n");
    ASSERT_EQ(runTool({"split", run.path(), "--offset"}).exitCode, 0);
    EXPECT_EQ(readFile(run.file("tile_1022.obj")),
              platformText("o a\nvt 0.250000 0.500000\nvt 0.500000 0.250000\nvt 0.000000 0.000000\n"));
    EXPECT_EQ(readFile(run.file("tile_1001.obj")),
              platformText("o a\nvt 0.000000 0.000000\nvt 0.000000 0.000000\nvt 0.500000 0.500000\n"));
}

// The tool splits by faces unless asked for the plug-in's rule: a quad of tile 1001 whose corners
// lie on the tile's right and upper lines gives one file, where by coordinates those corners
// also lie in 1002, 1011 and 1012 and give three files with no face of their own.
TEST(SplitOptions, SplitsByFacesUnlessAskedForTheHostsRule) {
    const std::string quad = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    const struct {
        std::vector<std::string> by;
        std::vector<std::string> files;
    } cases[] = {
        {{}, {"tile_1001.obj"}},
        {{"--by", "faces"}, {"tile_1001.obj"}},
        {{"--by", "coordinates"}, {"tile_1001.obj", "tile_1002.obj", "tile_1011.obj", "tile_1012.obj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by.empty() ? "default" : c.by[1]);
        TempDir folder;
        writeFile(folder.file("output.obj"), quad);
        std::vector<std::string> arguments = {"split", folder.path()};
        arguments.insert(arguments.end(), c.by.begin(), c.by.end());
        const ChildRun run = runTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(objFilesIn(folder.path(), "output.obj"), c.files);
    }
    const ChildRun help = runTool({"split", "--help"});
    EXPECT_NE(help.output.find("--by coordinates writes what the plug-in writes"), std::string::npos) << help.output;
}

TEST(SplitOptions, WritesIntoAnOutputFolderMadeIfMissing) {
    TempDir root;
    writeFile(root.file("output.obj"), threeTiles);
    const std::string out = root.file("made/for/tiles");
    const ChildRun run = runTool({"split", root.path(), "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(listFolder(out), (std::vector<std::string>{"tile_1001.obj", "tile_1022.obj", "tile_u10_v0.obj"}));
    EXPECT_EQ(listFolder(root.path()), (std::vector<std::string>{"made", "output.obj"}));
    EXPECT_NE(run.output.find("writing: " + out + "/tile_1001.obj\n"), std::string::npos) << run.output;

    // A folder that cannot be made: a file stands where it would go.
    writeFile(root.file("plain"), "a file");
    const ChildRun blocked = runTool({"split", root.path(), "--out", root.file("plain/tiles")});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_EQ(blocked.errors.rfind("quorvane: cannot make the output folder " + root.file("plain/tiles") + ": ", 0), 0u)
        << blocked.errors;
}

TEST(SplitOptions, DryRunSaysWhatWouldBeWrittenAndWritesNothing) {
    TempDir folder;
    writeFile(folder.file("output.obj"), threeTiles);
    const ChildRun run = runTool({"split", folder.path(), "--dry-run", "--names", "uv", "--out", folder.file("out")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string out = folder.file("out") + "/";
    EXPECT_EQ(run.output, "would write: " + out + "tile_u0_v0.obj\nwould write: " + out + "tile_u1_v2.obj\nwould write: " +
                              out + "tile_u10_v0.obj\n");
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"output.obj"});
}

// Three meshes on three workers, one of them missing: the others are split, each mesh's
// messages come together, and the summary names the one that failed.
TEST(SplitOptions, SplitsSeveralMeshesAtOnceAndNamesTheOneThatFailed) {
    TempDir folder;
    for (const char* name : {"a", "b"}) {
        fs::create_directory(folder.file(name));
        std::string mesh;
        for (int i = 0; i < 20; ++i) mesh += "vt " + std::to_string(i % 5) + ".5 0.5\n";
        writeFile(folder.file(name) + "/output.obj", mesh);
    }
    const std::string missing = folder.file("missing.obj");
    const ChildRun run = runTool({"split", "-j", "3", folder.file("a"), missing, folder.file("b")});
    EXPECT_EQ(run.exitCode, 1);
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(objFilesIn(folder.file(name), "output.obj").size(), 5u);
        // The mesh's messages in one piece.
        std::string block = "Opening file:" + folder.file(name) + "/output.obj\n";
        for (int u = 0; u < 5; ++u) block += "writing: " + folder.file(name) + "/tile_100" + std::to_string(u + 1) + ".obj\n";
        EXPECT_NE(run.output.find(block), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("Cannot"), std::string::npos) << "a failure said on standard output: " << run.output;
    EXPECT_NE(run.errors.find("quorvane: cannot open the source " + missing + ": "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("quorvane: 3 meshes, 10 tile files, "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("; 1 failed: " + missing + "\n"), std::string::npos) << run.errors;
}

// A mesh with one face, in tile 1001.
const char* const oneFace = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n";

// Meshes of one call whose files (tile files, or the files of a one-file format, with the names
// each format gives them) may be the same files, or a file named as another mesh's source:
// refused before anything is written (status 2), or, where only a mesh's own tiles show it, that
// mesh fails before writing (status 1). Every source stays as it was.
TEST(SplitOptions, NeverLetsOneMeshOfACallWriteAnothersFile) {
    const std::string face = oneFace;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> sources;  // path in the folder, text
        std::vector<std::string> arguments;                         // after the sources
        int status;
        std::vector<std::string> written;  // tile files, in the folder or in o/
    } cases[] = {
        {"one <name> from x.obj and from x", {{"p/x.obj", "vt 0.5 0.5\n"}, {"q/x", "vt 0.25 0.25\n"}},
         {"--out", "o", "--names", "<name>_<UDIM>.obj"}, 2, {}},
        {"a tile file named as the other source", {{"m.obj", "vt 0.5 0.5\n"}, {"m_1001.obj", "vt 0.25 0.25\n"}},
         {"--names", "<name>_<UDIM>.obj"}, 2, {}},
        {"names that meet for other tiles", {{"a1.obj", "vt 2.5 0.5\n"}, {"a.obj", "vt 12.5 0.5\n"}},
         {"--names", "<name><u>_<v>.obj"}, 1, {}},  // a1 2_0 and a 12_0: one name each may write
        {"only one mesh's tiles meet the other's names", {{"a1.obj", "vt 2.5 0.5\n"}, {"a.obj", "vt 1.5 0.5\n"}},
         {"--names", "<name><u>_<v>.obj"}, 1, {"a1_0.obj"}},  // a's a1_0; a1's a12_0 may be a's
        {"names apart", {{"a.obj", "vt 0.5 0.5\n"}, {"b.obj", "vt 0.5 0.5\n"}}, {"--names", "<name>_<UDIM>.obj"}, 0,
         {"a_1001.obj", "b_1001.obj"}},
        // A run again over a folder: the last run's OBJ with materials is a source now.
        {"an OBJ with materials named as the other source", {{"m.materials.obj", face}, {"m.obj", face}},
         {"--content", "materials"}, 2, {}},
        {"a material library named as the other source", {{"m.obj", face}, {"m.materials.mtl", face}},
         {"--content", "materials"}, 2, {}},
        {"a usda named as the other source", {{"m.obj", face}, {"m.usda", face}}, {"--format", "usda"}, 2, {}},
        {"a glb named as the other source", {{"m.glb", face}, {"m.obj", face}}, {"--format", "glb"}, 2, {}},
        {"a glTF buffer named as the other source", {{"m.obj", face}, {"m.bin", face}}, {"--format", "gltf"}, 2, {}},
        {"a glTF buffer named as the other source in the output folder", {{"m.obj", face}, {"o/m.bin", face}},
         {"--format", "gltf", "--out", "o"}, 2, {}},
        // Blanks become "_" in a library's name: both meshes' libraries are "a_b.materials.mtl".
        {"one material library for two meshes", {{"a b.obj", face}, {"a_b.obj", face}}, {"--content", "materials"}, 2, {}},
        {"files apart", {{"a b.obj", face}, {"a_c.obj", face}}, {"--content", "materials"}, 0,
         {"a b.materials.obj", "a_b.materials.mtl", "a_c.materials.obj", "a_c.materials.mtl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::vector<std::string> arguments = {"split"};
        std::vector<std::string> expected = c.written;
        for (const auto& [path, text] : c.sources) {
            fs::create_directories(fs::path(folder.file(path)).parent_path());
            writeFile(folder.file(path), text);
            arguments.push_back(folder.file(path));
            if (path.find('/') == std::string::npos) expected.push_back(path);
            if (path.rfind("o/", 0) == 0) expected.push_back(path.substr(2));
        }
        for (const std::string& argument : c.arguments) arguments.push_back(argument == "o" ? folder.file("o") : argument);
        const ChildRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, c.status) << run.errors;
        for (const auto& [path, text] : c.sources) EXPECT_EQ(readFile(folder.file(path)), text) << path;
        std::vector<std::string> files;
        for (const std::string& name : listFolder(folder.path())) {
            if (fs::is_regular_file(folder.file(name))) files.push_back(name);
        }
        if (fs::exists(folder.file("o"))) {
            for (const std::string& name : listFolder(folder.file("o"))) files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
    }
}

// Which file one mesh would take from another, said once, with status 2, before anything is
// written: the library's name as written, blanks made "_", shared by two meshes; and on POSIX a
// source reached through a link, which is the file the link names, so that a file of another
// mesh of that name would replace it all the same.
TEST(SplitOptions, SaysWhichFileOneMeshWouldTakeFromAnother) {
    {
        TempDir folder;
        writeFile(folder.file("a b.obj"), oneFace);
        writeFile(folder.file("a_b.obj"), oneFace);
        const ChildRun run = runTool({"split", folder.file("a b.obj"), folder.file("a_b.obj"), "--content", "materials"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "quorvane: the meshes " + folder.file("a b.obj") + " and " + folder.file("a_b.obj") +
                                  " would write the same file " + folder.file("a_b.materials.mtl") + "; give each its own folder\n");
        EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"a b.obj", "a_b.obj"}));
    }
#if !defined(_WIN32)
    {
        TempDir folder;
        writeFile(folder.file("m.obj"), oneFace);
        writeFile(folder.file("m.usda"), oneFace);  // a mesh under that name
        fs::create_symlink("m.usda", folder.file("link.obj"));
        const ChildRun run = runTool({"split", folder.file("m.obj"), folder.file("link.obj"), "--format", "usda"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "quorvane: the file " + folder.file("m.usda") + " of " + folder.file("m.obj") +
                                  " would replace the source " + folder.file("link.obj") +
                                  "; give the meshes their own folders or names\n");
        EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"link.obj", "m.obj", "m.usda"}));
        EXPECT_EQ(readFile(folder.file("m.usda")), oneFace);
    }
    {
        TempDir folder;
        fs::create_directory(folder.file("a"));
        fs::create_directory(folder.file("b"));
        writeFile(folder.file("a/output.obj"), "vt 0.5 0.5\n");
        writeFile(folder.file("a/tile_1001.obj"), "vt 0.25 0.25\n");
        fs::create_symlink("../a/tile_1001.obj", folder.file("b/output.obj"));
        const ChildRun run = runTool({"split", folder.file("a"), folder.file("b")});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errors, "quorvane: a tile file of " + folder.file("a") + " may be named as the source " +
                                  folder.file("b/output.obj") + " and would replace it; give the meshes their own "
                                  "folders or names\n");
        EXPECT_EQ(readFile(folder.file("a/tile_1001.obj")), "vt 0.25 0.25\n");
        EXPECT_EQ(listFolder(folder.file("a")), (std::vector<std::string>{"output.obj", "tile_1001.obj"}));
        EXPECT_EQ(listFolder(folder.file("b")), std::vector<std::string>{"output.obj"});
    }
#endif
}

#if !defined(_WIN32)  // Windows has no small limit on open files
// Under a low limit of open files that cannot be raised, a batch splits fewer meshes at once (or,
// where even one does not fit, writes fewer files a pass) rather than fail for want of them.
TEST(SplitOptions, WaitsForOpenFilesRatherThanFailForThem) {
    const struct {
        int limit;
        int meshes;
    } cases[] = {{256, 20}, {24, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ulimit -n " + std::to_string(c.limit));
        TempDir folder;
        std::string mesh;
        for (int tile = 0; tile < 64; ++tile) mesh += "vt " + std::to_string(tile % 10) + ".5 " + std::to_string(tile / 10) + ".5\n";
        std::vector<std::string> arguments = {QUORVANE_TOOL_PATH, "split", "-j", "20"};
        for (int m = 0; m < c.meshes; ++m) {
            const std::string meshFolder = folder.file("m" + std::to_string(m));
            fs::create_directory(meshFolder);
            writeFile(meshFolder + "/output.obj", mesh);
            arguments.push_back(meshFolder);
        }
        // The limit is set in the child itself, soft and hard, so that it also holds where the
        // tool runs under an emulator.
        const ChildRun run = runInChild([&] {
            const rlimit limit{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 126;
            execProgram(arguments);
        });
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        for (int m = 0; m < c.meshes; ++m) {
            EXPECT_EQ(objFilesIn(folder.file("m" + std::to_string(m)), "output.obj").size(), 64u) << m;
        }
    }
}
#endif

}  // namespace
}  // namespace quorvane::test
