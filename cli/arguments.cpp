/*
 * Turns the tool's argument list into a Command. parseCommandLine first refuses an unknown command
 * word, with a suggestion. It then builds a CLI11 app whose subcommands bind their options
 * directly into the Command, or into local strings that are read after parsing. Help, version and
 * parse errors thrown by CLI11 become Help or UsageError commands, with their text in
 * Command::text. After a successful parse, it checks the option combinations that single
 * validators cannot, and sets the action and the mode. runOptionsOf and cutOptionsOf derive
 * library options from a finished Command.
 */
#include "arguments.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include <CLI/CLI.hpp>

#include "quorvane/version.h"

namespace quorvane::cli {

namespace {

// These names must match the subcommands added in parseCommandLine. A word that is not listed is
// refused as an unknown command before CLI11 sees it, and these names are the candidates for
// suggestions.
const char* const commandNames[] = {"split", "tiles", "check", "cut", "clean-name", "version", "help"};

const char* const splitFooter =
    "PATH is a folder holding output.obj, or an OBJ file. For each PATH, one file is written for every\n"
    "UV tile its faces occupy: a copy of the mesh in which every texture coordinate that no face of\n"
    "that tile uses is (0, 0). A face's tile holds the centre of its UV bounds; a face across a tile\n"
    "line keeps all its corners in that tile's file. --by coordinates writes what the plug-in writes\n"
    "for its host instead: a file for every tile a texture coordinate lies in, keeping the coordinates\n"
    "that lie in it (a coordinate on a tile's upper or right line lies in the next tile too). A tile\n"
    "file is complete or absent. Ctrl-C (or SIGTERM, SIGHUP) stops the split, keeps the tile files\n"
    "already complete and removes the rest.\n"
    "\n"
    "--names takes udim (tile_1001.obj; tiles with u of 10 or more keep their u/v name), uv\n"
    "(tile_u0_v0.obj, from 0), uvtile (tile_u1_v1.obj, from 1), or a template with the tokens <UDIM>,\n"
    "<u> and <v> (from 0), <U> and <V> (from 1), <uvtile> (u0_v0), <UVTILE> (u1_v1) and <name> (the\n"
    "source's file name without .obj), such as '<name>.<UDIM>.obj'; a template that could give two\n"
    "tiles one name is refused.\n"
    "\n"
    "--content faces writes per-tile meshes: each tile file holds the faces of its tile (a face's tile\n"
    "holds the centre of its UV bounds; a face across a tile line goes whole to it) and only the v, vt\n"
    "and vn lines they use, renumbered from 1; other lines stay in place, and an o or g line only where\n"
    "its faces are. Untextured faces, lines, points and faces outside the tiles go to a file of their\n"
    "own, tile_none.obj (with a template, 'none' stands for each tile token), so that each tile's file\n"
    "holds its tile's faces alone. It splits by faces; a face that cannot be read stops it before\n"
    "anything is written.\n"
    "\n"
    "--format gltf, glb or usda, or --content materials, writes one file in place of tile files: the\n"
    "whole mesh with a part per tile (a glTF primitive, a USD GeomSubset, an OBJ usemtl) and a\n"
    "material of the part's name: <name>.glb, <name>.gltf with <name>.bin, <name>.usda, or\n"
    "<name>.materials.obj with <name>.materials.mtl. --names then names the parts (default\n"
    "'<name>_<UDIM>'; the token <material> is the face's usemtl name, or 'default'), so that\n"
    "'<material>_<UDIM>' keeps materials apart; untextured faces and those outside the tiles make a\n"
    "part of their own ('none' for each tile token). --texture names each part's texture file, such as\n"
    "'<name>.<UDIM>.png'. glTF faces are triangulated: a fan where convex, ear clipping otherwise up\n"
    "to --clip-corners corners (default 256), and a fan above, said on standard error; USD and OBJ\n"
    "keep polygons. OBJ has no unit: a USD file says one, --unit (default m, meters, as glTF's are;\n"
    "cm for a mesh made in centimeters), and its up axis is Y.\n"
    "\n"
    "Exit status: 0 when every tile file was written, 1 when a mesh failed, 2 on a usage error,\n"
    "128 + the signal's number when stopped by a signal.\n";

const char* const tilesFooter =
    "PATH is a folder holding output.obj, or an OBJ file. Lists the occupied UV tiles: the UDIM number\n"
    "(or the u/v name where it has none), u, v, the texture coordinates in the tile, those of them on\n"
    "a tile line, the faces in the tile and those of them that span tiles; then the totals. A face is\n"
    "in the tile that holds the centre of its coordinates' bounding box, and spans tiles when a\n"
    "coordinate lies outside that tile's closed square. Writes nothing but the picture.\n";

const char* const checkFooter =
    "Checks the mesh as 'tiles' reads it. Exit status: 0 when no face spans tiles and no face or\n"
    "coordinate is bad or outside tiles 0 to 511, 3 when some are (and what, on standard output, with\n"
    "the first faces), 1 on a failure, 2 on a usage error.\n";

// Edits that turn a into b: for suggesting a command or option that was meant.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Levenshtein distance kept in one row. Before row j is overwritten, row[j] holds the previous
    // row's value for (i-1, j), and diagonal holds the value for (i-1, j-1). For example, "tils"
    // to "tiles" is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The minimum of a deletion, an insertion, and a substitution (free when the letters
            // match).
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The closest of the candidates to word, if one is close enough to have been meant.
std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    // A candidate is accepted at a distance of at most max(2, size / 3). For "--thread" (8
    // letters), that is 2, so "--threads" at 1 qualifies. The comparison is strict, so on a tie
    // the earlier candidate wins. When nothing is close enough, the result is empty.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

Command usageError(std::string message) {
    Command command;
    command.action = Action::UsageError;
    command.text = std::move(message);
    return command;
}

// The options of the app or subcommand the user was in, for suggestions.
std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 keeps option names without their dashes, so they are prefixed here to compare with
        // raw arguments.
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// A usage error's message, with a suggestion where an unknown word is close to a known one.
std::string explain(const CLI::ParseError& error, const CLI::App& app, const std::vector<std::string>& arguments) {
    std::string message = error.what();
    const CLI::App* in = &app;
    // The last subcommand CLI11 reports as selected, or the app itself when there is none. Only
    // that command's options count as known.
    for (const CLI::App* sub : app.get_subcommands()) in = sub;
    const std::vector<std::string> known = optionNames(*in);
    for (const std::string& argument : arguments) {
        if (argument == "--") break;  // operands only from here
        // Words that are not options are skipped, as are negative numbers such as "-1".
        if (argument.size() < 2 || argument[0] != '-' || (argument[1] >= '0' && argument[1] <= '9')) continue;
        // "--unit=cm" is compared as "--unit".
        const std::string bare = argument.substr(0, argument.find('='));
        if (std::find(known.begin(), known.end(), bare) != known.end()) continue;
        // Only a long option is suggested: any short one is one letter away from every other.
        const std::string meant = bare.rfind("--", 0) == 0 ? closest(bare, known) : "";
        // The first option-shaped word that is not among the known ones replaces CLI11's message,
        // whatever that error was. When every word is known, CLI11's message stands.
        return "unknown option '" + bare + "'" + (meant.empty() ? "" : "; did you mean '" + meant + "'?");
    }
    return message;
}

void addMaxCutTiles(CLI::App& app, Command& command) {
    // The value is bound directly into the Command, and the help shows the default taken from
    // defaultMaxCutTiles.
    app.add_option("--max-cut-tiles", command.maxCutTiles,
                   "leave whole, and count, a face whose texture coordinates' box covers more than N tiles, "
                   "which the cut could make as many pieces (default: " + std::to_string(defaultMaxCutTiles) + "; 0: no limit)")
        ->type_name("N");
}

// by, content, format and unit are strings owned by parseCommandLine. CLI11 fills them during
// parsing, and they are turned into Command fields afterwards.
void addSplit(CLI::App& app, Command& command, std::string& by, std::string& content, std::string& format, std::string& unit) {
    CLI::App* split = app.add_subcommand("split", "write one OBJ file per occupied UV tile");
    split->footer(splitFooter);
    split->add_option("PATH", command.paths, "folders holding output.obj, or OBJ files")->required();
    split->add_option("--names", command.names, "udim, uv, uvtile or a name template")->capture_default_str();
    split->add_option("--by", by, "which tiles keep a coordinate: those of its faces, or those it lies in (the plug-in's)")
        ->check(CLI::IsMember({"coordinates", "faces"}))
        ->capture_default_str();
    split->add_option("--content", content, "what a tile file holds: the full mesh, or only the tile's faces")
        ->check(CLI::IsMember({"full", "faces", "materials"}))
        ->capture_default_str();
    split->add_option("--format", format, "obj: tile files (or with --content materials one OBJ); gltf, glb, usda: one file")
        ->check(CLI::IsMember({"obj", "gltf", "glb", "usda"}))
        ->capture_default_str();
    split->add_option("--texture", command.texture, "with one file: each part's texture file name, a template")
        ->type_name("TEMPLATE");
    split->add_option("--clip-corners", command.maxCornersToClip,
                      "glTF: a face that is not convex is ear clipped up to N corners, fanned above (its triangles may "
                      "overlap); the time of clipping grows with the square of N")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{0}, maxElementCorners))
        ->capture_default_str();
    split->add_option("--unit", unit,
                      "USD: the length one unit of the mesh's coordinates stands for, written as the layer's "
                      "metersPerUnit (m 1, cm 0.01, mm 0.001, in 0.0254, ft 0.3048); the coordinates are kept")
        ->check(CLI::IsMember({"m", "cm", "mm", "in", "ft"}))
        ->capture_default_str();
    split->add_flag("--offset", command.offset, "move each tile's coordinates by (-u, -v) into 0 to 1");
    split->add_option("--out", command.outFolder, "write the tile files in DIR (made if missing)")
        ->type_name("DIR")
        ->check([](const std::string& folder) { return folder.empty() ? std::string("an empty folder name") : std::string(); });
    split->add_option("-j,--jobs", command.jobs, "meshes to split at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u));
    split->add_option("--threads", command.threads,
                      "threads that scan a mesh and write its tile files (default: as many as pay for themselves, up to "
                      "the idle cores, at most 8, shared among the meshes split at once)")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    split->add_flag("--cut", command.cut,
                    "cut the faces that span tiles along the tile lines first (as 'quorvane cut' does, into a "
                    "temporary file removed as soon as it is read), so that each tile file's faces lie in its tile");
    addMaxCutTiles(*split, command);
    split->add_flag("--dry-run", command.dryRun, "say which files would be written, and write nothing");
    split->add_flag("--sync", command.syncToDisk,
                    "wait for each tile file to reach the disk before it takes its name (about twice the time "
                    "where the disk is the limit)");
}

// Shared by tiles and check, which both bind command.paths and format. Only one subcommand is
// parsed, so the two never compete. picture chooses between --picture and --format.
void addReport(CLI::App& app, Command& command, std::string& format, const char* name, const char* description,
               const char* footer, bool picture) {
    CLI::App* report = app.add_subcommand(name, description);
    report->footer(footer);
    // expected(1): exactly one path, where split takes several.
    report->add_option("PATH", command.paths, "a folder holding output.obj, or an OBJ file")->required()->expected(1);
    report->add_option("--list", command.listLimit, "also list the first N faces that span tiles or are bad")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1'000'000'000}));
    report->add_flag("--json", command.json, "the report as one JSON object (its fields: see the README)");
    report->add_option("--threads", command.threads,
                       "threads that read the mesh in parts (default: the number of cores, at most 8, one for every 32 MiB; one with --picture)")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    if (picture) {
        report->add_option("--picture", command.picturePath, "draw the layout as a PNG picture")->type_name("FILE.png");
    } else {
        report->add_option("--format", format, "text, json (as --json) or sarif: the findings as a SARIF 2.1.0 log, "
                                               "every listed face a result at its line (all of them unless --list)")
            ->check(CLI::IsMember({"text", "json", "sarif"}));
    }
}

const char* const cutFooter =
    "PATH is a folder holding output.obj, or an OBJ file. Writes the mesh with every face that spans\n"
    "tiles replaced by its pieces along the tile lines, each in one tile, to FILE (by default\n"
    "<name>.cut.obj beside the source; never the source). Every face that uses a divided edge gets\n"
    "the same new corners, so a closed mesh stays closed, by its v lines or by their positions. Each\n"
    "added v, vt and vn line goes just above the first face that uses it, so that faces refer back as\n"
    "in the source; indices that counting back would take over added lines are renumbered, and every\n"
    "other line keeps its bytes. A face whose texture outline is not convex, or is degenerate, or\n"
    "whose box covers more tiles than --max-cut-tiles, is left whole and counted.";

void addCut(CLI::App& app, Command& command) {
    CLI::App* cut = app.add_subcommand("cut", "cut the faces that span tiles along the tile lines");
    cut->footer(cutFooter);
    cut->add_option("PATH", command.paths, "a folder holding output.obj, or an OBJ file")->required()->expected(1);
    cut->add_option("--out", command.outFile, "the cut mesh (default: <name>.cut.obj beside the source)")
        ->type_name("FILE")
        ->check([](const std::string& file) { return file.empty() ? std::string("an empty file name") : std::string(); });
    cut->add_flag("--json", command.json, "what was cut as one JSON object");
    cut->add_flag("--sync", command.syncToDisk, "wait for the cut mesh to reach the disk before it takes its name");
    addMaxCutTiles(*cut, command);
}

// --format and --content materials: one file with a part per tile, or tile files as ever.
std::optional<std::string> readAssetFormat(Command& command, const CLI::App& split, const std::string& format,
                                           const std::string& content) {
    // The first problem found is returned as the message, and nullopt means the combination is
    // accepted. As a side effect, command.asset is set for the asset formats.
    if (content == "materials" && format != "obj") return "--content materials is for --format obj";
    // count() tells whether the user gave --content at all, since its default "full" would not
    // trigger this.
    if (format != "obj" && split.count("--content") > 0) return "--content is for --format obj";
    if (format == "gltf") command.asset = AssetFormat::Gltf;
    if (format == "glb") command.asset = AssetFormat::Glb;
    if (format == "usda") command.asset = AssetFormat::Usda;
    // This cannot conflict with the format lines above, because content materials has already been
    // refused unless the format is obj.
    if (content == "materials") command.asset = AssetFormat::ObjWithMaterials;
    // Counted rather than compared, so the default "m" passes for every format.
    if (split.count("--unit") > 0 && command.asset != AssetFormat::Usda) {
        return "--unit is for USD (--format usda): glTF's unit is the meter, and OBJ has none";
    }
    // Without an asset, the options that name parts or textures are refused; tile files need
    // nothing more.
    if (!command.asset) {
        if (!command.texture.empty()) return "--texture names the textures of one file's parts: it needs --format gltf, glb or usda, or --content materials";
        if (command.names.find("<material>") != std::string::npos) {
            return "<material> names the parts of one file (--format gltf, glb or usda, or --content materials), not tile files";
        }
        return std::nullopt;
    }
    if (split.count("--by") > 0) return "--by is for tile files: one file's parts take each face by its tile";
    if (split.count("--clip-corners") > 0 && command.asset != AssetFormat::Glb && command.asset != AssetFormat::Gltf) {
        return "--clip-corners is for glTF (--format gltf or glb): only glTF's faces are triangulated";
    }
    // --texture given with an empty value.
    if (command.texture.empty() && split.count("--texture") > 0) return "--texture needs a template, such as '<name>.<UDIM>.png'";
    return std::nullopt;
}

}  // namespace

