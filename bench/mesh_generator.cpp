/*
 * Writes a synthetic OBJ mesh of a requested size for benchmarks. writeMesh emits the v, vt and vn
 * lines, either in sections or interleaved per vertex, then the faces in groups under g and usemtl
 * lines, with each group's texture coordinates placed in one tile. generateMesh picks a vertex
 * count from a bytes-per-vertex estimate and writes the file. It then measures the file and, if it
 * is short, rewrites it once with the count scaled up.
 */
#include "mesh_generator.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

// About how many bytes one vertex adds: its v, vt and vn lines and a third of a face line.
constexpr std::uint64_t bytesPerVertex = 97;
constexpr std::uint64_t largestGroup = 5000;  // faces

// Each call prints one formatted line, then the line end chosen for the shape, so the CR LF
// variant needs nothing from the callers.
struct Writer {
    std::FILE* out;
    const char* end;  // the line end
    // The format attribute lets the compiler check the arguments against the format. Its index is
    // 2 because the implicit this counts as the first argument.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(out, format, arguments);
        va_end(arguments);
        std::fputs(end, out);
    }
};

void writeMesh(const std::string& path, std::uint64_t vertices, int tiles, MeshShape shape) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + path);
    // A 1 MiB full buffer turns the millions of short line writes into large block writes.
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    Writer writer{out, shape == MeshShape::Crlf ? "\r\n" : "\n"};
    // A fixed seed makes the same arguments give the same bytes on every run, so benchmark runs
    // compare.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> position(-1.0, 1.0);
    // Printed with %04d, the fraction runs from .0001 to .9998, so no coordinate lies on a tile
    // line.
    std::uniform_int_distribution<int> inTile(1, 9998);
    const bool quads = shape == MeshShape::Quads;
    const std::uint64_t corners = shape == MeshShape::LongFaces ? 30 : quads ? 4 : 3;
    // Small enough groups that every tile gets some.
    const std::uint64_t facesPerGroup =
        std::max<std::uint64_t>(1, std::min(largestGroup, vertices / corners / static_cast<std::uint64_t>(tiles)));
    // Each group of faces (one g and usemtl) lies in one tile, as a UDIM mesh's parts do.
    const auto tileOf = [&](std::uint64_t vertex) {
        // Faces use consecutive indices, so vertex i belongs to face i / corners, and that face to
        // its group. For example, with 3 corners and 1000 faces a group, vertex 3500 is in face
        // 1166, group 1, tile 1 % tiles.
        return static_cast<int>((vertex / corners / facesPerGroup) % static_cast<std::uint64_t>(tiles));
    };
    const auto vertexLine = [&] { writer.line("v %.6f %.6f %.6f", position(random), position(random), position(random)); };
    const auto coordinateLine = [&](std::uint64_t vertex) {
        const int tile = tileOf(vertex);
        // Tile t puts u in t % 10 and v in t / 10. For example, tile 12 with draws 5 and 40 prints
        // "vt 2.0005 1.0040".
        writer.line("vt %d.%04d %d.%04d", tile % 10, inTile(random), tile / 10, inTile(random));
    };
    const auto normalLine = [&] { writer.line("vn %.4f %.4f %.4f", position(random), position(random), position(random)); };

    writer.line("# benchmark mesh: %llu vertices in %d tiles", static_cast<unsigned long long>(vertices), tiles);
    writer.line("o mesh");
    if (shape == MeshShape::Interleaved) {
        for (std::uint64_t i = 0; i < vertices; ++i) {
            vertexLine();
            coordinateLine(i);
            normalLine();
        }
    } else {
        for (std::uint64_t i = 0; i < vertices; ++i) vertexLine();
        for (std::uint64_t i = 0; i < vertices; ++i) coordinateLine(i);
        // Quads use one normal per face, indexed f + 1 below; every other shape has one normal per
        // vertex.
        for (std::uint64_t i = 0; i < (quads ? vertices / corners : vertices); ++i) normalLine();
    }
    std::string face;
    // Any remainder of vertices too few for a whole face is used by no face.
    for (std::uint64_t f = 0; f < vertices / corners; ++f) {
        // A new g and usemtl start every facesPerGroup faces; the material names cycle through
        // seven values.
        if (f % facesPerGroup == 0) {
            writer.line("g part%llu", static_cast<unsigned long long>(f / facesPerGroup));
            writer.line("usemtl material%llu", static_cast<unsigned long long>(f / facesPerGroup % 7));
        }
        // The string is reused across faces, so it is not reallocated for each line.
        face.assign(1, 'f');
        for (std::uint64_t k = 0; k < corners; ++k) {
            char corner[64];
            const auto index = static_cast<unsigned long long>(f * corners + k + 1);
            if (quads) {
                // This is the next corner of the same quad, wrapping around. For example, for f =
                // 0 and k = 3, the vertex is 4 and the coordinate is 1.
                const auto turned = static_cast<unsigned long long>(f * corners + (k + 1) % corners + 1);
                std::snprintf(corner, sizeof corner, " %llu/%llu/%llu", index, turned, static_cast<unsigned long long>(f + 1));
            } else {
                std::snprintf(corner, sizeof corner, " %llu/%llu/%llu", index, index, index);
            }
            face += corner;
        }
        writer.line("%s", face.c_str());
    }
    // Buffered write errors can surface only when the file is flushed, so the result of fclose is
    // checked.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// A first mesh from an estimate of the bytes per vertex, then one scaled to reach the size: the
// face lines grow with the number of digits in their indices.
void generateMesh(const std::string& path, std::uint64_t bytes, int tiles, MeshShape shape) {
    // The count is rounded down to a multiple of 30, so that 30-corner and 3-corner faces divide
    // it evenly. For example, 97,000,000 bytes gives 1,000,000 vertices, rounded to 999,990.
    std::uint64_t vertices = bytes / bytesPerVertex / 30 * 30;
    writeMesh(path, vertices, tiles, shape);
    const auto written = static_cast<double>(std::filesystem::file_size(path));
    if (written >= static_cast<double>(bytes)) return;
    // The count is scaled by the shortfall plus a small margin. For example, 999,990 vertices that
    // wrote 90 of 100 MB give 1,113,322, rounded to 1,113,300.
    vertices = static_cast<std::uint64_t>(static_cast<double>(vertices) * static_cast<double>(bytes) / written * 1.002) / 30 * 30;
    writeMesh(path, vertices, tiles, shape);
}

void generateMesh(const std::string& path, std::uint64_t bytes, int tiles) {
    generateMesh(path, bytes, tiles, MeshShape::Sections);
}

}  // namespace bench
