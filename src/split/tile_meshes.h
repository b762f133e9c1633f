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
#include <optional>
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
    // A whole line that goes to one file, or to every file, unchanged: a vertex, normal, "o" or
    // "g" line, or a coordinate line already as printing it gives. It goes out in the reader's
    // run of text, so that a run of lines for one file is one write.
    bool passesAsText(const ObjLine& line) override;
    void line(const ObjLine& line) override;
    // Fails the pass, so that nothing is written, when the text did not read as it did in the
    // scan: only a text that changed between the passes reads otherwise.
    void endText() override;

private:
    // Lines passed as text, in the reader's block, not yet handed back in text(): neighbours for
    // the same file joined.
    struct PassedLines {
        const char* begin;
        const char* end;
        std::size_t file;  // or everyFile
    };
    static constexpr std::size_t everyFile = static_cast<std::size_t>(-1);

    std::optional<std::size_t> onlyFileOf(const LineOwners& owners, std::uint64_t index);
    bool passRouted(const ObjLine& line, const LineOwners& owners, std::uint64_t& index);
    bool passGroup(const ObjLine& line);
    bool passCoordinate(const ObjLine& line);
    void pass(const ObjLine& line, std::size_t file);
    void writeTo(std::size_t file, const char* begin, const char* end);
    void routeTo(const LineOwners& owners, std::uint64_t index);
    void routeToAll();
    void routeLine(const ObjLine& line);
    void takeCoordinate(const ObjLine& line);
    bool readPlain(const ObjLine& line, PlainUvLine& plain);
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
    // Lines pass as text only where the reader hands over the source's own bytes: not where it
    // converts line ends.
    bool passes_;
    std::vector<PassedLines> passed_;
    // A coordinate line offered to passesAsText and read there, not passed: line() follows with
    // it, and takes what was read.
    enum class Offered : std::uint8_t { Nothing, Plain, NotPlain };
    Offered offered_ = Offered::Nothing;
    PlainUvLine plain_;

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
    std::string lineStart_;  // the element line's indentation and keyword
    std::vector<char> out_;  // the element line rewritten

    // Lines of each kind seen so far in this pass.
    std::uint64_t vertices_ = 0;
    std::uint64_t coordinates_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t groups_ = 0;
    std::uint64_t elements_ = 0;
    bool unlikeScan_ = false;
};

}  // namespace quorvane
