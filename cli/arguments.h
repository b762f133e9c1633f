// The command line of the quorvane tool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "uvtiles/tile_names.h"

namespace quorvane::cli {

enum class Action { Split, Tiles, Check, CleanName, Version, Help, UsageError };

struct Command {
    Action action = Action::Help;
    std::string helpTopic;   // Help: the command asked about, or empty for the overview
    std::string argument;    // Split, Tiles: the path; CleanName: the name
    TileNaming naming = TileNaming::Udim;
    bool syncToDisk = false;  // Split: tile files reach the disk before they take their names
    bool byFaces = false;     // Split: coordinates stay with the tiles of the faces that use them
    std::size_t listLimit = 0;  // Tiles, Check: faces to list that span tiles or are bad
    bool json = false;          // Tiles, Check: the report as one JSON object
    std::string picturePath;    // Tiles: where to draw the layout as a PNG picture
    std::string error;       // UsageError: what was wrong
};

Command parseCommandLine(const std::vector<std::string>& arguments);

// The help text for a command ("split", "tiles", ...), or the overview for an empty topic.
std::string helpText(const std::string& topic);

}  // namespace quorvane::cli
