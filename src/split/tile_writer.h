// What writes a range of a pass's tile files from the source's lines, as the reader's consumer:
// full copies of the mesh, or per-tile meshes. The pass runs one for each range of its files,
// each on a thread of its own and reading the source on its own.
#pragma once

#include <string_view>

#include "obj/obj_reader.h"

namespace quorvane {

class TileWriter {
public:
    virtual ~TileWriter() = default;
    // The kinds of line it takes as lines; every other byte comes as text.
    virtual LineKinds wanted() const = 0;
    virtual void text(std::string_view bytes) = 0;
    virtual void line(const ObjLine& line) = 0;
    // A whole line offered first, as the reader offers it: true when it goes out as it is.
    virtual bool passesAsText(const ObjLine& /*line*/) { return false; }
    // After the whole text.
    virtual void endText() = 0;
};

}  // namespace quorvane
