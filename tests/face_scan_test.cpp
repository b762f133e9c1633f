// The face scan on small meshes whose counts are worked out by hand in each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/checks.h"
#include "model/face_model.h"
#include "model/udim_meshes.h"
#include "faces/face_scan.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

// The report, one tile a clause: "1001 c1 b1 f1 s0" is tile 1001 with one coordinate, one of
// them on a border, one face, none spanning; then the totals.
std::string describe(const FaceReport& report) {
    std::string text;
    for (const TileCounts& tile : report.tiles) {
        text += tileLabel(tile.tile) + " c" + std::to_string(tile.coordinates) + " b" + std::to_string(tile.onBorder) +
                " f" + std::to_string(tile.faces) + " s" + std::to_string(tile.spanningFaces) + "; ";
    }
    text += "faces " + std::to_string(report.faces) + " spanning " + std::to_string(report.spanningFaces) + " bad " +
            std::to_string(report.badFaces) + " untextured " + std::to_string(report.untexturedFaces) +
            " outside " + std::to_string(report.facesOutside) + "/" + std::to_string(report.coordinatesOutside);
    return text;
}

// A bad face's problem: its kind, and for an index, which index, its value and the lines of its
// kind there are.
std::string describe(const ElementProblem& problem) {
    using Kind = ElementProblem::Kind;
    static const char* const of[] = {"texture", "vertex", "normal"};
    const std::string index = std::string(" ") + of[static_cast<int>(problem.of)] + " " + std::to_string(problem.index);
    switch (problem.kind) {
    case Kind::None: return "none";
    case Kind::UnreadableCorner: return "unreadable corner";
    case Kind::NoCorners: return "no corners";
    case Kind::TooManyCorners: return "too many corners";
    case Kind::MixedCorners: return "mixed corners";
    case Kind::IndexZero: return "index zero" + index;
    case Kind::IndexBeforeFirst: return "index before first" + index;
    case Kind::IndexPastLast: return "index past last" + index + " of " + std::to_string(problem.count);
    }
    return "?";
}

std::string describeListed(const FaceReport& report) {
    std::string text;
    for (const ListedFace& face : report.listed) {
        text += "line " + std::to_string(face.line) + (face.kind == ListedFace::Kind::Bad ? " bad (" + describe(face.problem) + ")" : " spans");
        for (const Tile& tile : face.tiles) text += " " + tileLabel(tile);
        text += "; ";
    }
    return text;
}

struct Case {
    const char* name;
    const char* mesh;
    const char* report;
    const char* listed;
};

