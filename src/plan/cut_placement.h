// Where the lines a cut adds go in the cut mesh, and what that makes of every index.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "cut_plan.h"

namespace quorvane {

inline constexpr std::uint64_t noAnchor = std::numeric_limits<std::uint64_t>::max();

// For each added line of a kind, in the order it was made: the rewritten element (its place in
// CutPlan::rewritten) just before which it goes, or noAnchor for after the source's last line. A
// line missing at the end of a list goes after the last line too.
struct AddedAnchors {
    std::vector<std::uint64_t> vertices;
    std::vector<std::uint64_t> coordinates;
    std::vector<std::uint64_t> normals;
};

// Orders each kind's added lines as the cut mesh holds them (by where they go, then in the order
// they were made, so that a line made of others follows them where they go together), and
// numbers every corner of the rewritten elements, and the ends of the added points, as the cut
// mesh does; notes the shifts of the source's lines and each rewritten element's added lines.
void placeAddedLines(CutPlan& plan, const AddedAnchors& anchors);

}  // namespace quorvane
