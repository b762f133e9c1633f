/*
 * Runs the quorvane command-line tool as a separate process and checks, byte for byte, its exit
 * status, standard output, standard error and the files it leaves behind. Each test builds inputs
 * in a TempDir, runs the tool through runTool (or runInChild and runOnTerminal for limits and
 * terminals), then compares the results. The checks keep one split between the streams: results
 * that pipelines read go to standard output, and each failure is one "quorvane: " sentence on
 * standard error. The statuses checked are 0 for success, 1 when a source cannot be opened or an
 * output cannot be written, and 2 for misuse and refusals. Tests that need forkpty, rlimits,
 * devices or symlinks build only outside Windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#  include <pty.h>
#  include <csignal>
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <termios.h>
#  include <unistd.h>
#endif

#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// What the tool prints on standard error for a failure: one line, "quorvane: " and what failed,
// then the system's own wording of the cause, which differs between platforms.
void expectFailureSentence(const std::string& errors, const std::string& start) {
    // The sentence must begin with the expected text word for word; the cause after it is platform
    // wording, so its text is not compared.
    EXPECT_EQ(errors.substr(0, start.size()), start) << errors;
    // Longer than the start plus one character means at least one character of cause before the
    // closing newline: "start" followed only by "\n" fails here.
    EXPECT_GT(errors.size(), start.size() + 1) << "no cause given: " << errors;
    // The first newline must be the last character, so the message is exactly one line and ends
    // with a line break; output without a newline gives npos and fails.
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "not one line: " << errors;
}

// Builds the label that SCOPED_TRACE shows, so a failing case in a table loop names its arguments:
// {"split", "x"} gives "split x ", with a trailing space, and no arguments give "".
std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += argument + " ";
    return text;
}

// Follows every usage error (status 2) on standard error, but never follows a refusal; the tables
// below check both cases.
const char* const usageHint = "Run 'quorvane --help' for the commands, or 'quorvane COMMAND --help' for one.\n";

// Help and version go to standard output with status 0 and nothing on standard error; every misuse
// goes to standard error with status 2 and nothing on standard output.
TEST(Tool, ShowsHelpOnStandardOutputAndUsageErrorsOnStandardError) {
    const ChildRun overview = runTool({"--help"});
    ASSERT_EQ(overview.exitCode, 0);
    EXPECT_EQ(overview.errors, "");
    EXPECT_NE(overview.output.find("Usage: quorvane [OPTIONS] SUBCOMMAND\n"), std::string::npos) << overview.output;
    // Each command must show up in the overview on its own line, indented by two spaces and
    // followed by a space, so a command named only inside another line's text does not count.
    for (const char* command : {"split", "tiles", "check", "clean-name", "version"}) {
        EXPECT_NE(overview.output.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }

    // --help or -h after a command shows that command's help even when other arguments come first,
    // as the "split x --names uv --help" case checks; "help COMMAND" does the same.
    const struct {
        std::vector<std::string> arguments;
        std::string usage;  // the usage line of the help shown
    } helps[] = {
        {{"-h"}, "Usage: quorvane [OPTIONS] SUBCOMMAND\n"},
        {{"help"}, "Usage: quorvane [OPTIONS] SUBCOMMAND\n"},
        {{"split", "--help"}, "Usage: quorvane split [OPTIONS] PATH...\n"},
        {{"split", "x", "--names", "uv", "--help"}, "Usage: quorvane split [OPTIONS] PATH...\n"},
        {{"tiles", "-h"}, "Usage: quorvane tiles [OPTIONS] PATH\n"},
        {{"check", "--help"}, "Usage: quorvane check [OPTIONS] PATH\n"},
        {{"help", "clean-name"}, "Usage: quorvane clean-name [OPTIONS] NAME\n"},
        {{"version", "--help"}, "Usage: quorvane version [OPTIONS]\n"},
    };
    for (const auto& c : helps) {
        SCOPED_TRACE(joined(c.arguments));
        const ChildRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.usage), std::string::npos) << run.output;
        EXPECT_EQ(run.errors, "");
    }
    // The --version option prints exactly the same line as the version command below.
    const ChildRun version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "quorvane 1.0\n");

    // The folder stays empty for the whole test; the check after the refusals shows that no misuse
    // wrote anything into it.
    TempDir folder;
    // The tool's own sentences, word for word.
    const struct {
        // Exact sentences: an unknown command stays unknown even with --help after it, and a close
        // misspelling such as "splt" or "--jsn" gets a "did you mean" suggestion.
        std::vector<std::string> arguments;
        std::string error;
    } misuses[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"frobnicate", "--help"}, "unknown command 'frobnicate'"},
        {{"splt", folder.path()}, "unknown command 'splt'; did you mean 'split'?"},
        {{"help", "nope"}, "unknown command 'nope'"},
        {{"split", folder.path(), "--fast"}, "unknown option '--fast'"},
        {{"split", folder.path(), "--no-sync"}, "unknown option '--no-sync'; did you mean '--sync'?"},
        {{"split", folder.path(), "--content", "faces", "--by", "coordinates"},
         "--content faces keeps each face's coordinates with its face: it splits by faces, not --by coordinates"},
        {{"tiles", "-x"}, "unknown option '-x'"},
        {{"tiles", folder.path(), "--jsn"}, "unknown option '--jsn'; did you mean '--json'?"},
        {{"check", folder.path(), "--picture", "x.png"}, "unknown option '--picture'"},
        {{"check", folder.path(), "--json", "--format", "sarif"}, "--json and --format sarif ask for two formats"},
        {{"split", folder.path(), "--format", "glb", "--content", "faces"}, "--content is for --format obj"},
        {{"split", folder.path(), "--format", "usda", "--content", "materials"}, "--content materials is for --format obj"},
        {{"split", folder.path(), "--format", "gltf", "--by", "coordinates"},
         "--by is for tile files: one file's parts take each face by its tile"},
        {{"split", folder.path(), "--texture", "<UDIM>.png"},
         "--texture names the textures of one file's parts: it needs --format gltf, glb or usda, or --content materials"},
        {{"split", folder.path(), "--names", "<material>_<UDIM>.obj"},
         "<material> names the parts of one file (--format gltf, glb or usda, or --content materials), not tile files"},
        {{"split", folder.path(), "--max-cut-tiles", "4"}, "--max-cut-tiles is for --cut"},
        {{"split", folder.path(), "--format", "usda", "--clip-corners", "5"},
         "--clip-corners is for glTF (--format gltf or glb): only glTF's faces are triangulated"},
        {{"split", folder.path(), "--format", "glb", "--unit", "cm"},
         "--unit is for USD (--format usda): glTF's unit is the meter, and OBJ has none"},
        {{"split", folder.path(), "--unit", "m"}, "--unit is for USD (--format usda): glTF's unit is the meter, and OBJ has none"},
    };
    for (const auto& c : misuses) {
        SCOPED_TRACE(joined(c.arguments));
        const ChildRun run = runTool(c.arguments);
        // Status 2, a silent standard output, and the sentence followed at once by the usage hint.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "quorvane: " + c.error + "\n" + usageHint);
    }
    // Those CLI11 words: the tool says which argument is wrong, in whatever words CLI11's version
    // has, and how to get help.
    const struct {
        // For these cases the wording belongs to the argument parser, so only the named argument
        // is checked, not the full sentence.
        std::vector<std::string> arguments;
        std::string names;  // what the sentence must name
    } parseErrors[] = {
        {{}, "ubcommand"},
        {{"split"}, "PATH"},
        {{"split", folder.path(), "--names"}, "--names"},
        {{"split", folder.path(), "--by", "edges"}, "--by"},
        {{"split", folder.path(), "--content", "some"}, "--content"},
        {{"split", folder.path(), "-j", "0"}, "--jobs"},
        {{"split", folder.path(), "--out", ""}, "--out"},
        {{"split", folder.path(), "--format", "glb", "--clip-corners", "-1"}, "--clip-corners"},
        {{"split", folder.path(), "--format", "usda", "--unit", "km"}, "--unit"},
        {{"tiles"}, "PATH"},
        {{"tiles", folder.path(), "--list"}, "--list"},
        {{"tiles", folder.path(), "--list", "-1"}, "--list"},
        {{"check", folder.path(), folder.path()}, "PATH"},
        {{"clean-name", "a", "b"}, "b"},
        {{"version", "x"}, "x"},
    };
    for (const auto& c : parseErrors) {
        SCOPED_TRACE(joined(c.arguments));
        const ChildRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        // rfind at position 0 checks for a prefix: it returns 0 only when the errors begin with
        // "quorvane: ".
        EXPECT_EQ(run.errors.rfind("quorvane: ", 0), 0u) << run.errors;
        // "ubcommand" matches the word whether or not it starts with a capital letter.
        EXPECT_NE(run.errors.find(c.names), std::string::npos) << run.errors;
        // Asserted first so the substr below gets a start inside the string; if the errors were
        // shorter than the hint, size minus hint size would wrap around and substr would throw.
        ASSERT_GE(run.errors.size(), std::string(usageHint).size());
        EXPECT_EQ(run.errors.substr(run.errors.size() - std::string(usageHint).size()), usageHint) << run.errors;
        // Exactly two line breaks: the parser's sentence on one line, then the one-line hint.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
    }
    // What the names and meshes of a split cannot be: said once, without the hint.
    const struct {
        // Refusals are about the names and meshes, not the syntax: status 2, but the sentence
        // stands alone with no usage hint.
        std::vector<std::string> arguments;
        std::string error;
    } refusals[] = {
        {{"split", folder.path(), "--names", "abc"},
         "--names takes udim, uv, uvtile or a template with <UDIM>, <u>, <v>, <U>, <V>, <uvtile>, <UVTILE> or <name>, "
         "not 'abc'"},
        {{"split", folder.path(), "--names", "<u>.obj"},
         "the name template '<u>.obj' gives two tiles the same name, '0.obj' (tiles 1001 and 1011)"},
        {{"split", folder.path(), "--names", "<u>/<v>.obj"},
         "the name template '<u>/<v>.obj' gives the file name '0/0.obj' for tile 1001, which is not a file name in the "
         "output folder"},
        {{"split", folder.path(), folder.file("."), "--names", "<name>.<UDIM>.obj"},
         "the meshes " + folder.path() + " and " + folder.file(".") + " would write the same tile files; give each "
         "its own folder (or, with --out, names with <name>, such as --names '<name>.<UDIM>.obj', and sources of "
         "different names)"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(joined(c.arguments));
        // The last refusal gives the folder twice, as its path and as "path/.", so both sources
        // resolve to one folder and one set of tile files.
        const ChildRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "quorvane: " + c.error + "\n");
    }
    // No misuse, parse error or refusal above created any file in the folder.
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{});

    // After "--" every word is a PATH, even one that looks like an option.
    const ChildRun operand = runTool({"split", "--", "-not-an-option"});
    // "--" makes "-not-an-option" a source path; the tool then fails to open it with status 1,
    // which shows that it was not parsed as an option.
    EXPECT_EQ(operand.exitCode, 1);
    EXPECT_EQ(operand.errors.rfind("quorvane: cannot open the source -not-an-option: ", 0), 0u) << operand.errors;
}

// Successful runs: each case must exit 0 with exactly the listed output on each stream, even the
// split that writes nothing.
TEST(Tool, AnswersEachCommandWithItsStatusAndOutput) {
    TempDir folder;
    // Four coordinates: (0.5, 0.5) falls in 1001; (1.5, 2.5) has u 1 and v 2, so 1001 + 1 + 10·2 =
    // 1022; (10.5, 0.5) has u 10, past the ten UDIM columns, so its row is named u10_v0; (-1, 0)
    // is outside tiles 0 to 511.
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 10.5 0.5\nvt 1.5 2.5\nvt -1 0\n");
    writeFile(folder.file("tiny.obj"), "vt 0.5 0.5\n");
    // The only coordinate, (-2, 5), lies outside tiles 0 to 511. That split reports it, writes
    // nothing and still exits 0, with a sentence on standard error.
    writeFile(folder.file("flat.obj"), "v 0 0 0\nvt -2 5\n");
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string errors;
    } cases[] = {
        {{"version"}, "quorvane 1.0\n", ""},
        {{"clean-name", "Head:Detail?2"}, "Head_Detail_2\n", ""},
        {{"clean-name", ""}, "\n", ""},
        {{"tiles", folder.path()},
         "tile           u     v  coordinates  on border      faces   spanning\n"
         "1001           0     0            1          0          0          0\n"
         "1022           1     2            1          0          0          0\n"
         "u10_v0        10     0            1          0          0          0\n"
         "coordinates: 4, on a tile border: 0, outside tiles 0 to 511: 1\n"
         "faces: 0, spanning tiles: 0, bad: 0, untextured: 0, outside tiles 0 to 511: 0\n",
         ""},
        {{"tiles", folder.file("tiny.obj")},
         "tile           u     v  coordinates  on border      faces   spanning\n"
         "1001           0     0            1          0          0          0\n"
         "coordinates: 1, on a tile border: 0, outside tiles 0 to 511: 0\n"
         "faces: 0, spanning tiles: 0, bad: 0, untextured: 0, outside tiles 0 to 511: 0\n",
         ""},
        {{"check", folder.file("tiny.obj")},
         "ok: 0 faces in 1 tile; none spans tiles, none is bad or outside tiles 0 to 511\n", ""},
        {{"split", folder.file("tiny.obj"), "--names", "uv", "--sync"},
         "Opening file:" + folder.file("tiny.obj") + "\nwriting: " + folder.file("tile_u0_v0.obj") + "\n", ""},
        {{"split", folder.file("flat.obj")},
         "Opening file:" + folder.file("flat.obj") + "\ntexture coordinates outside tiles 0 to 511, in no tile file: 1\n",
         "quorvane: no texture coordinates in tiles 0 to 511; nothing written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const ChildRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
    // --names uv named tile 1001's file tile_u0_v0.obj, and the coordinate kept its value, printed
    // with six decimals.
    EXPECT_EQ(readFile(folder.file("tile_u0_v0.obj")), platformText("vt 0.500000 0.500000\n"));
    // Only the split of tiny.obj added a file: tiles, check and the split of flat.obj wrote none.
    EXPECT_EQ(listFolder(folder.path()),
              (std::vector<std::string>{"flat.obj", "output.obj", "tile_u0_v0.obj", "tiny.obj"}));
}

// A failure is said once, on standard error, in the tool's words; standard output keeps only the
// lines pipelines read.
TEST(Tool, SaysWhatItCannotOpenWithStatusOne) {
    // Sources that cannot be opened: status 1, nothing on standard output, and one sentence naming
    // the path that was tried.
    TempDir folder;
    fs::create_directory(folder.file("empty"));
    // A folder source resolves to its output.obj, so the failure names that file, not the folder
    // passed on the command line.
    const std::string inEmpty = folder.file("empty") + "/output.obj";
    const std::string missing = folder.file("missing.obj");
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string sentence;
    } cases[] = {
        {{"tiles", folder.file("empty")}, "", "quorvane: cannot open the source " + inEmpty + ": "},
        {{"split", folder.file("empty")}, "", "quorvane: cannot open the source " + inEmpty + ": "},
        {{"tiles", missing}, "", "quorvane: cannot open the source " + missing + ": "},
        {{"split", missing}, "", "quorvane: cannot open the source " + missing + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const ChildRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, c.output);
        expectFailureSentence(run.errors, c.sentence);
    }
    // No failed run left a file behind; the folder still holds only the "empty" subfolder made
    // above.
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"empty"});
}

TEST(Tool, SplitsAFolderAndPrintsTheLibrarysMessages) {
    TempDir folder;
    // One coordinate in tile 1001 and one in 1002, so the split writes two tile files, in tile
    // order.
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
    const ChildRun run = runTool({"split", folder.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") +
                              "\nwriting: " + folder.file("tile_1002.obj") + "\n");
    EXPECT_EQ(run.errors, "");  // no progress line when standard error is no terminal
    // In tile 1002's file the first coordinate, which lies in 1001, comes out zeroed, while 1002's
    // own coordinate keeps its value (1.5, 0.5) with no shift to the tile's origin.
    EXPECT_EQ(readFile(folder.file("tile_1002.obj")), platformText("vt 0.000000 0.000000\nvt 1.500000 0.500000\n"));
}

// One file with a part per tile: what it wrote and its parts on standard output, what it left out
// (a line only a polyline uses too) or triangulated by ear clipping on standard error; a dry run
// the same, writing nothing.
TEST(Tool, WritesOneFileWithAPartPerTileAndSaysWhatItHolds) {
    TempDir folder;
    // The five-corner skin face has vertex 4 at (0.5, 0.2) inside the square of vertices 1, 2, 3
    // and 5, a dent, so it is not convex. Vertex 6 has a nan coordinate and only the "l 1 6" line
    // uses it, so one line and one v line are left out. The cloth face has no texture coordinates,
    // so its part has no tile.
    writeFile(folder.file("mesh.obj"),
              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.5 0.2 0\nv 0 1 0\nv nan 0 0\nvt 0.1 0.1\nvt 0.9 0.1\nvt 1.8 0.9\nvt 1.5 0.2\n"
              "usemtl skin\nf 1/1 2/2 3/3 4/4 5/1\nf 1/2 2/3 3/4\nl 1 6\nusemtl cloth\nf 1 2 3\n");
    // The dry run lists what it would write and each part, naming a texture only for parts that
    // have a tile, and creates nothing.
    const ChildRun dry = runTool({"split", folder.file("mesh.obj"), "--format", "glb", "--names", "<material>_<UDIM>",
                                  "--texture", "<material>.<UDIM>.png", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.errors;
    EXPECT_EQ(dry.output, "would write: " + folder.file("mesh.glb") + "\n"
                          "part: skin_1001 (tile 1001, 1 face, texture skin.1001.png)\n"
                          "part: skin_1002 (tile 1002, 1 face, texture skin.1002.png)\n"
                          "part: cloth_none (tile none, 1 face)\n");
    EXPECT_FALSE(exists(folder.file("mesh.glb")));
    // glTF writes two files, the .gltf and its .bin, into an out folder the tool creates. Part
    // names default to the mesh's name plus the tile.
    const ChildRun run = runTool({"split", folder.file("mesh.obj"), "--format", "gltf", "--out", folder.file("out")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "wrote: " + folder.file("out") + "/mesh.gltf\nwrote: " + folder.file("out") + "/mesh.bin\n"
                          "part: mesh_1001 (tile 1001, 1 face)\npart: mesh_1002 (tile 1002, 1 face)\n"
                          "part: mesh_none (tile none, 1 face)\n");
    // The three notes go to standard error, each prefixed with the source it is about, and the
    // status stays 0.
    EXPECT_EQ(run.errors, "quorvane: " + folder.file("mesh.obj") + ": 1 faces that are not convex were triangulated by ear clipping\n"
                          "quorvane: " + folder.file("mesh.obj") + ": 1 lines and points (l, p) left out\n"
                          "quorvane: " + folder.file("mesh.obj") + ": 1 v, vt and vn lines that no face written uses left out\n");
    EXPECT_EQ(listFolder(folder.file("out")), (std::vector<std::string>{"mesh.bin", "mesh.gltf"}));
    // Two meshes of one name into one folder would write one file.
    TempDir other;
    writeFile(other.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    // Both sources are named mesh.obj, so with one --out folder both would become out/mesh.usda.
    // This is refused with status 2 and no usage hint.
    const ChildRun clash = runTool({"split", folder.file("mesh.obj"), other.file("mesh.obj"), "--format", "usda", "--out", folder.file("out")});
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_EQ(clash.errors, "quorvane: the meshes " + folder.file("mesh.obj") + " and " + other.file("mesh.obj") +
                                " would write the same file " + folder.file("out") + "/mesh.usda; give each its own folder\n");
}

// A face that is not convex is ear clipped up to --clip-corners corners (256 by default, as
// --help says) and fanned above, each said on standard error.
TEST(Tool, FansFacesOfMoreCornersThanItClipsAndSaysSo) {
    TempDir folder;
    std::string comb = "vt 0.5 0.5\n";  // 259 corners, every other one a dent
    // Each pass adds two vertices, (2k, 0) and (2k+1, 5), so 128 passes give vertices 1 to 256 and
    // a zigzag top edge. The three vertices after that close the outline under it, for 259 corners
    // in all.
    for (int k = 0; k < 128; ++k) comb += "v " + std::to_string(2 * k) + " 0 0\nv " + std::to_string(2 * k + 1) + " 5 0\n";
    comb += "v 256 0 0\nv 256 -1 0\nv 0 -1 0\nf";
    // The corners are listed from 259 down to 1 and all share texture coordinate 1, so the whole
    // face lies in tile 1001.
    for (int k = 259; k >= 1; --k) comb += " " + std::to_string(k) + "/1";
    writeFile(folder.file("mesh.obj"), comb + "\n");
    // 259 corners is more than the default limit of 256, so the face is fanned and the tool warns
    // that the triangles may overlap.
    const ChildRun fanned = runTool({"split", folder.file("mesh.obj"), "--format", "glb"});
    EXPECT_EQ(fanned.exitCode, 0);
    EXPECT_EQ(fanned.errors, "quorvane: " + folder.file("mesh.obj") +
                                 ": 1 faces that are not convex were fanned, not ear clipped (more than 256 corners, see "
                                 "--clip-corners, or too slow to clip); their triangles may overlap\n");
    // A limit equal to the corner count still clips, so a face with exactly --clip-corners corners
    // is ear clipped.
    const ChildRun clipped = runTool({"split", folder.file("mesh.obj"), "--format", "gltf", "--clip-corners", "259"});
    EXPECT_EQ(clipped.exitCode, 0);
    EXPECT_EQ(clipped.errors, "quorvane: " + folder.file("mesh.obj") + ": 1 faces that are not convex were triangulated by ear clipping\n");
    const ChildRun help = runTool({"split", "--help"});
    EXPECT_NE(help.output.find("--clip-corners N"), std::string::npos);
    EXPECT_NE(help.output.find("to --clip-corners corners (default 256)"), std::string::npos);
}

// --unit names the length of one of the mesh's units, which the USD layer says as metersPerUnit
// (meters unless told, as --help says); the coordinates stay as they are.
TEST(Tool, SaysTheUnitAskedInTheUsdLayer) {
    TempDir folder;
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n");
    // With no --unit, and with --unit m, the layer says 1 meter per unit; each other unit gives
    // its length in meters, for example 0.0254 for in.
    const struct {
        std::vector<std::string> unit;
        std::string metersPerUnit;
    } cases[] = {
        {{}, "1"},
        {{"--unit", "m"}, "1"},
        {{"--unit", "cm"}, "0.01"},
        {{"--unit", "mm"}, "0.001"},
        {{"--unit", "in"}, "0.0254"},
        {{"--unit", "ft"}, "0.3048"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.unit));
        std::vector<std::string> arguments{"split", folder.file("mesh.obj"), "--format", "usda"};
        arguments.insert(arguments.end(), c.unit.begin(), c.unit.end());
        const ChildRun run = runTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string layer = readFile(folder.file("mesh.usda"));
        // The value is looked for on its own indented line of the layer's metadata, so a longer
        // number that merely starts with the expected digits does not match.
        EXPECT_NE(layer.find("\n    metersPerUnit = " + c.metersPerUnit + "\n"), std::string::npos) << layer;
        // The points are written as in the source whatever the unit, so only metersPerUnit
        // changes.
        EXPECT_NE(layer.find("point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]"), std::string::npos);
    }
    const ChildRun help = runTool({"split", "--help"});
    EXPECT_NE(help.output.find("--unit TEXT:{m,cm,mm,in,ft}=m"), std::string::npos) << help.output;
}

// A dry run with the cut first into a folder not made yet: the cut goes beside the source, and
// nothing stays, the folder included.
TEST(Tool, CutsForADryRunIntoAFolderNotMadeYet) {
    TempDir folder;
    // The single face's texture coordinates run from u 0.8 to 1.4, across tiles 1001 and 1002, so
    // --cut has a face to cut.
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.8 0.5\nvt 1.4 0.5\nvt 1.4 0.9\nf 1/1 2/2 3/3\n");
    const std::string out = folder.file("later");
    const ChildRun asset = runTool({"split", folder.file("mesh.obj"), "--format", "usda", "--cut", "--dry-run", "--out", out});
    EXPECT_EQ(asset.exitCode, 0) << asset.errors;
    // Only the first line is compared: the one-file format names its file in the --out folder even
    // though that folder does not exist yet.
    EXPECT_EQ(asset.output.substr(0, asset.output.find('\n')), "would write: " + out + "/mesh.usda");
    const ChildRun tiles = runTool({"split", folder.file("mesh.obj"), "--content", "faces", "--cut", "--dry-run", "--out", out});
    EXPECT_EQ(tiles.exitCode, 0) << tiles.errors;
    // The cut splits the spanning face, so tile files would be written for both 1001 and 1002.
    EXPECT_EQ(tiles.output, "would write: " + out + "/tile_1001.obj\nwould write: " + out + "/tile_1002.obj\n");
    // The dry run left nothing: no "later" folder and no cut mesh beside the source.
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"mesh.obj"});
}

#if !defined(_WIN32)
// Whether name is "<sourceName>.cut-<16 hex digits>": the cut mesh's temporary name.
bool isCutMeshName(const std::string& name, const std::string& sourceName) {
    // The length check runs first and makes sure there are exactly 16 characters after the prefix.
    // Only lowercase hex digits pass, so "mesh.obj.cut-0123456789abcdef" matches and an uppercase
    // digit does not.
    const std::string start = sourceName + ".cut-";
    return name.size() == start.size() + 16 && name.starts_with(start) &&
           name.find_first_not_of("0123456789abcdef", start.size()) == std::string::npos;
}

// A full disk while the cut mesh is written, played by a file-size limit: the tool says that the
// cut mesh could not be written, naming it at its temporary place in the output folder (not the
// source, nor a tile file), for tile files and for one file alike; nothing stays.
TEST(Tool, NamesTheCutMeshWhenItCannotBeWritten) {
    // The runs below ask for the cut mesh first, in the out folder, and a 4096-byte file-size
    // limit makes its write fail partway.
    TempDir folder;
    std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.8 0.5\nvt 1.4 0.5\nvt 1.4 0.9\n";
    for (int i = 0; i < 1000; ++i) mesh += "f 1/1 2/2 3/3\n";  // a cut mesh far beyond the limit
    writeFile(folder.file("mesh.obj"), mesh);
    const std::string out = folder.file("out");
    // The out folder is made up front, so its being empty afterwards shows that the tool removed
    // its partial cut mesh.
    fs::create_directory(out);
    for (const std::vector<std::string>& kind : {std::vector<std::string>{"--content", "faces"}, {"--format", "usda"}}) {
        SCOPED_TRACE(joined(kind));
        const ChildRun run = runInChild([&]() -> int {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // process, so the tool gets to report the error.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both 4096 bytes. They are set in the child only, before
            // exec, so the program inherits them and the test process keeps writing freely.
            const rlimit limit{4096, 4096};
            // Exit code 4 marks a failed setrlimit; the status check below then fails, because it
            // expects 1.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
            std::vector<std::string> arguments{QUORVANE_TOOL_PATH, "split", folder.file("mesh.obj"), "--cut", "--out", out};
            arguments.insert(arguments.end(), kind.begin(), kind.end());
            execProgram(arguments);
        });
        EXPECT_EQ(run.exitCode, 1);
        const std::string start = "quorvane: cannot write the cut mesh " + out + "/";
        // The temporary name runs from the end of the prefix up to the next ':', which starts the
        // cause.
        const std::size_t nameEnd = run.errors.find(':', start.size());
        ASSERT_EQ(run.errors.substr(0, start.size()), start) << run.errors;
        EXPECT_TRUE(isCutMeshName(run.errors.substr(start.size(), nameEnd - start.size()), "mesh.obj")) << run.errors;
        // The cause must be the standard wording for EFBIG, the error a write past RLIMIT_FSIZE
        // gets.
        EXPECT_EQ(run.errors.substr(nameEnd), ": " + std::error_code(EFBIG, std::generic_category()).message() + "\n");
        EXPECT_EQ(listFolder(out), std::vector<std::string>{});
        // The source was written before the limit applied, and the tool left it as it was.
        EXPECT_EQ(readFile(folder.file("mesh.obj")), mesh);
    }
    // The source itself is still named as the source.
    const ChildRun missing = runTool({"split", folder.file("missing.obj"), "--cut", "--out", out});
    EXPECT_EQ(missing.exitCode, 1);
    expectFailureSentence(missing.errors, "quorvane: cannot open the source " + folder.file("missing.obj") + ": ");
}
#endif

// A file it cannot make, or one that is the source through a link: said once, status 1, the
// source untouched.
TEST(Tool, FailsWithStatusOneWhenItsOneFileCannotBeWritten) {
    TempDir folder;
    const std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n";
    writeFile(folder.file("mesh.obj"), mesh);
    // A folder already sits at the output path mesh.usda, so the file cannot be created and the
    // run fails with status 1 and a platform cause.
    std::filesystem::create_directories(folder.file("mesh.usda"));
    const ChildRun run = runTool({"split", folder.file("mesh.obj"), "--format", "usda"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    expectFailureSentence(run.errors, "quorvane: cannot create the file " + folder.file("mesh.usda") + ": ");
#if !defined(_WIN32)
    std::filesystem::create_directories(folder.file("out"));
    // out/mesh.glb is a link to the source itself. Writing it would overwrite the mesh, so the
    // tool refuses with its own fixed cause.
    std::filesystem::create_symlink(folder.file("mesh.obj"), folder.file("out/mesh.glb"));
    const ChildRun linked = runTool({"split", folder.file("mesh.obj"), "--format", "glb", "--out", folder.file("out")});
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_EQ(linked.errors, "quorvane: cannot create the file " + folder.file("out/mesh.glb") + ": it is the source itself\n");
    EXPECT_EQ(readFile(folder.file("mesh.obj")), mesh);
#endif
}

#if !defined(_WIN32)
// A device, a pipe, or a link to a device (as /dev/stdout is one) where the cut mesh, a one-file
// format's file or a tile file goes is left as it is: one sentence naming it, status 1.
TEST(Tool, LeavesADeviceOrAPipeWhereAnOutputGoesAsItIs) {
    const struct {
        const char* what;
        // Each maker builds one kind of occupant at the given path and returns false if this
        // machine cannot, in which case that occupant's cases are skipped.
        bool (*make)(const TempDir& folder, const std::string& path);
    } occupants[] = {
        {"a device", [](const TempDir&, const std::string& path) { return makeNullDevice(path); }},
        {"a link to a device",
         [](const TempDir& folder, const std::string& path) {
             // The link is relative, "device", so it resolves to the device made in the same
             // folder.
             return makeNullDevice(folder.file("device")) && ::symlink("device", path.c_str()) == 0;
         }},
        {"a pipe", [](const TempDir&, const std::string& path) { return makePipe(path); }},
    };
    const struct {
        // Each command puts one output where the occupant sits: the cut mesh given by --out, the
        // glb file, the .mtl of --content materials, or the first tile file.
        std::vector<std::string> arguments;  // "mesh.obj" and "null" are in the folder
        const char* name;
        const char* what;
        const char* output;  // standard output
    } commands[] = {
        {{"cut", "mesh.obj", "--out", "null"}, "null", "cut mesh", ""},
        {{"split", "mesh.obj", "--format", "glb"}, "mesh.glb", "file", ""},
        {{"split", "mesh.obj", "--content", "materials"}, "mesh.materials.mtl", "file", ""},
        {{"split", "mesh.obj"}, "tile_1001.obj", "tile file", "Opening file:mesh.obj\nwriting: tile_1001.obj\n"},
    };
    for (const auto& occupant : occupants) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(occupant.what) + ": " + joined(command.arguments));
            // A new folder for each of the 3 × 4 pairs, so no occupant or output is left over from
            // an earlier case.
            TempDir folder;
            writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n");
            const std::string path = folder.file(command.name);
            if (!occupant.make(folder, path)) {
                std::cout << "skipped " << occupant.what << ": this machine cannot make one\n";
                continue;
            }
            // The folder as seen before the run, compared after it, shows that the tool neither
            // replaced nor removed the occupant and created nothing beside it.
            const auto before = folderView(folder.path());
            std::vector<std::string> arguments;
            for (const std::string& argument : command.arguments) {
                // Commands name files relative to the folder; "mesh.obj" and "null" become full
                // paths, and every other argument is passed unchanged.
                arguments.push_back(argument == "mesh.obj" || argument == "null" ? folder.file(argument) : argument);
            }
            const ChildRun run = runTool(arguments);
            EXPECT_EQ(run.exitCode, 1);
            std::string output = command.output;
            // The expected output uses bare names; each is replaced, at its first occurrence, by
            // its full path, and each name appears at most once.
            for (const char* name : {"mesh.obj", "tile_1001.obj"}) {
                if (const auto at = output.find(name); at != std::string::npos) output.replace(at, std::strlen(name), folder.file(name));
            }
            EXPECT_EQ(run.output, output);
            // The sentence names the occupied path and says that the tool never replaces such a
            // file.
            EXPECT_EQ(run.errors, "quorvane: cannot create the " + std::string(command.what) + " " + path +
                                      ": it is not a regular file: a link, a pipe, a device or a socket is never replaced\n");
            EXPECT_EQ(folderView(folder.path()), before);
        }
    }
}
#endif

TEST(Tool, FailsWithStatusOneWhenATileFileCannotBeWritten) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\n");
    // A folder sits where tile 1001's file goes, so its writing line is printed before creating
    // that file fails.
    fs::create_directory(folder.file("tile_1001.obj"));
    const ChildRun run = runTool({"split", folder.prefix()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "Opening file:" + folder.file("output.obj") + "\nwriting: " + folder.file("tile_1001.obj") + "\n");
    expectFailureSentence(run.errors, "quorvane: cannot create the tile file " + folder.file("tile_1001.obj") + ": ");
}

TEST(Tool, NeverReplacesTheSourceItSplits) {
    TempDir folder;
    const std::string source = "vt 0.25 0.5\nvt 1.5 0.5\n";
    // The source's own name is tile 1001's file name, and its coordinates fall in tiles 1001 and
    // 1002.
    writeFile(folder.file("tile_1001.obj"), source);
    const ChildRun run = runTool({"split", folder.file("tile_1001.obj")});
    EXPECT_EQ(run.exitCode, 1);
    // Refused before any tile file is begun: one of the tiles' names is the source's.
    EXPECT_EQ(run.output, "Opening file:" + folder.file("tile_1001.obj") + "\n");
    EXPECT_EQ(run.errors, "quorvane: cannot create the tile file " + folder.file("tile_1001.obj") + ": it would be the source itself\n");
    EXPECT_EQ(readFile(folder.file("tile_1001.obj")), source);
    // The refusal comes before any tile file is opened, so tile_1002.obj, which was free, was not
    // written either.
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"tile_1001.obj"});
}

#if !defined(_WIN32)
// Everything a program writes to a terminal of the given width, run there to its end.
std::string runOnTerminal(const std::vector<std::string>& arguments, unsigned short columns) {
    // Raw mode goes to the child's side of the terminal, so what the test reads back is exactly
    // what the tool wrote.
    termios raw{};
    ::cfmakeraw(&raw);  // bytes exactly as written: no line feed becomes CR LF
    winsize size{};
    // The width comes from the caller, and the height is fixed at 24 rows.
    size.ws_col = columns;
    size.ws_row = 24;
    int terminal = -1;
    // forkpty returns 0 in the child, which replaces itself with the program. The parent gets the
    // controlling side in terminal.
    const pid_t child = ::forkpty(&terminal, nullptr, &raw, &size);
    if (child == 0) execProgram(arguments);
    std::string output;
    char buffer[4096];
    // Reads until read returns 0 or -1, which stops the loop once the child's side gives no more;
    // each chunk is appended in order.
    for (ssize_t count = 0; (count = ::read(terminal, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(count));
    ::close(terminal);
    ::waitpid(child, nullptr, 0);
    return output;
}

// On a narrow terminal the progress line is cut to fit, so that redrawing it never wraps and
// leaves rows behind; at the end it is cleared, and only the library's messages stay.
TEST(Tool, FitsItsProgressLineToTheTerminalAndClearsIt) {
    std::vector<Tile> tiles;
    // Ten tiles, u 0 to 9 in row v 1, so the ten UDIM tile files run from 1011 to 1020.
    for (std::int32_t u = 0; u < 10; ++u) tiles.push_back({u, 1});
    std::string mesh = oneCoordinatePerTile(tiles);
    // One OBJ comment line of 4 << 20 = 4,194,304 '#' characters makes the file big enough for
    // several progress redraws.
    mesh += std::string(4 << 20, '#') + "\n";  // some blocks to show progress for
    TempDir folder;
    writeFile(folder.file("output.obj"), mesh);
    // The terminal is 24 columns wide, so a progress line must fit in at most 23 characters.
    const std::string output = runOnTerminal({QUORVANE_TOOL_PATH, "split", folder.path(), "--by", "coordinates"}, 24);

    std::string messages;  // what stays on the terminal of each row
    std::size_t progressShown = 0;
    // The output is cut at each '\r' or '\n'. The pieces are then sorted: progress text, which
    // must fit, blank overwrites, which are dropped, and messages, which are kept.
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = std::min(output.find_first_of("\r\n", start), output.size());
        const std::string piece = output.substr(start, end - start);
        if (piece.find("scanning") != std::string::npos || piece.find("writing tiles") != std::string::npos) {
            ++progressShown;
            // 23 characters on a 24-column row keeps the cursor off the last column, so a redraw
            // never wraps onto a new row.
            EXPECT_LE(piece.size(), 23u) << piece;
        } else if (piece.find_first_not_of(' ') != std::string::npos) {
            messages += piece;
        }
        // Only a real line break ends a message row; a '\r' just returns to the start of the same
        // row.
        if (end < output.size() && output[end] == '\n') messages += '\n';
        start = end + 1;
    }
    // More than two progress pieces shows that progress was really drawn and redrawn, not printed
    // once.
    EXPECT_GT(progressShown, 2u) << output;
    std::string expected = "Opening file:" + folder.file("output.obj") + "\n";
    // After the progress lines are taken out, what stays is the opening line and one writing line
    // per tile, in tile order.
    for (const Tile& tile : tiles) expected += "writing: " + folder.file(tileFileName(tile, TileNaming::Udim)) + "\n";
    EXPECT_EQ(messages, expected);
    // Cleared: the last text drawn over the last row is blanks.
    std::string lastRow = output.substr(output.rfind('\n') + 1);
    while (!lastRow.empty() && lastRow.back() == '\r') lastRow.pop_back();
    // Only the text after the row's last carriage return is what still shows. It must be empty or
    // all spaces, which means the progress line was overwritten with blanks.
    EXPECT_EQ(lastRow.substr(lastRow.rfind('\r') + 1).find_first_not_of(' '), std::string::npos) << "not cleared";
}
#endif

}  // namespace
}  // namespace quorvane::test
