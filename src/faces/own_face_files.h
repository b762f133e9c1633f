// Per-tile meshes: a range of the tile files of a pass, each holding only its tile's faces and
// the lines they use, as the handler of the line splitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "element_line.h"
#include "face_scan.h"
#include "uvtiles/pass_outputs.h"
#include "uvtiles/split.h"
#include "uvtiles/uv_numbers.h"

namespace quorvane {

// Every line goes, in its place, to the files that need it:
// - a "v", "vt" or "vn" line to the files whose elements use it;
// - an "f", "l" or "p" line to its element's file, rewritten with the numbers its vertices,
//   coordinates and normals have in that file (counted from 1 in source order); a comment
//   after its corners is not kept;
// - an "o" or "g" line to the files with elements in its scope, or to all when no element is;
// - any other line to every file, unchanged.
// Lines end as in the source (a line feed gets its carriage return with LineEnds::Crlf).
class OwnFaceFiles {
public:
    OwnFaceFiles(const FaceScanResult& scan, const SplitOptions& options, PassOutputs& outputs, FileRange files,
                 std::string sourcePath);

    void passOn(const char* data, std::size_t size);
    void texCoord(UvPair uv, LineEnd end);
    // After the text: its last line, when it has no line end. Fails the pass, so that nothing is
    // written, when the text did not read as it did in the scan.
    void endText();

private:
    enum class State {
        Head,     // at a line's start: its indentation and first word, in head_
        Routed,   // the rest of a line that goes to targets_ unchanged
        Element,  // the rest of an element line, read into element_
    };

    const char* readHead(const char* p, const char* end);
    void routeLine();
    void routeTo(const CoordinateOwners& owners, std::uint64_t index);
    void routeToAll();
    void startElement();
    const char* readRouted(const char* p, const char* end);
    const char* readElement(const char* p, const char* end);
    const char* endLineAt(const char* p, const char* end);
    void endLine(std::optional<LineEnd> end);
    void writeElement();
    void appendNumber(const CoordinateOwners& owners, std::int64_t raw, std::uint64_t soFar);
    std::size_t fileOf(TileCell cell);
    void writeToAll(const char* data, std::size_t size);
    void writeToTargets(const char* data, std::size_t size);
    void writeLineEnd(LineEnd end);

    const FaceScanResult& scan_;
    LineEnds lineEnds_;
    bool offset_;
    std::string sourcePath_;
    PassOutputs& outputs_;
    FileRange files_;
    std::size_t lastFile_ = 0;  // the last answer of fileOf, tried first

    State state_ = State::Head;
    bool afterCr_ = false;  // a carriage return ended the last run; a line feed may follow
    std::string head_;     // the line's indentation and first word
    std::size_t wordStart_ = 0;  // where the first word starts in head_
    std::size_t byteOrderMarkBytes_ = 0;  // of a byte-order mark read at the text's start; 3 once past it
    bool toAll_ = false;  // the line goes to every file, else to targets_
    std::vector<std::size_t> targets_;
    ElementLine element_;
    char elementWord_ = 'f';
    bool elementFed_ = false;  // a run's end cut the element line: it is read a byte at a time
    std::size_t elementFile_ = 0;
    TileCell elementCell_ = 0;
    std::string out_;  // a rewritten element line

    // Lines of each kind seen so far in this pass.
    std::uint64_t vertices_ = 0;
    std::uint64_t coordinates_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t groups_ = 0;
    std::uint64_t elements_ = 0;
    bool unlikeScan_ = false;  // the text did not read as it did in the scan
};

}  // namespace quorvane
