#include "arguments.h"

namespace quorvane::cli {

namespace {

const char* const overview =
    "usage: quorvane <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  split PATH [--names udim|uv] [--by coordinates|faces] [--sync]\n"
    "                                write one OBJ file per occupied UV tile\n"
    "  tiles PATH [--list N] [--json] [--picture FILE.png]\n"
    "                                report the occupied UV tiles and their faces\n"
    "  check PATH [--list N] [--json]\n"
    "                                exit 3 when faces span tiles or are bad\n"
    "  clean-name NAME               print NAME made safe for a file name\n"
    "  version                       print the library's version\n"
    "\n"
    "'quorvane <command> --help' tells more about a command.\n";

const char* const splitHelp =
    "usage: quorvane split PATH [--names udim|uv] [--by coordinates|faces] [--sync]\n"
    "\n"
    "PATH is a folder holding output.obj, or an OBJ file. Beside it, one file is written for\n"
    "every UV tile its texture coordinates occupy: a copy of the mesh in which every texture\n"
    "coordinate outside that tile is (0, 0).\n"
    "\n"
    "  --names udim  name files by UDIM number, tile_1001.obj (the default); tiles with u of\n"
    "                10 or more keep their u/v name\n"
    "  --names uv    name files by tile index, tile_u0_v0.obj\n"
    "  --by coordinates\n"
    "                each coordinate keeps its value in the file of the tile it lies in (the\n"
    "                default, and the host's rule)\n"
    "  --by faces    each coordinate keeps its value in the files of the tiles of the faces\n"
    "                that use it, so that border coordinates stay with their faces and a face\n"
    "                reaching over a tile line is whole in its own tile; files are written for\n"
    "                the tiles of faces (and of coordinates no face uses)\n"
    "  --sync        wait for each tile file to reach the disk before it takes its name, so\n"
    "                that it is complete or absent also after a power cut; about twice the\n"
    "                time when the disk is the limit\n"
    "\n"
    "A tile file is complete or absent. Ctrl-C (or SIGTERM, SIGHUP) stops the split, keeps the\n"
    "tile files already complete and removes the rest; the exit status is then 128 + the\n"
    "signal's number (130 for Ctrl-C).\n"
    "\n"
    "exit status: 0 when every tile file was written, 1 on a failure, 2 on a usage error\n";

const char* const tilesHelp =
    "usage: quorvane tiles PATH [--list N] [--json] [--picture FILE.png]\n"
    "\n"
    "PATH is a folder holding output.obj, or an OBJ file. Lists the occupied UV tiles: the\n"
    "UDIM number (or the u/v name where it has none), u, v, the texture coordinates in the\n"
    "tile, those of them on a tile line, the faces in the tile and those of them that span\n"
    "tiles; then the totals. A face is in the tile that holds the centre of its coordinates'\n"
    "bounding box, and spans tiles when a coordinate lies outside that tile's closed square.\n"
    "\n"
    "  --list N           also list the first N faces that span tiles or are bad\n"
    "  --json             the report as one JSON object (see the README for its fields)\n"
    "  --picture FILE.png draw the layout: the tiles, every face outlined in its tile's\n"
    "                     colour, faces that span tiles filled red\n";

const char* const checkHelp =
    "usage: quorvane check PATH [--list N] [--json]\n"
    "\n"
    "Checks the mesh as 'tiles' reads it: exit status 0 when no face spans tiles and no face or\n"
    "coordinate is bad or outside tiles 0 to 511, 3 when some are (and what, on standard\n"
    "output, with the first N faces, 10 by default), 1 on a failure, 2 on a usage error.\n";

const char* const cleanNameHelp =
    "usage: quorvane clean-name NAME\n"
    "\n"
    "Prints NAME with each of \\ / * ? : < > \" | replaced by an underscore.\n";

const char* const versionHelp = "usage: quorvane version\n\nPrints the library's version.\n";

bool isHelpFlag(const std::string& argument) { return argument == "--help" || argument == "-h"; }

Command usageError(std::string message) {
    Command command;
    command.action = Action::UsageError;
    command.error = std::move(message);
    return command;
}

Command help(std::string topic) {
    Command command;
    command.action = Action::Help;
    command.helpTopic = std::move(topic);
    return command;
}

// Reads a count for an option such as --list.
bool readCount(const std::string& text, std::size_t& count) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    count = static_cast<std::size_t>(std::stoul(text));
    return true;
}

// tiles and check: PATH and the report's options.
Command parseReport(Action action, const std::string& name, const std::vector<std::string>& rest) {
    Command command;
    command.action = action;
    command.listLimit = action == Action::Check ? 10 : 0;
    bool havePath = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& argument = rest[i];
        if (argument == "--list") {
            if (i + 1 == rest.size() || !readCount(rest[i + 1], command.listLimit)) {
                return usageError(name + ": --list needs a count");
            }
            ++i;
        } else if (argument == "--json") {
            command.json = true;
        } else if (argument == "--picture" && action == Action::Tiles) {
            if (i + 1 == rest.size()) return usageError(name + ": --picture needs a file name");
            command.picturePath = rest[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError(name + ": unknown option '" + argument + "'");
        } else if (havePath) {
            return usageError(name + " takes one PATH");
        } else {
            command.argument = argument;
            havePath = true;
        }
    }
    if (!havePath) return usageError(name + " needs a PATH");
    return command;
}

Command parseSplit(const std::vector<std::string>& rest) {
    Command command;
    command.action = Action::Split;
    bool havePath = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& argument = rest[i];
        if (argument == "--names") {
            if (i + 1 == rest.size()) return usageError("--names needs udim or uv");
            const std::string& value = rest[++i];
            if (value == "udim") {
                command.naming = TileNaming::Udim;
            } else if (value == "uv") {
                command.naming = TileNaming::UvIndex;
            } else {
                return usageError("--names takes udim or uv, not '" + value + "'");
            }
        } else if (argument == "--by") {
            if (i + 1 == rest.size()) return usageError("--by needs coordinates or faces");
            const std::string& value = rest[++i];
            if (value != "coordinates" && value != "faces") {
                return usageError("--by takes coordinates or faces, not '" + value + "'");
            }
            command.byFaces = value == "faces";
        } else if (argument == "--sync") {
            command.syncToDisk = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("split: unknown option '" + argument + "'");
        } else if (havePath) {
            return usageError("split takes one PATH");
        } else {
            command.argument = argument;
            havePath = true;
        }
    }
    if (!havePath) return usageError("split needs a PATH");
    return command;
}