// Each expectation from the geometry: a face's tile holds the centre of its bounding box, and it
// spans when a coordinate leaves that tile's closed square.
const Case cases[] = {
    {"the 0-to-1 quad: one face in 1001, its corners on borders in four tiles",
     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n",
     "1001 c1 b1 f1 s0; 1011 c1 b1 f0 s0; 1002 c1 b1 f0 s0; 1012 c1 b1 f0 s0; faces 1 spanning 0 bad 0 untextured 0 outside 0/0",
     ""},
    {"a cube with 0-to-1 coordinates on each face: six faces in 1001",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
     "f 1/1 2/2 3/3 4/4\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\nf 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n",
     "1001 c1 b1 f6 s0; 1011 c1 b1 f0 s0; 1002 c1 b1 f0 s0; 1012 c1 b1 f0 s0; faces 6 spanning 0 bad 0 untextured 0 outside 0/0",
     ""},
    {"a face across the line u = 1 (centre u 1.1) and one across both lines (centre 1, 1)",
     "vt 0.8 0.5\nvt 1.4 0.5\nvt 1.4 0.7\nvt 0.5 0.5\nvt 1.5 0.5\nvt 1.5 1.5\nvt 0.5 1.5\n"
     "f 1/1 2/2 3/3\nf 1/4 2/5 3/6 4/7\n",
     "1001 c2 b0 f0 s0; 1011 c1 b0 f0 s0; 1002 c3 b0 f1 s1; 1012 c1 b0 f1 s1; faces 2 spanning 2 bad 0 untextured 0 outside 0/0",
     "line 8 spans 1001 1002; line 9 spans 1001 1011 1002 1012; "},
    {"negative indices count back from the last coordinate read",
     "vt 2.1 0.1\nvt 2.2 0.1\nf 1/-2 2/-1 3/-1\nvt 0.5 0.5\nf 1/-1 2/-1 3/-1\n",
     "1001 c1 b0 f1 s0; 1003 c2 b0 f1 s0; faces 2 spanning 0 bad 0 untextured 0 outside 0/0", ""},
    {"faces before their coordinates: resolved by a second look",
     "f 1/1 2/2 3/3\nvt 2.1 0.1\nvt 2.2 0.1\nvt 2.3 0.2\nf 1/1 2/2 3/4\nvt 2.5 1.5\n",
     "1003 c3 b0 f2 s1; 1013 c1 b0 f0 s0; faces 2 spanning 1 bad 0 untextured 0 outside 0/0",
     "line 5 spans 1003 1013; "},
    {"faces without texture indices, v//vn among them, and a line without any",
     "vt 0.5 0.5\nf 1//1 2//2 3//3\nf 1 2 3\nl 1 2\nl 1/1 2/1\n",
     "1001 c1 b0 f1 s0; faces 3 spanning 0 bad 0 untextured 2 outside 0/0", ""},
    {"bad faces: index 0, past the last coordinate, before the first, mixed, unreadable, empty",
     "vt 0.5 0.5\nf 1/0 2/1 3/1\nf 1/1 2/1 3/2\nf 1/-2 2/1 3/1\nf 1/1 2 3/1\nf 1/1 2/x 3/1\nf\n",
     "1001 c1 b0 f0 s0; faces 6 spanning 0 bad 6 untextured 0 outside 0/0",
     "line 2 bad (index zero texture 0); line 3 bad (index past last texture 2 of 1); "
     "line 4 bad (index before first texture -2); line 5 bad (mixed corners); "
     "line 6 bad (unreadable corner); line 7 bad (no corners); "},
    {"an n-gon in one tile and a face whose centre is outside the tiles",
     "vt 3.1 2.1\nvt 3.9 2.1\nvt 3.9 2.5\nvt 3.5 2.9\nvt 3.1 2.5\nvt -0.5 0.5\nvt -0.2 0.5\nvt -0.3 0.7\n"
     "f 1/1 2/2 3/3 4/4 5/5\nf 1/6 2/7 3/8\n",
     "1024 c5 b0 f1 s0; faces 2 spanning 0 bad 0 untextured 0 outside 1/3", ""},
    {"CR LF and lone CR line ends, comments and indentation count lines as OBJ readers do",
     "# a comment\r\nvt 0.5 0.5\r\nvt 1.5 0.5\rvt 1.5 0.9\r\n  f 1/1 2/2 3/3 # spans\r\n\tf 1/1 1/1 9/9\n",
     "1001 c1 b0 f0 s0; 1002 c2 b0 f1 s1; faces 2 spanning 1 bad 1 untextured 0 outside 0/0",
     "line 5 spans 1001 1002; line 6 bad (index past last texture 9 of 3); "},
};

TEST(FaceScan, CountsFacesByTheTileOfTheirCentre) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceReportOptions options;
        options.listLimit = 10;
        const std::string mesh = c.mesh;
        // Every block size up to the whole text: a line may end anywhere.
        for (std::size_t blockSize = 1; blockSize <= mesh.size(); ++blockSize) {
            const Result<FaceScan> result = scanFaceText(mesh, blockSize, options);
            ASSERT_TRUE(result.ok());
            ASSERT_EQ(describe(result.value.report), c.report) << "blocks of " << blockSize;
            ASSERT_EQ(describeListed(result.value.report), c.listed) << "blocks of " << blockSize;
        }
        // In parts read on threads of their own, down to a line a part.
        for (const std::size_t parts : {2u, 3u, 5u, 64u}) {
            const Result<FaceScan> result = scanFaceText(mesh, 4, options, ScanKeeps::LineOwners, parts);
            ASSERT_TRUE(result.ok());
            ASSERT_EQ(describe(result.value.report), c.report) << parts << " parts";
            ASSERT_EQ(describeListed(result.value.report), c.listed) << parts << " parts";
        }
    }
}

