#include <algorithm>
#include <charconv>
#include <functional>
#include <utility>

#include "quorvane/tiles.h"

namespace quorvane {

namespace {

std::string uvName(Tile tile) {
    std::string name = "u";
    name += std::to_string(tile.u);
    name += "_v";
    name += std::to_string(tile.v);
    return name;
}

std::string schemeFileName(Tile tile, TileNaming naming) {
    std::string name = "tile_";
    if (tile == noTile) return name + "none.obj";
    switch (naming) {
    case TileNaming::Udim: name += tileLabel(tile); break;
    case TileNaming::UvIndex: name += uvName(tile); break;
    case TileNaming::UvTile: name += uvName({tile.u + 1, tile.v + 1}); break;
    }
    name += ".obj";
    return name;
}

bool isFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The bytes a tile token can give.
bool isTokenByte(char c) { return (c >= '0' && c <= '9') || c == 'u' || c == 'v' || c == '_'; }

}  // namespace

std::string_view sourceStem(std::string_view sourceFileName) {
    if (sourceFileName.size() >= 4 && sourceFileName.substr(sourceFileName.size() - 4) == ".obj") {
        sourceFileName.remove_suffix(4);
    }
    return sourceFileName;
}

std::string tileLabel(Tile tile) {
    if (tile == noTile) return "none";
    return hasUdimNumber(tile) ? std::to_string(udimNumber(tile)) : uvName(tile);
}

TileNames::TileNames(TileNaming scheme) : scheme_(scheme) {}

TileNames TileNames::fromTemplate(std::string_view pattern) {
    TileNames names = forParts(pattern);
    // Checked once with a stem no token and no literal can give: for most sources' stems that
    // settles it (see stemStandsApart).
    if (const auto marker = names.opaqueStem()) names.sharedWithOpaqueStem_ = names.firstSharedName(*marker);
    return names;
}

TileNames TileNames::forParts(std::string_view pattern) {
    static constexpr std::pair<std::string_view, TokenKind> tokens[] = {
        {"<UDIM>", TokenKind::Udim}, {"<u>", TokenKind::U0},          {"<v>", TokenKind::V0},          {"<U>", TokenKind::U1},
        {"<V>", TokenKind::V1},      {"<uvtile>", TokenKind::UvTile0}, {"<UVTILE>", TokenKind::UvTile1}, {"<name>", TokenKind::Name},
        {"<material>", TokenKind::Material}};
    TileNames names;
    std::string literal;
    for (std::size_t at = 0; at < pattern.size();) {
        const auto token = std::find_if(std::begin(tokens), std::end(tokens),
                                        [&](const auto& entry) { return pattern.substr(at, entry.first.size()) == entry.first; });
        if (token == std::end(tokens)) {
            literal += pattern[at++];
            continue;
        }
        if (!literal.empty()) names.tokens_.push_back({TokenKind::Literal, std::move(literal)});
        literal.clear();
        names.tokens_.push_back({token->second, token->second == TokenKind::Material ? std::string(defaultMaterial) : std::string()});
        at += token->first.size();
    }
    if (!literal.empty()) names.tokens_.push_back({TokenKind::Literal, std::move(literal)});
    if (names.tokens_.empty()) names.tokens_.push_back({TokenKind::Literal, {}});  // the empty template
    return names;
}

std::string TileNames::fileName(Tile tile, std::string_view sourceFileName) const {
    if (tokens_.empty()) return schemeFileName(tile, scheme_);
    return expand(tile, sourceStem(sourceFileName));
}

std::string TileNames::partName(Tile tile, std::string_view sourceFileName, std::string_view material) const {
    if (tokens_.empty()) {
        std::string name = schemeFileName(tile, scheme_);
        return name.substr(0, name.size() - 4);  // without ".obj"
    }
    std::string name;
    appendName(name, tile, sourceStem(sourceFileName), material.empty() ? std::string_view(defaultMaterial) : material);
    return name;
}

bool TileNames::namesMaterials() const {
    return std::any_of(tokens_.begin(), tokens_.end(), [](const Token& token) { return token.kind == TokenKind::Material; });
}

std::optional<std::pair<Tile, Tile>> TileNames::tilesSharingAName(std::string_view sourceFileName) const {
    if (tokens_.empty()) return std::nullopt;  // no scheme gives two tiles one name
    const std::string_view stem = sourceStem(sourceFileName);
    if (stemStandsApart(stem)) return sharedWithOpaqueStem_;
    return firstSharedName(stem);
}

// Names with a tile token are never empty, "." or "..", and their separators come from the
// literals or the stem, which every tile's name holds alike: one tile's name tells for all.
std::optional<Tile> TileNames::tileWithoutAFileName(std::string_view sourceFileName) const {
    if (tokens_.empty()) return std::nullopt;
    const Tile first{0, 0};
    if (isFileName(fileName(first, sourceFileName))) return std::nullopt;
    return first;
}

// Reads a name back into its tile, token by token; where a number's digits could end in more than
// one place (a token before digits of a literal or the stem), each is tried.
struct TileNames::NameReading {
    const std::vector<Token>& tokens;
    std::string_view name;
    std::string_view stem;

