// The layout picture and the file it is written to: writeWholeFile's target checks against the
// file system's own view, the tool refusing a picture path that is the source or anything but a
// regular file or a new name, spanning faces filled each on its own, tile names legible over
// the faces, and a layout with far outliers framed on its busy tiles with bands for what lies
// beyond. Pixels are read back with cairo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#if defined(QUORVANE_TOOL_DRAWS_PICTURES)
#  include <cairo.h>
#endif

#include "platform/file_system.h"
#include "quorvane/files.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

const std::string strip = QUORVANE_EXAMPLES "/crossing/output.obj";
constexpr std::string_view pngSignature = "\x89PNG\r\n\x1a\n";

// Something put at a path in a folder for a test, or nothing; false when this machine cannot
// make it (a device needs the right to).
using Setup = std::function<bool(const TempDir& folder, const std::string& path)>;

bool nothing(const TempDir&, const std::string&) { return true; }
bool regularFile(const TempDir&, const std::string& path) {
    writeFile(path, "an older picture");
    return true;
}
bool folderAt(const TempDir&, const std::string& path) { return fs::create_directory(path); }
bool hardLinkToSource(const TempDir& folder, const std::string& path) {
    fs::create_hard_link(folder.file("output.obj"), path);
    return true;
}

#if !defined(_WIN32)
bool linkTo(const std::string& target, const std::string& path) {
    fs::create_symlink(target, path);
    return true;
}
bool linkToSource(const TempDir& folder, const std::string& path) { return linkTo(folder.file("output.obj"), path); }
bool linkToAPicture(const TempDir& folder, const std::string& path) {
    writeFile(folder.file("other.png"), "another picture");
    return linkTo("other.png", path);
}
bool danglingLink(const TempDir&, const std::string& path) { return linkTo("nowhere.png", path); }
bool pipeAt(const TempDir&, const std::string& path) { return makePipe(path); }
bool deviceAt(const TempDir&, const std::string& path) { return makeNullDevice(path); }
bool socketAt(const TempDir&, const std::string& path) { return makeSocket(path); }
#endif

struct TargetCase {
    const char* what;
    Setup setup;
    std::error_code refusal;  // empty: written
    const char* name = "picture.png";
};

const std::error_code isTheSource = std::make_error_code(std::errc::file_exists);
const std::error_code notAFile = make_error_code(Errc::notRegularFile);

std::vector<TargetCase> targetCases() {
    std::vector<TargetCase> cases = {
        {"a new name", nothing, {}},
        {"a regular file", regularFile, {}},
        {"the source by its own name", nothing, isTheSource, "output.obj"},
        {"the source by another spelling", nothing, isTheSource, "./output.obj"},
        {"the source through a hard link", hardLinkToSource, isTheSource},
        {"a folder", folderAt, notAFile},
    };
#if !defined(_WIN32)
    const std::vector<TargetCase> posixOnly = {
        {"the source through a symbolic link", linkToSource, isTheSource},
        {"a link to another picture", linkToAPicture, notAFile},
        {"a link to nothing", danglingLink, notAFile},
        {"a pipe", pipeAt, notAFile},
        {"a device", deviceAt, notAFile},
        {"a socket", socketAt, notAFile},
    };
    cases.insert(cases.end(), posixOnly.begin(), posixOnly.end());
#endif
    return cases;
}

std::string pathIn(const TempDir& folder, const TargetCase& c) {
    const std::string name = c.name;
    return name.rfind("./", 0) == 0 ? folder.path() + "/." + name.substr(1) : folder.file(name);
}

