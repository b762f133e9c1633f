#include "mesh_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

// About how many bytes one vertex adds: its v, vt and vn lines and a third of a face line.
constexpr std::uint64_t bytesPerVertex = 97;
constexpr std::uint64_t largestGroup = 5000;  // faces

void writeMesh(const std::string& path, std::uint64_t vertices, int tiles) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + path);
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> position(-1.0, 1.0);
    std::uniform_int_distribution<int> inTile(1, 9998);
    // Small enough groups that every tile gets some.
    const std::uint64_t facesPerGroup =
        std::max<std::uint64_t>(1, std::min(largestGroup, vertices / 3 / static_cast<std::uint64_t>(tiles)));

    std::fprintf(out, "# benchmark mesh: %llu vertices in %d tiles\no mesh\n",
                 static_cast<unsigned long long>(vertices), tiles);
    for (std::uint64_t i = 0; i < vertices; ++i) {
        std::fprintf(out, "v %.6f %.6f %.6f\n", position(random), position(random), position(random));
    }
    for (std::uint64_t i = 0; i < vertices; ++i) {
        // Each group of faces (one g and usemtl) lies in one tile, as a UDIM mesh's parts do.
        const int tile = static_cast<int>((i / 3 / facesPerGroup) % static_cast<std::uint64_t>(tiles));
        std::fprintf(out, "vt %d.%04d %d.%04d\n", tile % 10, inTile(random), tile / 10, inTile(random));
    }
    for (std::uint64_t i = 0; i < vertices; ++i) {
        std::fprintf(out, "vn %.4f %.4f %.4f\n", position(random), position(random), position(random));
    }
    for (std::uint64_t face = 0; face < vertices / 3; ++face) {
        if (face % facesPerGroup == 0) {
            std::fprintf(out, "g part%llu\nusemtl material%llu\n", static_cast<unsigned long long>(face / facesPerGroup),
                         static_cast<unsigned long long>(face / facesPerGroup % 7));
        }
        const unsigned long long a = face * 3 + 1;
        std::fprintf(out, "f %llu/%llu/%llu %llu/%llu/%llu %llu/%llu/%llu\n", a, a, a, a + 1, a + 1, a + 1, a + 2, a + 2,
                     a + 2);
    }
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// A first mesh from an estimate of the bytes per vertex, then one scaled to reach the size: the
// face lines grow with the number of digits in their indices.
void generateMesh(const std::string& path, std::uint64_t bytes, int tiles) {
    std::uint64_t vertices = bytes / bytesPerVertex / 3 * 3;
    writeMesh(path, vertices, tiles);
    const auto written = static_cast<double>(std::filesystem::file_size(path));
    if (written >= static_cast<double>(bytes)) return;
    vertices = static_cast<std::uint64_t>(static_cast<double>(vertices) * static_cast<double>(bytes) / written * 1.002) / 3 * 3;
    writeMesh(path, vertices, tiles);
}

}  // namespace bench