    std::optional<Tile> from(std::size_t token, std::size_t at, std::optional<int> u, std::optional<int> v) const {
        if (token == tokens.size()) {
            if (at != name.size()) return std::nullopt;
            return Tile{u.value_or(0), v.value_or(0)};
        }
        const std::string_view rest = name.substr(at);
        switch (tokens[token].kind) {
        case TokenKind::Literal:
        case TokenKind::Material: return after(rest, tokens[token].text, token, at, u, v);
        case TokenKind::Name: return after(rest, stem, token, at, u, v);
        case TokenKind::U0: return number(at, 0, u, [&](int n, std::size_t end) { return from(token + 1, end, n, v); });
        case TokenKind::V0: return number(at, 0, v, [&](int n, std::size_t end) { return from(token + 1, end, u, n); });
        case TokenKind::U1: return number(at, 1, u, [&](int n, std::size_t end) { return from(token + 1, end, n, v); });
        case TokenKind::V1: return number(at, 1, v, [&](int n, std::size_t end) { return from(token + 1, end, u, n); });
        case TokenKind::UvTile0: return uvName(token, at, 0, u, v, true);
        case TokenKind::UvTile1: return uvName(token, at, 1, u, v, true);
        case TokenKind::Udim:
            if (auto byNumber = udim(token, at, u, v)) return byNumber;
            return uvName(token, at, 0, u, v, false);
        }
        return std::nullopt;
    }

    std::optional<Tile> after(std::string_view rest, std::string_view text, std::size_t token, std::size_t at,
                              std::optional<int> u, std::optional<int> v) const {
        if (rest.substr(0, text.size()) != text) return std::nullopt;
        return from(token + 1, at + text.size(), u, v);
    }

    // An index of 0 to 511 written plus `plus`, as the names write it (no leading zero), at `at`,
    // equal to `bound` when that is set; then `next` with the index and where it ends.
    template <class Next>
    std::optional<Tile> number(std::size_t at, int plus, std::optional<int> bound, Next next) const {
        int value = 0;
        for (std::size_t end = at; end < name.size() && end - at < 3; ++end) {
            const char c = name[end];
            if (c < '0' || c > '9' || (end > at && name[at] == '0')) break;
            value = value * 10 + (c - '0');
            const int index = value - plus;
            if (index < 0 || index >= tilesPerAxis || (bound && *bound != index)) continue;
            if (auto tile = next(index, end + 1)) return tile;
        }
        return std::nullopt;
    }

    // "u<u>_v<v>", each plus `plus`; with a UDIM token, only for a tile without a UDIM number.
    std::optional<Tile> uvName(std::size_t token, std::size_t at, int plus, std::optional<int> u, std::optional<int> v,
                               bool anyTile) const {
        if (name.substr(at, 1) != "u") return std::nullopt;
        return number(at + 1, plus, u, [&](int uIndex, std::size_t end) -> std::optional<Tile> {
            if (name.substr(end, 2) != "_v") return std::nullopt;
            return number(end + 2, plus, v, [&](int vIndex, std::size_t vEnd) -> std::optional<Tile> {
                if (!anyTile && hasUdimNumber({uIndex, vIndex})) return std::nullopt;
                return from(token + 1, vEnd, uIndex, vIndex);
            });
        });
    }