// The path's kind against the file system's own view, and writeWholeFile refusing what its
// target says with the path left as it was.
TEST(WholeFileTarget, RefusesTheSourceAndAnythingButARegularFileOrAFreeName) {
    for (const TargetCase& c : targetCases()) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        writeFile(folder.file("output.obj"), "vt 0.5 0.5\n");
        const std::string path = pathIn(folder, c);
        if (!c.setup(folder, path)) {
            std::cout << "skipped " << c.what << ": this machine cannot make one\n";
            continue;
        }
        const fs::file_type type = fs::symlink_status(path).type();
        const PathKind expectedKind = type == fs::file_type::not_found ? PathKind::Nothing
                                      : type == fs::file_type::regular ? PathKind::RegularFile
                                                                       : PathKind::Other;
        const Result<PathKind> kind = pathKindOf(path);
        ASSERT_TRUE(kind.ok());
        EXPECT_EQ(kind.value, expectedKind);

        const WholeFileTarget target{true, folder.file("output.obj")};
        const auto before = folderView(folder.path());
        const Result<void> checked = checkWholeFileTarget(path, target);
        EXPECT_EQ(folderView(folder.path()), before) << "the check wrote something";
        const Result<void> written = writeWholeFile(path, "new bytes", target);
        if (!c.refusal) {
            EXPECT_TRUE(checked.ok());
            ASSERT_TRUE(written.ok()) << written.errors.front().cause.message();
            EXPECT_EQ(seenAt(path), (Seen{fs::file_type::regular, "new bytes"}));
            continue;
        }
        for (const Result<void>* result : {&checked, &written}) {
            ASSERT_EQ(result->errors.size(), 1u);
            EXPECT_EQ(result->errors.front().cause, c.refusal);
            EXPECT_EQ(result->errors.front().step, Error::Step::CreateOutput);
            EXPECT_EQ(result->errors.front().path, path);
        }
        EXPECT_EQ(folderView(folder.path()), before);
    }
}

// Without a target, writeWholeFile replaces a regular file as it always has.
TEST(WholeFileTarget, ByDefaultReplacesAFile) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "old");
    ASSERT_TRUE(writeWholeFile(folder.file("output.obj"), "new").ok());
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"output.obj"});
    EXPECT_EQ(readFile(folder.file("output.obj")), "new");
}

#if defined(QUORVANE_TOOL_DRAWS_PICTURES)

// The tool's --picture: a refused path is left as it was, with one sentence on standard error
// and nothing on standard output; any other gets a whole PNG.
TEST(PicturePath, RefusesTheSourceAndAnythingButARegularFileOrANewName) {
    for (const bool meshAsFolder : {false, true}) {
        for (const TargetCase& c : targetCases()) {
            SCOPED_TRACE(std::string(c.what) + (meshAsFolder ? ", the mesh named by its folder" : ""));
            TempDir folder;
            fs::copy_file(strip, folder.file("output.obj"));
            const std::string path = pathIn(folder, c);
            if (!c.setup(folder, path)) {
                std::cout << "skipped " << c.what << ": this machine cannot make one\n";
                continue;
            }
            const auto before = folderView(folder.path());
            const std::string mesh = meshAsFolder ? folder.path() : folder.file("output.obj");
            const ChildRun run = runTool({"tiles", mesh, "--picture", path});
            if (!c.refusal) {
                EXPECT_EQ(run.exitCode, 0) << run.errors;
                EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
                EXPECT_EQ(readFile(path).substr(0, pngSignature.size()), pngSignature);
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors.rfind("quorvane: ", 0), 0u) << run.errors;
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
            EXPECT_EQ(run.errors.back(), '\n');
            EXPECT_NE(run.errors.find(path), std::string::npos) << run.errors;
            EXPECT_EQ(folderView(folder.path()), before);
        }
    }
}

struct Rgb {
    int red, green, blue;
    int brightest() const { return std::max({red, green, blue}); }
    int darkest() const { return std::min({red, green, blue}); }
};

// A PNG read back with cairo.
class Picture {
public:
    explicit Picture(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool loaded() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    Rgb at(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + 4 * x, 4);
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }
    // The pixels in columns x0 to x1 and rows y0 to y1 (each end left out) that pass a test.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const {
        int found = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height()); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, width()); ++x) found += test(at(x, y)) ? 1 : 0;
        }
        return found;
    }
    int count(const std::function<bool(Rgb)>& test) const { return count(0, 0, width(), height(), test); }

