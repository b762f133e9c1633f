// Per-tile meshes: each tile file of a range holds only its tile's faces and the lines they use.
// Every line goes, in its place, to the files that need it:
// - a "v", "vt" or "vn" line to the files whose elements use it;
// - an "f", "l" or "p" line to its element's file, rewritten with the numbers its vertices,
//   coordinates and normals have in that file (counted from 1 in source order); a comment
//   after its corners is not kept;
// - an "o" or "g" line to the files with elements in its scope, or to all when no element is;
// - any other line to every file, unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "obj/element_line.h"
#include "obj/plain_uv_line.h"
#include "pass_files.h"
#include "faces/face_scan.h"
#include "quorvane/split_options.h"
#include "tile_writer.h"

namespace quorvane {

class TileMeshes final : public TileWriter {
public:
    TileMeshes(PassFiles& files, FileRange range, const OutputForm& form, const FaceScan& scan,
               const std::string& sourcePath);

    LineKinds wanted() const override { return everyKind; }
    void text(std::string_view bytes) override;
    void line(const ObjLine& line) override;
    // Fails the pass, so that nothing is written, when the text did not read as it did in the
    // scan: only a text that changed between the passes reads otherwise.
    void endText() override;

private:
    void routeTo(const LineOwners& owners, std::uint64_t index);
    void routeToAll();
    void routeLine(const ObjLine& line);
    void takeCoordinate(const ObjLine& line);
    void writePlainCoordinate(const ObjLine& line, const PlainUvLine& plain);
    void writeCoordinate(UvPair uv, LineEnd end);
    void takeElement(const ObjLine& line);
    bool startElement(const ObjLine& line);
    void writeElement(const ObjLine& line);
    std::uint32_t numberIn(const LineOwners& owners, std::int64_t raw, std::uint64_t soFar);
    std::size_t fileOf(TileCell cell);
    void writeToAll(std::string_view bytes);
    void writeToTargets(std::string_view bytes);

    const FaceScan& scan_;
    bool offset_;
    LineEnd newline_;  // what a coordinate line without a line end gets
    const std::string& sourcePath_;
    PassFiles& files_;
    FileRange range_;
    std::size_t lastFile_ = 0;  // the last answer of fileOf, tried first

    // Where the line being read goes: every file, or targets_.
    bool toAll_ = false;
    std::vector<std::size_t> targets_;
    // A coordinate line: whether it holds a number (else it goes as any other line), and which.
    bool coordinate_ = false;
    UvPair uv_;
    // An element line, and the file it goes to (none: another range's, or a dropped file).
    ElementLine element_;
    bool elementHere_ = false;
    std::size_t elementFile_ = 0;
    TileCell elementCell_ = 0;
    std::string out_;  // a rewritten element line

    // Lines of each kind seen so far in this pass.
    std::uint64_t vertices_ = 0;
    std::uint64_t coordinates_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t groups_ = 0;
    std::uint64_t elements_ = 0;
    bool unlikeScan_ = false;
};

}  // namespace quorvane