Command parseCommandLine(const std::vector<std::string>& arguments) {
    // An unknown command is a usage error, whatever follows it (even --help).
    const std::vector<std::string> commands(std::begin(commandNames), std::end(commandNames));
    // This check runs before CLI11 sees the arguments, so "frob --help" is an error. An empty
    // first word, or one starting with '-', goes on to CLI11.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] != '-' &&
        std::find(commands.begin(), commands.end(), arguments[0]) == commands.end()) {
        const std::string meant = closest(arguments[0], commands);
        return usageError("unknown command '" + arguments[0] + "'" + (meant.empty() ? "" : "; did you mean '" + meant + "'?"));
    }

    Command command;
    std::string by = "faces";
    std::string content = "full";
    std::string helpTopic;
    CLI::App app("quorvane: UV tiles of Wavefront OBJ meshes, and names made safe for files", "quorvane");
    // A path such as /work/mesh.obj is a path, on Windows too, never a "/option".
    app.allow_windows_style_options(false);
    // --version makes CLI11 throw CallForVersion, which is caught below.
    app.set_version_flag("--version", "quorvane " QUORVANE_VERSION_STRING);
    // Exactly one subcommand must be chosen, so the front() call after parsing has one to return.
    app.require_subcommand(1);
    app.footer("'quorvane <command> --help' tells more about a command.");
    std::string assetFormat = "obj";
    std::string unit = "m";
    addSplit(app, command, by, content, assetFormat, unit);
    std::string format = "text";
    addReport(app, command, format, "tiles", "report the occupied UV tiles and their faces, writing nothing", tilesFooter, true);
    addReport(app, command, format, "check", "exit 3 when faces span tiles or are bad or outside tiles 0 to 511", checkFooter,
              false);
    addCut(app, command);
    CLI::App* cleanName = app.add_subcommand("clean-name", "print NAME made safe for a file name");
    cleanName->footer("Each of \\ / * ? : < > \" | becomes an underscore.");
    cleanName->add_option("NAME", command.name, "the name")->required();
    app.add_subcommand("version", "print the library's version");
    CLI::App* help = app.add_subcommand("help", "show this help, or a command's");
    help->add_option("COMMAND", helpTopic, "the command to tell about");

    // The argv entries point into arguments, which outlives the parse call that reads them.
    std::vector<const char*> argv{"quorvane"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp& success) {
        std::ostringstream out;
        std::ostringstream err;
        // CLI11 writes the help into out, which becomes the command's text for the caller to
        // print; err is discarded.
        app.exit(success, out, err);
        command.action = Action::Help;
        command.text = out.str();
        return command;
    } catch (const CLI::CallForVersion& success) {
        command.action = Action::Help;
        command.text = std::string(success.what()) + "\n";
        return command;
    } catch (const CLI::ParseError& error) {
        return usageError(explain(error, app, arguments));
    }

    const std::string chosen = app.get_subcommands().front()->get_name();
    // "help COMMAND" is parsed again as "COMMAND --help", and bare help as "--help --help", which
    // gives the top-level help. An unknown topic gets the unknown-command error from the first
    // check.
    if (chosen == "help") return parseCommandLine({helpTopic.empty() ? "--help" : helpTopic, "--help"});
    if (content == "faces" && by == "coordinates" && app.get_subcommand("split")->count("--by") > 0) {
        return usageError("--content faces keeps each face's coordinates with its face: it splits by faces, not --by "
                          "coordinates");
    }
    // content faces means Meshes; otherwise --by decides. For example, --content materials gives
    // Faces unless --by coordinates is given. The mode is set for every action.
    command.mode = content == "faces" ? Mode::Meshes : by == "faces" ? Mode::Faces : Mode::Coordinates;
    if (chosen == "split") {
        if (auto problem = readAssetFormat(command, *app.get_subcommand("split"), assetFormat, content)) return usageError(*problem);
        command.unit = *lengthUnitOfSymbol(unit);  // one of those --unit checked
        // Only an explicit --max-cut-tiles is refused; its default is always present.
        if (!command.cut && app.get_subcommand("split")->count("--max-cut-tiles") > 0) {
            return usageError("--max-cut-tiles is for --cut");
        }
    }
    if (chosen == "split") command.action = Action::Split;
    if (chosen == "tiles") command.action = Action::Tiles;
    if (chosen == "check") {
        command.action = Action::Check;
        // --json and --format json both ask for JSON.
        command.json = command.json || format == "json";
        command.sarif = format == "sarif";
        if (command.json && command.sarif) return usageError("--json and --format sarif ask for two formats");
        // A SARIF log holds every finding, where the text shows the first few.
        if (app.get_subcommand("check")->count("--list") == 0) {
            // Without --list, text and JSON list 10 faces.
            command.listLimit = command.sarif ? std::numeric_limits<std::size_t>::max() : 10;
        }
    }
    if (chosen == "cut") command.action = Action::Cut;
    if (chosen == "clean-name") command.action = Action::CleanName;
    if (chosen == "version") command.action = Action::Version;
    return command;
}

RunOptions runOptionsOf(const Command& command, const StopSignals& signals) {
    RunOptions run;
    run.threads = Threads::exactly(command.threads);
    run.syncToDisk = command.syncToDisk;
    // The lambda captures signals by reference, so the StopSignals must outlive every call made
    // with these options.
    run.stopRequested = [&signals] { return signals.caught() != 0; };
    return run;
}

std::optional<CutOptions> cutOptionsOf(const Command& command) {
    // tiles, check, clean-name and version get no cut; split gets one only with --cut.
    if (!command.cut && command.action != Action::Cut) return std::nullopt;
    return CutOptions{.maxTiles = command.maxCutTiles};
}

}  // namespace quorvane::cli