private:
    cairo_surface_t* surface_;
};

// The colours the tests tell apart. Tile outlines never have a channel above 191.
bool isRedFill(Rgb c) { return c.red > 200 && c.green < 160 && std::abs(c.green - c.blue) < 30 && c.red - c.green > 60; }
bool isNeutralDark(Rgb c) { return c.brightest() < 110 && c.brightest() - c.darkest() < 30; }
bool isNeutralLight(Rgb c) { return c.darkest() > 200 && c.brightest() - c.darkest() < 40; }
bool isBeyondBand(Rgb c) { return c.red >= 235 && c.green >= 110 && c.green <= 190 && c.blue <= 60; }  // orange
bool isOutsideBand(Rgb c) { return c.blue >= 200 && c.red >= 110 && c.red <= 170 && c.green <= 110; }  // violet

using Face = std::vector<UvPair>;

// A mesh of the faces, each corner with a texture coordinate of its own.
std::string meshOf(const std::vector<Face>& faces) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    std::string faceLines;
    std::size_t coordinates = 0;
    for (const Face& face : faces) {
        faceLines += "f";
        for (std::size_t corner = 0; corner < face.size(); ++corner) {
            text += "vt " + std::to_string(face[corner].u) + " " + std::to_string(face[corner].v) + "\n";
            faceLines += " " + std::to_string(corner % 4 + 1) + "/" + std::to_string(++coordinates);
        }
        faceLines += "\n";
    }
    return text + faceLines;
}

// count copies of a small triangle near the lower left corner of tile (u, v).
std::vector<Face> smallTriangles(int count, float u, float v) {
    return std::vector<Face>(static_cast<std::size_t>(count), Face{{u + 0.1f, v + 0.1f}, {u + 0.3f, v + 0.1f}, {u + 0.2f, v + 0.3f}});
}