// The model's report in the same words: tiles by u then v, the listed faces without their
// problems (the model does not say what is wrong with a bad face).
std::string describe(const model::ModelFaceReport& report) {
    std::string text;
    for (const auto& [tile, counts] : report.tiles) {
        text += tileLabel(Tile{tile[0], tile[1]}) + " c" + std::to_string(counts.coordinates) + " b" +
                std::to_string(counts.onBorder) + " f" + std::to_string(counts.faces) + " s" + std::to_string(counts.spanningFaces) + "; ";
    }
    text += "faces " + std::to_string(report.faces) + " spanning " + std::to_string(report.spanningFaces) + " bad " +
            std::to_string(report.badFaces) + " untextured " + std::to_string(report.untexturedFaces) +
            " outside " + std::to_string(report.facesOutside) + "/" + std::to_string(report.coordinatesOutside);
    return text;
}

std::string describeListed(const model::ModelFaceReport& report) {
    std::string text;
    for (const model::ModelListedFace& face : report.listed) {
        text += "line " + std::to_string(face.line) + (face.spans ? " spans" : " bad");
        for (const model::FaceTile& tile : face.tiles) text += " " + tileLabel(Tile{tile[0], tile[1]});
        text += "; ";
    }
    return text;
}

// A case's listed faces without the problems in brackets.
std::string withoutProblems(std::string listed) {
    for (std::size_t open = listed.find(" ("); open != std::string::npos; open = listed.find(" (")) {
        listed.erase(open, listed.find(')', open) + 1 - open);
    }
    return listed;
}

// The tests' model of the face report (tests/model/face_model.h), which judges the scan where no
// hand has worked the counts out, gives each hand-worked case's counts and listed faces too.
TEST(FaceModel, GivesTheHandWorkedCounts) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<model::ModelFaceReport> report = model::modelFaceReport(c.mesh, 10);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(describe(*report), c.report);
        EXPECT_EQ(describeListed(*report), withoutProblems(c.listed));
        EXPECT_EQ(report->uncertainLines, 0u);
    }
}

// What the model cannot tell: whether an "l" line with an unreadable corner is a face, and
// whether an index of 19 digits can be read.
TEST(FaceModel, SaysWhatItCannotTell) {
    const std::optional<model::ModelFaceReport> lines = model::modelFaceReport("vt 0.5 0.5\nl 1/1 2/x\nl 1 x\nf 1/1 2/1 3/1\n");
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->uncertainLines, 2u);
    EXPECT_EQ(lines->faces, 1u);
    EXPECT_EQ(model::modelFaceReport("vt 0.5 0.5\nf 1/1 2/1 1234567890123456789/1\n"), std::nullopt);
    const std::optional<model::ModelFaceReport> long20 = model::modelFaceReport("vt 0.5 0.5\nf 1/1 2/1 12345678901234567890/1\n");
    ASSERT_TRUE(long20.has_value());
    EXPECT_EQ(long20->badFaces, 1u);
}

// Meshes whose lines lie at the edges of the rules: keywords, corners, indices and numbers that
// only just read, or only just do not.
const char* const edgeMeshes[] = {
    "vt 0.5 0.5\nf 1/1 2/1 3/1",              // no line end after the last face
    "vt 0.5 0.5\nf",                            // a keyword the text ends with
    "vt 0.5 0.5\nf ",                           // a face without corners
    "vt 0.5 0.5\nf\v1/1 2/1 3/1\nf\t1/1 2/1 3/1\n",
    "vt 0.5 0.5\nf 1/1 2/1 3/1#x\nf 1/1 2/1 3/1 #x\nf #\n",
    "vt 0.5 0.5\nf +1/+1 2/-1 3/00000000000000000000000001\nf 1/1/1/1 2/1 3/1\nf 1// 2//3 3//\n",
    "vt 0.5 0.5\nf 1/1 2/1 3/12345678901234567890\nf 123456789012345678901/1 2/1 3/1\nf 123456789012345678/1 2/1 3/1\n",
    "vt 0.5 0.5\nf -/1 2/1 3/1\nf 1/- 2/1 3/1\nf 1/+-1 2/1 3/1\nf 1/1- 2/1 3/1\nf /1 2/1 3/1\n",
    "vt 0.5 0.5\nl 1/1 2/x\nl 1/1 2/1\nl 1 2\nl\nl 1/1 2\np 1/1\n",
    "vt nan 0.5\nvt 0.5 inf\nvt -inf 0.5\nvt 1e40 0.5\nvt 0x1p3 0.5\nvt 512 0.5\nvt 511.999 0.5\n"
    "f 1/1 2/2 3/3\nf 2/2 3/3 4/4\nf 3/3 4/4 5/5\nf 6/6 7/7 6/6\nf 7/7 7/7 7/7\n",
    "vt 0 0\nvt 1 1\nvt 2 0\nvt -0 -0\nvt 1e-45 0\nf 1/1 2/2\nf 2/2 3/3\nf 1/1 3/3\nf 4/4 5/5 5/5\n",
    "\xEF\xBB\xBFvt 0.25 0.5\n\t vt1.5 0.5\nvt\nvtx 3\nvt 0.75\nf 1/1 2/2 3/3\nf -1/-1 -2/-2\n",
    "f 1/1 2/2 3/3\r\nvt 0.5 0.5\rvt 1.5 0.5\r\nvt 0.7 0.9\nf 1/-3 1/-2 1/-1\nf 1/-4 2/1 3/1\n",
};

