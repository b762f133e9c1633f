// The command line of the quorvane tool, read with CLI11.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/asset.h"
#include "quorvane/run_options.h"
#include "quorvane/split_options.h"
#include "stop_signals.h"

namespace quorvane::cli {

enum class Action { Split, Tiles, Check, Cut, CleanName, Version, Help, UsageError };

struct Command {
    Action action = Action::Help;
    std::string text;                // Help: the help or version text; UsageError: what was wrong
    std::vector<std::string> paths;  // Split: one or more; Tiles, Check: one
    std::string name;                // CleanName: the name
    // Split
    std::string names = "udim";      // a scheme (udim, uv, uvtile) or a name template
    Mode mode = Mode::Coordinates;   // --by and --content together
    bool offset = false;             // each tile's coordinates moved into 0 to 1
    bool cut = false;                // split the mesh with its faces cut along the tile lines
    std::uint64_t maxCutTiles = defaultMaxCutTiles;  // Cut, and Split with cut: see CutOptions::maxTiles
    std::optional<AssetFormat> asset;  // one file with a part per tile, in place of tile files
    std::string texture;             // asset: the texture file name template; empty: none
    std::size_t maxCornersToClip = AssetOptions{}.maxCornersToClip;  // glTF: ear clipped up to, fanned above
    LengthUnit unit = AssetOptions{}.unit;  // USD: the length one unit of the coordinates stands for
    std::string outFolder;           // where the tile files go; empty: beside each source
    unsigned jobs = 0;               // meshes split at once; 0: the number of cores
    unsigned threads = 0;            // threads scanning one mesh and writing its tile files; 0: the default
    bool dryRun = false;             // say what would be written, write nothing
    bool syncToDisk = false;         // tile files reach the disk before they take their names
    // Tiles, Check
    std::size_t listLimit = 0;       // faces to list that span tiles or are bad
    bool json = false;               // the report as one JSON object
    bool sarif = false;              // Check: the findings as a SARIF 2.1.0 log
    std::string picturePath;         // Tiles: where to draw the layout as a PNG picture
    // Cut (with json and syncToDisk)
    std::string outFile;             // the cut mesh; empty: beside the source
};

Command parseCommandLine(const std::vector<std::string>& arguments);

// How a call runs for the command: its threads (--threads, else the library's choice), its files
// synced (--sync), and a stop signal caught asking it to stop.
RunOptions runOptionsOf(const Command& command, const StopSignals& signals);
// The cut a command asks for: with --cut (or for cut itself), none otherwise.
std::optional<CutOptions> cutOptionsOf(const Command& command);

}  // namespace quorvane::cli
