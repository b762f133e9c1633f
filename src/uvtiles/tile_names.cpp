/*
 * Turns tiles into file names, either by a fixed scheme or by a template cut into literal parts
 * and tokens. The fixed scheme uses the UDIM number where the tile has one, otherwise zero- or
 * one-based u/v indices. fromTemplate parses the template once and then expands it for every tile
 * of the grid. Each name must be a plain file name in the output folder, and no two tiles may
 * share one. fileName uses the template or the scheme, depending on how the TileNames was built.
 */
#include "tile_names.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace quorvane {

// Tile {3, 7} gives u3_v7. UvTile naming passes the tile shifted by one, so the same tile becomes
// u4_v8.
std::string tileUvName(Tile tile) {
    std::string name = "u";
    name += std::to_string(tile.u);
    name += "_v";
    name += std::to_string(tile.v);
    return name;
}

std::string tileLabel(Tile tile) {
    // Tiles without a UDIM number fall back to their u/v name, so every tile gets a label.
    return hasUdimNumber(tile) ? std::to_string(udimNumber(tile)) : tileUvName(tile);
}

std::string tileFileName(Tile tile, TileNaming naming) {
    std::string name = "tile_";
    switch (naming) {
    case TileNaming::Udim: name += tileLabel(tile); break;
    case TileNaming::UvIndex: name += tileUvName(tile); break;
    case TileNaming::UvTile: name += tileUvName({tile.u + 1, tile.v + 1}); break;
    }
    name += ".obj";
    return name;
}


// A template's text, cut once into literal parts and tile tokens: the check below names every
// tile of the grid, so naming one must be quick.
std::vector<TileNames::Part> TileNames::parse(std::string_view pattern) {
    // No token is a prefix of another, so the order they are tried in does not change the result.
    // Case matters: <u> is zero-based and <U> one-based. For the template <name>_<u>_<v>.obj with
    // source mesh.obj, tile {2, 5} becomes mesh_2_5.obj.
    static constexpr std::pair<std::string_view, Token> tokens[] = {
        {"<UDIM>", Token::Udim}, {"<u>", Token::U0}, {"<v>", Token::V0}, {"<U>", Token::U1},
        {"<V>", Token::V1}, {"<uvtile>", Token::UvTile0}, {"<UVTILE>", Token::UvTile1}, {"<name>", Token::Name}};
    std::vector<Part> parts;
    std::string literal;
    for (std::size_t at = 0; at < pattern.size();) {
        bool matched = false;
        for (const auto& [text, token] : tokens) {
            // substr stops at the end of the template, so a token cut short there fails to match
            // and its characters stay literal.
            if (pattern.substr(at, text.size()) != text) continue;
            // A moved-from string has an unspecified state, so clear empties it before further
            // characters are appended.
            if (!literal.empty()) parts.push_back({Token::Literal, std::move(literal)});
            literal.clear();
            parts.push_back({token, {}});
            at += text.size();
            matched = true;
            break;
        }
        // Any unmatched character, including a lone '<', joins the current literal.
        if (!matched) literal += pattern[at++];
    }
    if (!literal.empty()) parts.push_back({Token::Literal, std::move(literal)});
    return parts;
}

std::string TileNames::expand(Tile tile) const {
    std::string name;
    for (const Part& part : parts_) {
        switch (part.token) {
        case Token::Literal: name += part.text; break;
        case Token::Name: name += stem_; break;
        case Token::Udim: name += tileLabel(tile); break;
        case Token::U0: name += std::to_string(tile.u); break;
        case Token::V0: name += std::to_string(tile.v); break;
        case Token::U1: name += std::to_string(tile.u + 1); break;
        case Token::V1: name += std::to_string(tile.v + 1); break;
        case Token::UvTile0: name += tileUvName(tile); break;
        case Token::UvTile1: name += tileUvName({tile.u + 1, tile.v + 1}); break;
        }
    }
    return name;
}

std::optional<TileNames> TileNames::fromTemplate(std::string_view pattern, std::string_view sourceFileName,
                                                 std::string& error) {
    std::string_view stem = sourceFileName;
    // Only a lowercase .obj suffix is removed: mesh.obj gives the stem mesh, while mesh.OBJ stays
    // whole.
    if (stem.size() >= 4 && stem.substr(stem.size() - 4) == ".obj") stem.remove_suffix(4);
    TileNames names;
    names.parts_ = parse(pattern);
    names.stem_ = stem;
    names.isTemplate_ = true;
    // Every tile's name, made and compared: the surest way to know that no two are the same. The
    // names are compared by hash first, and names of equal hashes letter by letter.
    std::vector<std::pair<std::size_t, TileCell>> hashes;
    hashes.reserve(static_cast<std::size_t>(tilesPerAxis) * tilesPerAxis);
    for (TileIndex u = 0; u < tilesPerAxis; ++u) {
        for (TileIndex v = 0; v < tilesPerAxis; ++v) {
            const std::string name = names.expand({u, v});
            // These names do not name a file directly in the output folder. Because the loop runs
            // by u and then v, the first tile in that order that gives one is the one reported.
            if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
                error = "the name template '" + std::string(pattern) + "' gives the file name '" + name + "' for tile " +
                        tileLabel({u, v}) + ", which is not a file name in the output folder";
                return std::nullopt;
            }
            // Each hash is paired with its tile's cell. Sorting the pairs puts equal hashes next
            // to each other and orders them by cell within each group.
            hashes.emplace_back(std::hash<std::string>{}(name), cellOf({u, v}));
        }
    }
    std::sort(hashes.begin(), hashes.end());
    // Of the tiles whose name an earlier tile already has, the first by u then v is reported, so
    // that the message is the same on every platform.
    std::optional<std::pair<TileCell, TileCell>> clash;  // the later tile, the earlier one
    for (std::size_t start = 0; start < hashes.size();) {
        std::size_t end = start + 1;
        while (end < hashes.size() && hashes[end].first == hashes[start].first) ++end;
        for (std::size_t later = start + 1; later < end; ++later) {
            for (std::size_t earlier = start; earlier < later; ++earlier) {
                const TileCell cell = hashes[later].second;
                // Once a clash is held whose later cell is no greater than this one, this cell
                // cannot replace it, so its comparisons stop.
                if (clash && clash->first <= cell) break;
                // Equal hashes do not prove equal names, so both names are expanded again and
                // compared in full.
                if (names.expand(tileOfCell(cell)) == names.expand(tileOfCell(hashes[earlier].second))) {
                    // After a match, the next pass of this loop breaks on the test above. The
                    // earlier tile kept is therefore the first in the group whose name matches.
                    clash = std::pair{cell, hashes[earlier].second};
                }
            }
        }
        start = end;
    }
    if (clash) {
        error = "the name template '" + std::string(pattern) + "' gives two tiles the same name, '" +
                names.expand(tileOfCell(clash->first)) + "' (tiles " + tileLabel(tileOfCell(clash->second)) + " and " +
                tileLabel(tileOfCell(clash->first)) + ")";
        return std::nullopt;
    }
    return names;
}

// A TileNames built from a template expands it; otherwise the fixed naming scheme names the tile.
std::string TileNames::fileName(Tile tile) const { return isTemplate_ ? expand(tile) : tileFileName(tile, scheme_); }

}  // namespace quorvane
