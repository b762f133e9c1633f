// The one rule by which an element's indices name lines, on indices worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "obj/resolved_element.h"

namespace quorvane::test {
namespace {

using Fate = ResolvedIndex::Fate;

struct IndexCase {
    std::int64_t raw;
    std::uint64_t soFar;  // lines of the kind above the element
    std::uint64_t known;  // lines of the kind that may be named
    Fate fate;
    std::uint64_t line;
};

const IndexCase indexCases[] = {
    {1, 0, 3, Fate::Line, 0},             // forward from the first, above nothing yet
    {3, 3, 3, Fate::Line, 2},
    {4, 3, 3, Fate::PastLast, noLine},
    {4, 3, 5, Fate::Line, 3},             // below the element, in a text counted whole
    {0, 3, 3, Fate::Zero, noLine},
    {-1, 3, 3, Fate::Line, 2},            // the line just above
    {-3, 3, 3, Fate::Line, 0},
    {-4, 3, 3, Fate::BeforeFirst, noLine},
    {-1, 0, 3, Fate::BeforeFirst, noLine},
    {-2, 3, 1, Fate::Line, 1},            // counting back does not look at what is known
    {std::numeric_limits<std::int64_t>::max(), 5, 5, Fate::PastLast, noLine},
    {std::numeric_limits<std::int64_t>::min(), 5, 5, Fate::BeforeFirst, noLine},
    {std::numeric_limits<std::int64_t>::min() + 1, 5, 5, Fate::BeforeFirst, noLine},
};

TEST(ResolvedElement, AnIndexNamesALineFromTheFirstOrCountingBack) {
    for (const IndexCase& c : indexCases) {
        SCOPED_TRACE("index " + std::to_string(c.raw) + " with " + std::to_string(c.soFar) + " above, " +
                     std::to_string(c.known) + " known");
        const ResolvedIndex resolved = resolveIndex(c.raw, c.soFar, c.known);
        EXPECT_EQ(static_cast<int>(resolved.fate), static_cast<int>(c.fate));
        EXPECT_EQ(resolved.line, c.line);
    }
}

// A problem as "kind of index value [of count]", or "none".
std::string describe(const std::optional<ElementProblem>& problem) {
    if (!problem) return "none";
    static const char* const kinds[] = {"none", "unreadable", "no corners", "too many", "mixed",
                                        "zero", "before first", "past last"};
    static const char* const of[] = {"texture", "vertex", "normal"};
    std::string text = std::string(kinds[static_cast<int>(problem->kind)]) + " " + of[static_cast<int>(problem->of)] +
                       " " + std::to_string(problem->index);
    if (problem->kind == ElementProblem::Kind::IndexPastLast) text += " of " + std::to_string(problem->count);
    return text;
}

struct ElementCase {
    const char* corners;  // after "f"
    const char* problem;
    bool refersForward;
};

// Above the element: 3 "v", 2 "vt", 1 "vn"; the text has 4 "v", 2 "vt" and 1 "vn" in all.
const ElementCase elementCases[] = {
    {" 1/1/1 2/2/1 3/1/1", "none", false},
    {" 1/-2 -1/-1 2/1", "none", false},
    {" 1/1 4/2 3/1", "none", true},                           // the fourth "v" is below it
    {" 0/0/1 2/1/1 3/2/1", "zero texture 0", false},          // texture indices first
    {" 0/1 2/2 3/1", "zero vertex 0", false},
    {" 1/1/0 2/2/1 3/1/1", "zero normal 0", false},
    {" 1/9 -9/1 3/2", "before first vertex -9", true},        // a fault before a line past the last
    {" 1/1/5 9/2/1 3/2/1", "past last vertex 9 of 4", true},  // vertices before normals
    {" 1/3 2/1 3/-3", "before first texture -3", true},
    {" 1//1 2//1 3//-2", "before first normal -2", false},
};

TEST(ResolvedElement, FindsTheFirstFaultInOneOrderAndWhatLiesBelow) {
    for (const ElementCase& c : elementCases) {
        SCOPED_TRACE(std::string("f") + c.corners);
        ElementLine read;
        read.start(true, true);
        read.readWhole(c.corners);
        read.end();
        ASSERT_FALSE(cornerProblem(read).has_value());
        ResolvedCorners resolved;
        resolved.resolve(read, {3, 2, 1}, {4, 2, 1}, IndexKinds::All);
        EXPECT_EQ(describe(resolved.problem), c.problem);
        EXPECT_EQ(resolved.refersForward, c.refersForward);
    }
}

TEST(ResolvedElement, CornersNameTheirLinesFromZero) {
    ElementLine read;
    read.start(true, true);
    read.readWhole(" 1/-1/1 -1/1 3//-1 4/2/9");
    read.end();
    ASSERT_TRUE(cornerProblem(read).has_value());  // corners with and without texture indices
    read.start(true, true);
    read.readWhole(" 1/-1/1 -1/1 4/2/7");
    read.end();
    ResolvedCorners resolved;
    resolved.resolve(read, {3, 2, 1}, {4, 2, 8}, IndexKinds::All);
    ASSERT_EQ(describe(resolved.problem), "none");
    ASSERT_EQ(resolved.corners.size(), 3U);
    const std::uint64_t expected[3][3] = {{0, 1, 0}, {2, 0, noLine}, {3, 1, 6}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(resolved.corners[k].vertex, expected[k][0]) << "corner " << k;
        EXPECT_EQ(resolved.corners[k].coordinate, expected[k][1]) << "corner " << k;
        EXPECT_EQ(resolved.corners[k].normal, expected[k][2]) << "corner " << k;
    }
    // The face scan's reading resolves the texture indices alone.
    resolved.resolve(read, {3, 2, 1}, {4, 2, 1}, IndexKinds::Coordinates);
    EXPECT_EQ(describe(resolved.problem), "none");
    EXPECT_EQ(resolved.corners[2].coordinate, 1U);
    EXPECT_EQ(resolved.corners[2].vertex, noLine);
}

// The face report's common case (namesKnownLinesFromOne) is the rule's: true exactly where
// resolving the coordinates finds no problem and every index counts from 1, and then each corner
// names the line its index less one.
TEST(ResolvedElement, TheCommonCaseOfPlainIndicesIsTheRules) {
    std::mt19937 random(29);
    const std::int64_t values[] = {0, 1, 2, 3, 4, 5, 6, -1, -2, -6, 999999999999999999, -999999999999999999};
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int corners = static_cast<int>(random() % 5) + 1;
        std::vector<std::int64_t> raw;
        for (int k = 0; k < corners; ++k) {
            raw.push_back(values[random() % (sizeof values / sizeof *values)]);
            text += " 1/" + std::to_string(raw.back());
        }
        ElementLine read;
        read.start(true);
        read.readWhole(text);
        read.end();
        ASSERT_EQ(read.textureIndices(), raw) << text;
        const std::uint64_t known = random() % 7;
        const std::uint64_t soFar = random() % 7;
        ResolvedCorners resolved;
        resolved.resolve(read, {0, soFar, 0}, {0, known, 0}, IndexKinds::Coordinates);
        const bool plain = namesKnownLinesFromOne(read.textureIndices(), known);
        bool fromOne = !resolved.problem.has_value();
        for (const std::int64_t index : raw) fromOne = fromOne && index > 0;
        ASSERT_EQ(plain, fromOne) << text << ", " << known << " known";
        if (!plain) continue;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            ASSERT_EQ(resolved.corners[k].coordinate, static_cast<std::uint64_t>(raw[k]) - 1) << text;
        }
    }
}

}  // namespace
}  // namespace quorvane::test