// The face report is the model's on every mesh at hand: the hand-worked cases, the meshes at the
// rules' edges, the golden fixtures and examples, generated meshes over tile lines, and every
// fuzz input; and the model tells on every one (none has an index of 19 digits).
TEST(FaceScan, ReportsWhatTheModelOfTheRulesReports) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> meshes;
    for (const Case& c : cases) meshes.emplace_back(c.name, c.mesh);
    for (const char* mesh : edgeMeshes) meshes.emplace_back(mesh, mesh);
    const fs::path fixtures = fs::path(QUORVANE_FIXTURES);
    for (const fs::path& root : {fixtures, fixtures.parent_path() / "fixtures_own_faces", fs::path(QUORVANE_EXAMPLES)}) {
        for (const auto& entry : fs::directory_iterator(root)) {
            meshes.emplace_back(entry.path().string(), readFile((entry.path() / "output.obj").string()));
        }
    }
    for (const char* folder : {"corpus", "regressions"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(QUORVANE_FUZZ_INPUTS) / folder)) {
            if (entry.path().filename() != "README.md") meshes.emplace_back(entry.path().string(), readFile(entry.path().string()));
        }
    }
    for (unsigned seed = 1; seed <= 40; ++seed) meshes.emplace_back("grid " + std::to_string(seed), randomGrid(seed));
    meshes.emplace_back("a box", closedBox(0.6, 0.3, 0.45));
    std::size_t told = 0;
    for (const auto& [name, mesh] : meshes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(model::checkFaceReportAgainstModel(mesh), "");
        const std::optional<model::ModelFaceReport> report = model::modelFaceReport(mesh);
        EXPECT_TRUE(report.has_value()) << "the model cannot tell";
        told += report.has_value() ? 1 : 0;
    }
    EXPECT_EQ(told, meshes.size());
}

// Parts that meet faces referring to another part's lines, back and forth, counting back across
// parts, groups opened in one part and used in the next, and bad elements in several: the same
// report, owners, elements and first bad element as one part gives.
TEST(FaceScan, FindsInAnyNumberOfPartsWhatOnePartFinds) {
    std::string mesh = "o first\nf 1/1/1 2/2/1 3/303/1\n";  // refers to a coordinate of the last part
    for (int k = 0; k < 100; ++k) {
        const std::string u = std::to_string(k % 7) + "." + std::to_string(1 + k % 9);
        mesh += "v " + std::to_string(k) + " 0 0\nvt " + u + " 0.25\nvt " + u + "1 0.5\nvt novalue\n";
        if (k % 10 == 3) mesh += "g g" + std::to_string(k) + "\n";
        if (k % 25 == 7) mesh += "vn 0 0 1\n";
        mesh += "f -1/-1 " + std::to_string(k + 1) + "/-2 " + std::to_string(k / 2 + 1) + "/" + std::to_string(2 * k + 1) + "\n";
        if (k % 33 == 5) mesh += "f 1/1 2/0 3/1\n";  // bad: index zero
        if (k % 40 == 9) mesh += "l 1 2 3\np 1\nf 1 2 3\n";
    }
    mesh += "vt 2.5 1.5\nvt 3.5 1.5\nvt 2.7 1.9\n";
    EXPECT_EQ(model::checkFaceScanInBlocks(mesh), "");
}

