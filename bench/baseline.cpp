// The straightforward split, written plainly as a yardstick: 511-byte pieces read with fgets,
// sscanf and fprintf, a grid of flags, and the source opened and read again for every tile.
#include "baseline.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

namespace {

// Floors a coordinate to its tile index, so 2.5 gives 2 and -0.25 gives -1; the floored value
// passes through float before the int cast.
int tileIndex(float c) {
    return static_cast<int>(static_cast<float>(std::floor(static_cast<double>(c))));
}

// Tiles outside the 512 by 512 grid are never flagged, so no file is written for them.
bool inGrid(int index) { return index >= 0 && index < 512; }

}  // namespace

void baselineSplit(const std::string& folder) {
    // One flag byte per tile, indexed u * 512 + v.
    std::vector<unsigned char> grid(512 * 512, 0);
    const std::string source = folder + "output.obj";
    char line[512];
    float u = 0.0f;
    float v = 0.0f;

    std::FILE* in = std::fopen(source.c_str(), "r");
    if (in == nullptr) return;
    // fgets takes at most 511 bytes at a time, so a longer line is read in pieces, and only a
    // piece that starts with "vt" is parsed.
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (line[0] == 'v' && line[1] == 't') {
            std::sscanf(line, "vt %f %f\n", &u, &v);
            if (inGrid(tileIndex(u)) && inGrid(tileIndex(v))) grid[tileIndex(u) * 512 + tileIndex(v)] = 1;
        }
    }
    std::fclose(in);

    for (int tu = 0; tu < 512; ++tu) {
        for (int tv = 0; tv < 512; ++tv) {
            if (grid[tu * 512 + tv] == 0) continue;
            // Tiles with u below 10 get a numbered name: u = 2, v = 3 gives 1001 + 2 + 30, so
            // tile_1033.obj; u = 12, v = 0 gives tile_u12_v0.obj.
            const std::string name = tu < 10 ? "tile_" + std::to_string(1001 + tu + 10 * tv) + ".obj"
                                             : "tile_u" + std::to_string(tu) + "_v" + std::to_string(tv) + ".obj";
            std::FILE* src = std::fopen(source.c_str(), "r");
            std::FILE* out = std::fopen((folder + name).c_str(), "w+");
            // A failed open ends the whole split here; files written for earlier tiles stay.
            if (src == nullptr || out == nullptr) return;
            while (std::fgets(line, sizeof line, src) != nullptr) {
                if (line[0] == 'v' && line[1] == 't') {
                    std::sscanf(line, "vt %f %f\n", &u, &v);
                    // Coordinates of other tiles become 0 0 and every other line is copied as
                    // read, so each tile file has as many lines as the source.
                    if (tileIndex(u) != tu || tileIndex(v) != tv) u = v = 0.0f;
                    std::fprintf(out, "vt %f %f\n", static_cast<double>(u), static_cast<double>(v));
                } else {
                    std::fputs(line, out);
                }
            }
            std::fclose(out);
            std::fclose(src);
        }
    }
}

}  // namespace bench
