#include "arguments.h"

namespace quorvane::cli {

namespace {

const char* const overview =
    "usage: quorvane <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  split PATH [--names udim|uv] [--sync]\n"
    "                                write one OBJ file per occupied UV tile\n"
    "  tiles PATH                    list the occupied UV tiles, writing nothing\n"
    "  clean-name NAME               print NAME made safe for a file name\n"
    "  version                       print the library's version\n"
    "\n"
    "'quorvane <command> --help' tells more about a command.\n";

const char* const splitHelp =
    "usage: quorvane split PATH [--names udim|uv] [--sync]\n"
    "\n"
    "PATH is a folder holding output.obj, or an OBJ file. Beside it, one file is written for\n"
    "every UV tile its texture coordinates occupy: a copy of the mesh in which every texture\n"
    "coordinate outside that tile is (0, 0).\n"
    "\n"
    "  --names udim  name files by UDIM number, tile_1001.obj (the default); tiles with u of\n"
    "                10 or more keep their u/v name\n"
    "  --names uv    name files by tile index, tile_u0_v0.obj\n"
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
    "usage: quorvane tiles PATH\n"
    "\n"
    "PATH is a folder holding output.obj, or an OBJ file. Lists the occupied UV tiles: the\n"
    "UDIM number (or the u/v name where it has none), u, v and the number of texture\n"
    "coordinates in the tile; then how many lie outside tiles 0 to 511. Writes nothing.\n";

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
    if (name == "tiles") return parseSingleOperand(Action::Tiles, name, rest);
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
    if (topic == "clean-name") return cleanNameHelp;
    if (topic == "version") return versionHelp;
    return overview;
}

}  // namespace quorvane::cli