TEST(FaceScan, ListsTheFirstFacesByLineAcrossBothLooks) {
    // Lines 1 and 2 refer forward and are judged in the second look; line 4 in the first.
    const std::string mesh = "f 1/1 2/2 3/3\nf 1/1 2/2 3/9\nvt 0.9 0.5\nf 1/-1 2/-1 3/0\nvt 1.2 0.5\nvt 1.1 0.6\n";
    FaceReportOptions options;
    options.listLimit = 2;
    const FaceReport report = scanFaceText(mesh, mesh.size(), options).value.report;
    EXPECT_EQ(describeListed(report), "line 1 spans 1001 1002; line 2 bad (index past last texture 9 of 3); ");
    EXPECT_EQ(report.badFaces, 2u);
    ASSERT_EQ(report.listed.size(), 2u);
    const std::vector<UvPair>& corners = report.listed[0].coordinates;
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_EQ(corners[0].u, 0.9f);
    EXPECT_EQ(corners[2].v, 0.6f);
}

// A face of more than 1,048,576 corners is bad, whether its corners have texture indices or not;
// one of that many is judged as any other.
TEST(FaceScan, CallsAFaceOfMoreCornersThanCanBeHeldBad) {
    constexpr std::size_t most = 1'048'576;
    const auto face = [](std::string_view corner, std::size_t corners) {
        std::string line = "f";
        line.reserve(corners * (corner.size() + 1) + 2);
        for (std::size_t k = 0; k < corners; ++k) (line += ' ') += corner;
        return line + "\n";
    };
    const struct {
        const char* name;
        std::string face;
        const char* report;
        const char* listed;
    } bigFaces[] = {
        {"untextured, one too many", face("1", most + 1),
         "1001 c1 b0 f0 s0; faces 1 spanning 0 bad 1 untextured 0 outside 0/0", "line 5 bad (too many corners); "},
        {"untextured, as many as can be", face("1", most),
         "1001 c1 b0 f0 s0; faces 1 spanning 0 bad 0 untextured 1 outside 0/0", ""},
        {"textured, one too many", face("1/1", most + 1),
         "1001 c1 b0 f0 s0; faces 1 spanning 0 bad 1 untextured 0 outside 0/0", "line 5 bad (too many corners); "},
        {"textured, as many as can be", face("1/1", most),
         "1001 c1 b0 f1 s0; faces 1 spanning 0 bad 0 untextured 0 outside 0/0", ""},
        {"mixed, one too many", face("1", most).insert(2, "1/1 "),
         "1001 c1 b0 f0 s0; faces 1 spanning 0 bad 1 untextured 0 outside 0/0", "line 5 bad (too many corners); "},
    };
    for (const auto& c : bigFaces) {
        SCOPED_TRACE(c.name);
        const std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\n" + c.face;
        FaceReportOptions options;
        options.listLimit = 1;
        const Result<FaceScan> scan = scanFaceText(mesh, 1 << 16, options);
        ASSERT_TRUE(scan.ok());
        EXPECT_EQ(describe(scan.value.report), c.report);
        EXPECT_EQ(describeListed(scan.value.report), c.listed);
    }
}

// A coordinate on the line between two faces' tiles belongs to both; one used by no face to none.
TEST(FaceScan, KnowsWhichTilesFacesUseEachCoordinateIn) {
    const std::string mesh =
        "vt 0.5 0.5\nvt 1 0.5\nvt 1 0.9\nvt 1.5 0.5\nvt 7.5 7.5\n"
        "f 1/1 2/2 3/3\nf 1/2 2/4 3/3\n";
    const Result<FaceScan> result = scanFaceText(mesh, 7, {}, ScanKeeps::LineOwners);
    const LineOwners& owners = result.value.coordinates;
    const auto ownersOf = [&](std::uint64_t index) {
        std::string text;
        owners.forEach(index, [&](TileCell cell) { text += tileLabel(tileOfCell(cell)) + " "; });
        return text;
    };
    EXPECT_EQ(ownersOf(0), "1001 ");
    EXPECT_EQ(ownersOf(1), "1001 1002 ");
    EXPECT_EQ(ownersOf(2), "1001 1002 ");
    EXPECT_EQ(ownersOf(3), "1002 ");
    EXPECT_EQ(ownersOf(4), "");
    EXPECT_FALSE(owners.used(4));
}

}  // namespace
}  // namespace quorvane::test