// For commands that take exactly one operand.
Command parseSingleOperand(Action action, const std::string& name, const std::vector<std::string>& rest) {
    if (rest.size() != 1) return usageError(name + " takes exactly one argument");
    Command command;
    command.action = action;
    command.argument = rest[0];
    return command;
}

}  // namespace

Command parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return usageError("no command given");
    const std::string& name = arguments[0];
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (isHelpFlag(name) || name == "help") return help(rest.empty() ? "" : rest[0]);
    for (const std::string& argument : rest) {
        if (isHelpFlag(argument)) return help(name);
    }
    if (name == "split") return parseSplit(rest);
    if (name == "tiles") return parseReport(Action::Tiles, name, rest);
    if (name == "check") return parseReport(Action::Check, name, rest);
    if (name == "clean-name") return parseSingleOperand(Action::CleanName, name, rest);
    if (name == "version") {
        if (!rest.empty()) return usageError("version takes no arguments");
        Command command;
        command.action = Action::Version;
        return command;
    }
    return usageError("unknown command '" + name + "'");
}

std::string helpText(const std::string& topic) {
    if (topic == "split") return splitHelp;
    if (topic == "tiles") return tilesHelp;
    if (topic == "check") return checkHelp;
    if (topic == "clean-name") return cleanNameHelp;
    if (topic == "version") return versionHelp;
    return overview;
}

}  // namespace quorvane::cli