std::vector<Face> operator+(std::vector<Face> first, const std::vector<Face>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Draws the layout of the faces, and of more lines after them, with the tool; the picture's path.
std::string drawn(const TempDir& folder, const std::vector<Face>& faces, const std::string& name = "layout.png",
                  const std::string& moreLines = "") {
    writeFile(folder.file("output.obj"), meshOf(faces) + moreLines);
    const std::string png = folder.file(name);
    const ChildRun run = runTool({"tiles", folder.file("output.obj"), "--picture", png});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return png;
}

// 256 pixels a tile, tiles from u = 0 at the left and the top row's top at the picture's top,
// as in a layout with nothing left out.
int x(double u) { return static_cast<int>(u * 256); }
int y(double v, int rows = 1) { return static_cast<int>((rows - v) * 256); }

// A quad over the line u = 1, and the same quad mirrored about that line: the same square,
// wound the other way.
const Face overTheLine = {{0.7f, 0.2f}, {1.3f, 0.2f}, {1.3f, 0.8f}, {0.7f, 0.8f}};
const Face mirrored = {{1.3f, 0.2f}, {0.7f, 0.2f}, {0.7f, 0.8f}, {1.3f, 0.8f}};

TEST(PictureFaces, FillsEachSpanningFaceRedWhateverItsWinding) {
    const struct {
        const char* what;
        std::vector<Face> faces;
    } cases[] = {
        {"one face", {overTheLine}},
        {"one face wound the other way", {mirrored}},
        {"two faces wound alike", {overTheLine, overTheLine}},
        {"a face and its mirror image", {overTheLine, mirrored}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const Picture picture(drawn(folder, c.faces));
        ASSERT_TRUE(picture.loaded());
        for (const double u : {0.85, 1.15}) {
            EXPECT_TRUE(isRedFill(picture.at(x(u), y(0.5)))) << "at u " << u;
        }
        EXPECT_FALSE(isRedFill(picture.at(x(0.5), y(0.5))));
    }
}

// A spanning face over all of tile 1001 and half of 1002: their names, at each tile's top left,
// show dark on light, untinted, over the red.
TEST(PictureLabels, StayLegibleOverFilledFaces) {
    TempDir folder;
    const Picture picture(drawn(folder, {{{0.0f, 0.0f}, {1.5f, 0.0f}, {1.5f, 0.99f}, {0.0f, 0.99f}}}));
    ASSERT_TRUE(picture.loaded());
    for (const int u : {0, 1}) {
        SCOPED_TRACE(u);
        ASSERT_TRUE(isRedFill(picture.at(x(u + 0.4), y(0.9)))) << "the face covers the tile's top";
        // Below the face's top edge, at v = 0.99, and within the name's width.
        const int left = x(u) + 4;
        const int top = y(0.99) + 2;
        EXPECT_GE(picture.count(left, top, left + 40, top + 20, isNeutralDark), 10);
        EXPECT_GE(picture.count(left, top, left + 40, top + 20, isNeutralLight), 40);
    }
}

// A cluster of 300 faces in tiles 1001 and 1002, one of them red over the line u = 1 (at u, v).
std::vector<Face> cluster(float u = 0, float v = 0) {
    const Face quad = {{u + 0.6f, v + 0.2f}, {u + 1.4f, v + 0.2f}, {u + 1.4f, v + 0.8f}, {u + 0.6f, v + 0.8f}};
    return smallTriangles(150, u, v) + smallTriangles(149, u + 1, v) + std::vector<Face>{quad};
}
// The red quad's area at 256 pixels a tile.
constexpr int quadPixels = 205 * 154;

// A few faces far from the rest, or reaching far, leave the rest drawn at full scale.
TEST(PictureFrame, DrawsTheBusyTilesAtFullScaleWhateverLiesFarAway) {
    const struct {
        const char* what;
        std::vector<Face> faces;
        std::string moreLines;
    } cases[] = {
        {"nothing far", cluster(), ""},
        {"a face far right", cluster() + smallTriangles(1, 300, 0), ""},
        {"faces far right and far above", cluster() + smallTriangles(2, 400, 0) + smallTriangles(1, 0, 500), ""},
        {"faces outside tiles 0 to 511", cluster() + smallTriangles(3, -40, 0.5f), ""},
        {"huge thin faces whose centres lie in the cluster",
         cluster() + std::vector<Face>(2, Face{{-400.0f, 0.45f}, {401.0f, 0.45f}, {0.5f, 0.46f}}), ""},
        {"far tiles with coordinates and no faces", cluster(), "vt 300.5 0.5\nvt 0.5 450.5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const Picture picture(drawn(folder, c.faces, "layout.png", c.moreLines));
        ASSERT_TRUE(picture.loaded());
        EXPECT_GT(picture.count(isRedFill), quadPixels * 3 / 4);
    }
}

enum class Side { Left, Right, Above, Below };

struct Box {
    int left, top, right, bottom;  // inclusive
};

std::optional<Box> boxOf(const Picture& picture, const std::function<bool(Rgb)>& test) {
    std::optional<Box> box;
    for (int row = 0; row < picture.height(); ++row) {
        for (int column = 0; column < picture.width(); ++column) {
            if (!test(picture.at(column, row))) continue;
            if (!box) box = Box{column, row, column, row};
            box = Box{std::min(box->left, column), std::min(box->top, row), std::max(box->right, column),
                      std::max(box->bottom, row)};
        }
    }
    return box;
}

// The sides of the box on which some pixel passes the test, level with the box.
std::set<Side> sidesWith(const Picture& picture, const Box& box, const std::function<bool(Rgb)>& test) {
    std::set<Side> sides;
    if (picture.count(0, box.top, box.left, box.bottom + 1, test) > 0) sides.insert(Side::Left);
    if (picture.count(box.right + 1, box.top, picture.width(), box.bottom + 1, test) > 0) sides.insert(Side::Right);
    if (picture.count(box.left, 0, box.right + 1, box.top, test) > 0) sides.insert(Side::Above);
    if (picture.count(box.left, box.bottom + 1, box.right + 1, picture.height(), test) > 0) sides.insert(Side::Below);
    return sides;
}

// Faces left out of the frame show as an orange band on their side of the red quad; faces
// outside tiles 0 to 511, whose side the scan does not tell, as a violet one.
TEST(PictureFrame, ShowsWhatLiesBeyondOnItsSide) {
    const struct {
        const char* what;
        std::vector<Face> faces;
        std::set<Side> beyond;
        bool outside;
    } cases[] = {
        {"nothing", cluster(), {}, false},
        {"right", cluster() + smallTriangles(1, 300, 0), {Side::Right}, false},
        {"above", cluster() + smallTriangles(2, 0, 300), {Side::Above}, false},
        {"left", cluster(300, 0) + smallTriangles(1, 0, 0), {Side::Left}, false},
        {"below", cluster(0, 300) + smallTriangles(1, 0, 0), {Side::Below}, false},
        {"right and above", cluster() + smallTriangles(1, 300, 0) + smallTriangles(1, 0, 300),
         {Side::Right, Side::Above}, false},
        {"beyond a corner", cluster() + smallTriangles(1, 300, 300), {Side::Right, Side::Above}, false},
        {"outside tiles 0 to 511", cluster() + smallTriangles(2, -30, 0), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const Picture picture(drawn(folder, c.faces));
        ASSERT_TRUE(picture.loaded());
        const std::optional<Box> quad = boxOf(picture, isRedFill);
        ASSERT_TRUE(quad.has_value());
        EXPECT_EQ(sidesWith(picture, *quad, isBeyondBand), c.beyond);
        EXPECT_EQ(picture.count(isOutsideBand) > 0, c.outside);
    }
}

// The band says how many faces lie beyond, not where: three faces in one far tile or in three
// give the same band, one face another.
TEST(PictureFrame, BandShowsTheCountBeyond) {
    TempDir folder;
    const auto grid = [&](const std::vector<Face>& faces, const std::string& name) {
        const Picture picture(drawn(folder, faces, name));
        // The tiles and the band beside them, in the 640 pixels that every picture is wide at
        // least: the caption below says in how many tiles the faces lie, and may widen it.
        std::vector<std::uint32_t> pixels;
        for (int row = 0; row < 256; ++row) {
            for (int column = 0; column < 640; ++column) {
                const Rgb c = picture.at(column, row);
                pixels.push_back(static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue));
            }
        }
        return pixels;
    };
    const auto oneTile = grid(cluster() + smallTriangles(3, 300, 0), "one.png");
    const auto threeTiles = grid(cluster() + smallTriangles(1, 300, 0) + smallTriangles(1, 350, 0) +
                                     smallTriangles(1, 400, 0), "three.png");
    const auto oneFace = grid(cluster() + smallTriangles(1, 300, 0), "face.png");
    // Where two such grids first differ, and in how many pixels: empty when they are the same.
    const auto difference = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) -> std::string {
        std::size_t first = a.size();
        std::size_t count = 0;
        for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
            if (a[k] == b[k]) continue;
            first = std::min(first, k);
            ++count;
        }
        if (count == 0 && a.size() == b.size()) return "";
        if (count == 0) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        char colours[32];
        std::snprintf(colours, sizeof colours, "#%06X and #%06X", static_cast<unsigned>(a[first]), static_cast<unsigned>(b[first]));
        return std::to_string(count) + " pixels differ, the first at column " + std::to_string(first % 640) + ", row " +
               std::to_string(first / 640) + ": " + colours;
    };
    EXPECT_EQ(difference(oneTile, threeTiles), "");
    EXPECT_NE(difference(oneTile, oneFace), "") << "one face beyond gives the band of three";
}

#endif

}  // namespace
}  // namespace quorvane::test