    std::optional<Tile> udim(std::size_t token, std::size_t at, std::optional<int> u, std::optional<int> v) const {
        int value = 0;
        for (std::size_t end = at; end < at + 4; ++end) {
            if (end >= name.size() || name[end] < '0' || name[end] > '9') return std::nullopt;
            value = value * 10 + (name[end] - '0');
        }
        if (value < 1001) return std::nullopt;
        const Tile tile{(value - 1001) % 10, (value - 1001) / 10};
        if (tile.v >= tilesPerAxis || (u && *u != tile.u) || (v && *v != tile.v)) return std::nullopt;
        return from(token + 1, at + 4, tile.u, tile.v);
    }
};

std::optional<Tile> TileNames::tileOfName(std::string_view fileName, std::string_view sourceFileName) const {
    if (fileName == this->fileName(noTile, sourceFileName)) return noTile;
    return NameReading{tokensOrScheme(), fileName, sourceStem(sourceFileName)}.from(0, 0, std::nullopt, std::nullopt);
}

// A scheme's names as the template that gives the same names.
const std::vector<TileNames::Token>& TileNames::tokensOrScheme() const {
    static const std::vector<Token> udim{{TokenKind::Literal, "tile_"}, {TokenKind::Udim, {}}, {TokenKind::Literal, ".obj"}};
    static const std::vector<Token> uvIndex{{TokenKind::Literal, "tile_"}, {TokenKind::UvTile0, {}}, {TokenKind::Literal, ".obj"}};
    static const std::vector<Token> uvTile{{TokenKind::Literal, "tile_"}, {TokenKind::UvTile1, {}}, {TokenKind::Literal, ".obj"}};
    if (!tokens_.empty()) return tokens_;
    switch (scheme_) {
    case TileNaming::Udim: break;
    case TileNaming::UvIndex: return uvIndex;
    case TileNaming::UvTile: return uvTile;
    }
    return udim;
}

std::string TileNames::expand(Tile tile, std::string_view stem) const {
    std::string name;
    appendName(name, tile, stem);
    return name;
}

// Appends without a string of its own for each token: the check below names every tile of the
// grid, which a host of small strings made slow.
void TileNames::appendName(std::string& name, Tile tile, std::string_view stem, std::string_view material) const {
    const auto number = [&name](int value) {
        char digits[12];
        name.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    const auto uv = [&](int u, int v) {
        name += 'u';
        number(u);
        name += "_v";
        number(v);
    };
    for (const Token& token : tokens_) {
        if (tile == noTile && token.kind != TokenKind::Literal && token.kind != TokenKind::Name && token.kind != TokenKind::Material) {
            name += "none";
            continue;
        }
        switch (token.kind) {
        case TokenKind::Literal: name += token.text; break;
        case TokenKind::Name: name += stem; break;
        case TokenKind::Material: name += material.empty() ? std::string_view(token.text) : material; break;
        case TokenKind::Udim:
            if (hasUdimNumber(tile)) {
                number(udimNumber(tile));
            } else {
                uv(tile.u, tile.v);
            }
            break;
        case TokenKind::U0: number(tile.u); break;
        case TokenKind::V0: number(tile.v); break;
        case TokenKind::U1: number(tile.u + 1); break;
        case TokenKind::V1: number(tile.v + 1); break;
        case TokenKind::UvTile0: uv(tile.u, tile.v); break;
        case TokenKind::UvTile1: uv(tile.u + 1, tile.v + 1); break;
        }
    }
}

// Every tile's name, made and compared: the surest way to know that no two are the same. The
// names are compared by hash first, and names of equal hashes letter by letter. Of the tiles
// whose name an earlier tile already has, the first by u then v is given, with the earliest
// tile of that name, so that the answer is the same on every platform.
std::optional<std::pair<Tile, Tile>> TileNames::firstSharedName(std::string_view stem) const {
    std::vector<std::pair<std::size_t, std::int32_t>> hashes;  // hash, u * 512 + v
    hashes.reserve(static_cast<std::size_t>(tilesPerAxis) * tilesPerAxis);
    std::string name;
    for (std::int32_t u = 0; u < tilesPerAxis; ++u) {
        for (std::int32_t v = 0; v < tilesPerAxis; ++v) {
            name.clear();
            appendName(name, {u, v}, stem);
            hashes.emplace_back(std::hash<std::string_view>{}(name), u * tilesPerAxis + v);
        }
    }
    std::sort(hashes.begin(), hashes.end());
    const auto tileAt = [](std::int32_t cell) { return Tile{cell / tilesPerAxis, cell % tilesPerAxis}; };
    std::optional<std::pair<std::int32_t, std::int32_t>> clash;  // the later tile, the earlier one
    for (std::size_t start = 0; start < hashes.size();) {
        std::size_t end = start + 1;
        while (end < hashes.size() && hashes[end].first == hashes[start].first) ++end;
        for (std::size_t later = start + 1; later < end; ++later) {
            const std::int32_t cell = hashes[later].second;
            for (std::size_t earlier = start; earlier < later; ++earlier) {
                if (clash && clash->first <= cell) break;
                if (expand(tileAt(cell), stem) == expand(tileAt(hashes[earlier].second), stem)) {
                    clash = std::pair{cell, hashes[earlier].second};
                }
            }
        }
        start = end;
    }
    if (!clash) return std::nullopt;
    return std::pair{tileAt(clash->first), tileAt(clash->second)};
}

// A stem that holds a byte no tile token gives and no literal holds: where two tiles' names
// with it are equal, the stem's copies sit at the same places in both (that byte marks them), so
// their names with any other stem are equal too, and the other way round. The template's check
// with the opaque stem then holds for it.
bool TileNames::stemStandsApart(std::string_view stem) const {
    if (!opaqueStem()) return false;
    return std::any_of(stem.begin(), stem.end(), [&](char c) { return !isTokenByte(c) && !inLiterals(c); });
}

// One byte that no tile token gives and no literal holds, if there is one.
std::optional<std::string> TileNames::opaqueStem() const {
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (!isTokenByte(c) && !inLiterals(c)) return std::string(1, c);
    }
    return std::nullopt;
}

bool TileNames::inLiterals(char c) const {
    return std::any_of(tokens_.begin(), tokens_.end(), [&](const Token& token) {
        return (token.kind == TokenKind::Literal || token.kind == TokenKind::Material) && token.text.find(c) != std::string::npos;
    });
}

}  // namespace quorvane
