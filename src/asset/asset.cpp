#include "quorvane/asset.h"

#include <new>
#include <optional>
#include <system_error>

#include "cut/cut_first.h"
#include "mesh_parts.h"
#include "platform/file_system.h"
#include "platform/source.h"
#include "asset_writers.h"

namespace quorvane {

namespace {

std::string stemOf(std::string_view sourcePath) { return std::string(sourceStem(fileNameOf(sourcePath))); }

// A failure where one of the files would be the source itself, through links too; or, for a
// write, where one may not be replaced (see checkReplaceable): both before the source is read.
std::optional<Error> refusedFile(const std::vector<std::string>& files, const std::string& sourcePath, bool write) {
    for (const std::string& file : files) {
        if (file == sourcePath || isSameFile(file, sourcePath)) return Error{Error::Step::CreateOutput, file, Errc::outputIsSource};
    }
    if (!write) return std::nullopt;
    for (const std::string& file : files) {
        if (Result<void> replaceable = checkReplaceable(file, sourcePath); !replaceable.ok()) {
            return std::move(replaceable.errors.front());
        }
    }
    return std::nullopt;
}

AssetReport reportOf(const MeshParts& mesh, const AssetTarget& target) {
    AssetReport report;
    report.files = target.files;
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        const MeshPart& from = mesh.parts[part];
        report.parts.push_back({from.name, from.material, from.tile, target.textures[part], from.faces});
    }
    report.facesLeftOut = mesh.facesLeftOut;
    report.facesNotFinite = mesh.facesNotFinite;
    report.linesAndPointsLeftOut = mesh.linesAndPointsLeftOut;
    report.unusedLinesLeftOut = mesh.unusedLines;
    return report;
}

std::vector<std::string> texturesOf(const MeshParts& mesh, const AssetOptions& options, std::string_view sourceName) {
    std::vector<std::string> textures;
    for (const MeshPart& part : mesh.parts) {
        const bool textured = options.textures && part.tile != noTile;
        textures.push_back(textured ? options.textures->partName(part.tile, sourceName, part.material) : std::string());
    }
    return textures;
}

Result<void> writeFormat(const MeshParts& mesh, const AssetTarget& target, AssetReport& report) {
    switch (target.options.format) {
    case AssetFormat::Glb:
    case AssetFormat::Gltf: {
        const std::vector<std::uint32_t> faces = facesByPart(mesh);
        return writeGltf(mesh, faces, target, target.options.format == AssetFormat::Glb, report);
    }
    case AssetFormat::Usda: return writeUsda(mesh, target);
    case AssetFormat::ObjWithMaterials: return writeObjWithMaterials(mesh, facesByPart(mesh), target);
    }
    return {};
}

// As for a split: memory running out fails the call as a source that cannot be read.
Error outOfMemory(const std::string& sourcePath) {
    return {Error::Step::ReadSource, sourcePath, std::make_error_code(std::errc::not_enough_memory)};
}

// Reads the mesh and, when write says so, writes it; the parts and files are named after the
// source's path (a cut mesh's is the source's).
Result<AssetReport> readAndWrite(const Source& source, const std::string& outputPrefix, const AssetOptions& options,
                                 const RunOptions& run, bool write) {
    try {
        Result<MeshParts> mesh = readMeshParts(source, options.parts, run.stopRequested);
        if (!mesh.ok()) return {AssetReport{}, std::move(mesh.errors)};
        const AssetTarget target{source, options, run, assetFiles(source.path(), outputPrefix, options.format),
                                 stemOf(source.path()), texturesOf(mesh.value, options, source.name())};
        AssetReport report = reportOf(mesh.value, target);
        if (!write) return report;
        if (mesh.value.parts.empty()) {
            report.files.clear();
            return report;
        }
        Result<void> written = writeFormat(mesh.value, target, report);
        if (!written.ok()) report.files.clear();
        return {std::move(report), std::move(written.errors)};
    } catch (const std::bad_alloc&) {
        return failure<AssetReport>(outOfMemory(source.path()));
    }
}

// The source read, or to cut it first, its cut mesh read in its place (see cut_first.h); a file
// that would be the source, or may not be replaced, is refused first.
Result<AssetReport> fromSource(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options,
                               const RunOptions& run, bool write) {
    if (auto refused = refusedFile(assetFiles(sourcePath, outputPrefix, options.format), sourcePath, write)) {
        return failure<AssetReport>(std::move(*refused));
    }
    const auto readSource = [&](const Source& source) { return readAndWrite(source, outputPrefix, options, run, write); };
    if (options.cutFirst) return onCutMesh<AssetReport>(sourcePath, outputPrefix, *options.cutFirst, run, readSource);
    try {
        Result<Source> source = Source::open(sourcePath);
        if (!source.ok()) return {AssetReport{}, std::move(source.errors)};
        return readSource(source.value);
    } catch (const std::bad_alloc&) {
        return failure<AssetReport>(outOfMemory(sourcePath));
    }
}

}  // namespace

std::vector<std::string> assetFiles(const std::string& sourcePath, const std::string& outputPrefix, AssetFormat format) {
    const std::string stem = outputPrefix + stemOf(sourcePath);
    switch (format) {
    case AssetFormat::Glb: return {stem + ".glb"};
    case AssetFormat::Gltf: return {stem + ".gltf", stem + ".bin"};
    case AssetFormat::Usda: return {stem + ".usda"};
    case AssetFormat::ObjWithMaterials: {
        // An "mtllib" line's file names are its words: the library's has no blank.
        return {stem + ".materials.obj", outputPrefix + oneWord(stemOf(sourcePath) + ".materials.mtl")};
    }
    }
    return {};
}

Result<AssetReport> planAsset(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options,
                              const RunOptions& run) {
    return fromSource(sourcePath, outputPrefix, options, run, false);
}

Result<AssetReport> writeAsset(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options,
                               const RunOptions& run) {
    return fromSource(sourcePath, outputPrefix, options, run, true);
}

}  // namespace quorvane
