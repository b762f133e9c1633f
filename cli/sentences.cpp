/*
 * Holds the words the tool's messages are made of: an error's cause, the sentence for a failed
 * step, the note on faces a cut left whole, and the text of a face problem. It also holds where
 * the source and the output folder are. Errors in the library's own category get fixed phrases;
 * errors in any other category keep their own message. sentenceFor rewords some causes by step and
 * output, so one code can read differently for a tile file than for one output file.
 */
#include "sentences.h"

#include <filesystem>
#include <iostream>

#include "quorvane/split_options.h"

namespace quorvane::cli {

namespace {

std::string causeText(std::error_code cause) {
    // A code from another category, such as a system error, is told by its own message.
    if (cause.category() != errorCategory()) return cause.message();
    switch (static_cast<Errc>(cause.value())) {
    case Errc::notRegularFile: return "not a regular file";
    case Errc::sourceChanged: return "the source changed during the split";
    case Errc::stopped: return "stopped on request";
    case Errc::badElement: return "a face, line or point cannot be split into tile meshes";
    case Errc::tooManyElements: return "a tile would hold more elements than can be numbered";
    case Errc::badTileNames: return "the names would give two tiles one file, or a file outside the folder";
    case Errc::tileNameIsSource: return "it would be the source itself";
    case Errc::nameTaken: return "another mesh of this run may write a tile file of that name";
    case Errc::outputIsSource: return "it is the source itself";
    case Errc::indexPastLast:
        return "a face, line or point refers past the last line of its kind, where the lines a cut adds would go";
    }
    // This is reached only for a value of this category that the switch does not name.
    return cause.message();
}

// A folder as the host leaves it: the mesh it exports there is always named so.
constexpr const char* hostSourceFileName = "output.obj";

}  // namespace

std::string folderPrefix(const std::string& folder) {
    // An empty folder stays empty, meaning the working folder, and an existing trailing separator
    // is not doubled; "out" becomes "out/".
    if (folder.empty() || folder.back() == '/' || folder.back() == std::filesystem::path::preferred_separator) {
        return folder;
    }
    return folder + '/';
}

SourceLocation locateSource(const std::string& path) {
    // If is_directory fails, the error is ignored and the path is taken as a file.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        const std::string prefix = folderPrefix(path);
        return {prefix + hostSourceFileName, prefix};
    }
    // A bare file name has an empty parent and so gives the empty folder; "a/b.obj" gives "a/".
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return {path, folder};
}

bool makeOutputFolder(const std::string& folder) {
    // An empty folder means the working folder, which needs nothing made.
    if (folder.empty()) return true;
    std::error_code made;
    // A folder that already exists is not an error, so this succeeds on a second run.
    std::filesystem::create_directories(folder, made);
    if (!made) return true;
    std::cerr << "quorvane: cannot make the output folder " << folder << ": " << made.message() << '\n';
    return false;
}

std::string sentenceFor(const Error& error, std::string_view output) {
    // The cut mesh that a split with the cut first writes and reads, in its temporary place.
    const std::string read = error.cutMesh ? "cut mesh " : "source ";
    const std::string made = error.cutMesh ? "cut mesh" : std::string(output);
    std::string what;
    switch (error.step) {
    case Error::Step::OpenSource: what = "cannot open the " + read; break;
    case Error::Step::ReadSource:
        // A stopped read names no file kind, giving "stopped while reading PATH".
        what = error.cause == Errc::stopped ? "stopped while reading " : "cannot read the " + read;
        break;
    case Error::Step::CreateOutput: what = "cannot create the " + made + " "; break;
    case Error::Step::WriteOutput: what = "cannot write the " + made + " "; break;
    }
    // Only tile files are split into meshes; one file holds every face that can be read.
    const bool oneFile = output != "tile file";
    std::string cause = causeText(error.cause);
    // Outside tile files, "cannot be split into tile meshes" would be misleading, so the cause is
    // reworded for one output file.
    if (oneFile && error.cause == Errc::badElement) cause = "a face cannot be read or names no line";
    if (error.step == Error::Step::CreateOutput && error.cause == Errc::notRegularFile) {
        cause = "it is not a regular file: a link, a pipe, a device or a socket is never replaced";
    }
    // For example: "cannot create the tile file out/a.obj: it would be the source itself".
    std::string sentence = what + error.path + ": " + cause;
    if (error.cause == Errc::badElement || error.cause == Errc::indexPastLast) {
        // Only the two element causes carry a line number and a problem.
        sentence += " (line " + std::to_string(error.line) + ": " + problemText(error.problem) + ")";
    }
    return sentence;
}

std::string cutLeftWhole(const CutReport& report, std::uint64_t maxCutTiles) {
    // This is empty when no spanning face was left whole, so a caller can print it only when there
    // is something to say.
    if (report.facesLeftWhole == 0) return {};
    std::string text = std::to_string(report.facesLeftWhole) +
                       " faces span tiles still: the cut left them whole (not convex, degenerate or naming a missing line";
    if (report.facesOverLimit > 0) {
        text += "; " + std::to_string(report.facesOverLimit) + " of them over more than " + std::to_string(maxCutTiles) +
                " tiles, see --max-cut-tiles";
    }
    return text + ")";
}

std::string problemText(const ElementProblem& problem) {
    using Kind = ElementProblem::Kind;
    using Of = ElementProblem::Of;
    const char* index = problem.of == Of::Vertex ? "vertex" : problem.of == Of::Normal ? "normal" : "texture";
    const char* line = problem.of == Of::Vertex ? "vertex" : problem.of == Of::Normal ? "normal" : "coordinate";
    const std::string number = std::to_string(problem.index);
    switch (problem.kind) {
    case Kind::None: return {};
    case Kind::UnreadableCorner: return "a corner that is not v, v/vt, v/vt/vn or v//vn";
    case Kind::NoCorners: return "no corners";
    case Kind::TooManyCorners: return "more corners than can be held";
    case Kind::MixedCorners: return "corners with and without texture indices";
    case Kind::IndexZero: return std::string(index) + " index 0";
    case Kind::IndexBeforeFirst: return std::string(index) + " index " + number + " before the first " + line;
    case Kind::IndexPastLast: {
        const std::string count = std::to_string(problem.count);
        // For example, texture index 9 among 4 coordinates reads "texture index 9 past the last
        // coordinate (4)".
        const std::string lines = problem.of == Of::Vertex   ? " (" + count + " vertices)"
                                  : problem.of == Of::Normal ? " (" + count + " normals)"
                                                             : " (" + count + ")";
        return std::string(index) + " index " + number + " past the last " + line + lines;
    }
    }
    return {};
}

}  // namespace quorvane::cli
