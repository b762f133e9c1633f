#include "cut_plan.h"

#include <algorithm>
#include <numeric>

namespace quorvane {

namespace {

// One kind of line: how the plan counts and refers to it.
struct Kind {
    std::uint64_t sourceLines;
    std::uint64_t KindCounts::*count;
    std::uint64_t CutCorner::*field;
    std::vector<Shift> CutPlan::*shifts;
};

// A kind's added lines from their new number (from 0 among the added) to the order they were
// made in.
std::vector<std::size_t> orderOf(std::vector<std::uint64_t> anchors, std::size_t added) {
    anchors.resize(added, noAnchor);
    std::vector<std::size_t> order(added);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return anchors[a] < anchors[b]; });
    return order;
}

// Places one kind's added lines; returns each one's new number among the added, by the order
// they were made in.
template <class Line>
std::vector<std::uint64_t> place(CutPlan& plan, std::vector<Line>& added, const std::vector<std::uint64_t>& anchors,
                                 const Kind& kind) {
    const std::vector<std::size_t> order = orderOf(anchors, added.size());
    std::vector<std::uint64_t> newNumber(added.size());
    std::vector<Line> reordered;
    reordered.reserve(added.size());
    // Each added line's number in the cut mesh (from 0): the source's lines above its place,
    // and the added lines before it.
    std::vector<std::uint64_t> cutNumber(added.size());
    std::vector<Shift>& shifts = plan.*kind.shifts;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const std::size_t made = order[rank];
        newNumber[made] = rank;
        reordered.push_back(added[made]);
        const std::uint64_t anchor = made < anchors.size() ? anchors[made] : noAnchor;
        RewrittenElement* before = anchor == noAnchor ? nullptr : &plan.rewritten[static_cast<std::size_t>(anchor)];
        const std::uint64_t linesAbove = before == nullptr ? kind.sourceLines : before->linesAbove.*kind.count;
        cutNumber[rank] = linesAbove + rank;
        if (before == nullptr) continue;
        ++(before->addedBefore.*kind.count);
        if (!shifts.empty() && shifts.back().from == linesAbove) {
            shifts.back().added = rank + 1;
        } else {
            shifts.push_back({linesAbove, rank + 1});
        }
    }
    added = std::move(reordered);
    for (RewrittenElement& element : plan.rewritten) {
        for (std::vector<CutCorner>& part : element.parts) {
            for (CutCorner& corner : part) {
                std::uint64_t& line = corner.*kind.field;
                if (line == noLine) continue;
                line = line < kind.sourceLines ? line + shiftAt(shifts, line)
                                               : cutNumber[static_cast<std::size_t>(newNumber[static_cast<std::size_t>(line - kind.sourceLines)])];
            }
        }
    }
    return newNumber;
}

// The ends of added points, renumbered as their kind's added lines are.
void renumberEnds(std::vector<Between>& added, std::uint64_t sourceLines, const std::vector<std::uint64_t>& newNumber) {
    for (Between& point : added) {
        for (std::uint64_t* end : {&point.a, &point.b}) {
            if (*end >= sourceLines) *end = sourceLines + newNumber[static_cast<std::size_t>(*end - sourceLines)];
        }
    }
}

}  // namespace

void placeAddedLines(CutPlan& plan, const AddedAnchors& anchors) {
    const Kind vertices{plan.vertices, &KindCounts::vertices, &CutCorner::vertex, &CutPlan::vertexShifts};
    const Kind coordinates{plan.coordinates, &KindCounts::coordinates, &CutCorner::coordinate, &CutPlan::coordinateShifts};
    const Kind normals{plan.normals, &KindCounts::normals, &CutCorner::normal, &CutPlan::normalShifts};
    renumberEnds(plan.addedVertices, plan.vertices, place(plan, plan.addedVertices, anchors.vertices, vertices));
    place(plan, plan.addedCoordinates, anchors.coordinates, coordinates);
    renumberEnds(plan.addedNormals, plan.normals, place(plan, plan.addedNormals, anchors.normals, normals));
}

}  // namespace quorvane
