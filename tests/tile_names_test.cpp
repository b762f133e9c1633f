// Tile file names: the schemes, templates and their tokens, and the checks that a template gives
// every tile of 0 to 511 a name of its own that is a file name.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "quorvane/tiles.h"

namespace quorvane {
namespace {

TEST(TileNames, NamesByUdimNumberWhileItIsUnique) {
    const struct {
        TileNaming naming;
        Tile tile;
        const char* name;
    } cases[] = {
        {TileNaming::Udim, {0, 0}, "tile_1001.obj"},
        {TileNaming::Udim, {9, 0}, "tile_1010.obj"},
        {TileNaming::Udim, {0, 1}, "tile_1011.obj"},
        {TileNaming::Udim, {3, 511}, "tile_6114.obj"},
        {TileNaming::Udim, {10, 0}, "tile_u10_v0.obj"},  // 1011 is (0, 1)'s
        {TileNaming::Udim, {511, 511}, "tile_u511_v511.obj"},
        {TileNaming::UvIndex, {0, 0}, "tile_u0_v0.obj"},
        {TileNaming::UvIndex, {12, 3}, "tile_u12_v3.obj"},
        {TileNaming::UvTile, {0, 0}, "tile_u1_v1.obj"},
        {TileNaming::UvTile, {12, 3}, "tile_u13_v4.obj"},
        {TileNaming::Udim, noTile, "tile_none.obj"},  // what lies in no tile, by any scheme
        {TileNaming::UvTile, noTile, "tile_none.obj"},
    };
    for (const auto& c : cases) EXPECT_EQ(TileNames(c.naming).fileName(c.tile, "ignored.obj"), c.name);
}

TEST(TileNames, FillsEveryTokenOfATemplate) {
    const struct {
        const char* pattern;
        Tile tile;
        const char* name;
    } cases[] = {
        {"<name>.<UDIM>.obj", {1, 2}, "head.1022.obj"},
        {"<name>.<UDIM>.obj", {10, 0}, "head.u10_v0.obj"},  // UDIM numbers end at u = 9
        {"<name>_<u>_<v>.obj", {3, 0}, "head_3_0.obj"},
        {"<U>-<V>.obj", {3, 0}, "4-1.obj"},
        {"t_<uvtile>.obj", {0, 7}, "t_u0_v7.obj"},
        {"t_<UVTILE>.obj", {0, 7}, "t_u1_v8.obj"},
        {"<UDIM>_<u>.obj", {4, 1}, "1015_4.obj"},  // u told twice is still one tile
        {"<u>.<v>.<nope>", {1, 1}, "1.1.<nope>"},   // text that is no token stays
        {"<name>.<UDIM>.obj", noTile, "head.none.obj"},
        {"<u>_<V>-<uvtile><name>", noTile, "none_none-nonehead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const TileNames names = TileNames::fromTemplate(c.pattern);
        EXPECT_EQ(names.fileName(c.tile, "head.obj"), c.name);
        EXPECT_EQ(names.tileWithoutAFileName("head.obj"), std::nullopt);
    }
}

// A part of one mesh is named by its tile and material; a file name has "default" for the material.
TEST(TileNames, NamesPartsByTileAndMaterial) {
    const struct {
        const char* pattern;
        Tile tile;
        const char* material;
        const char* part;
        const char* file;
    } cases[] = {
        {"<material>_<UDIM>", {1, 2}, "skin", "skin_1022", "default_1022"},
        {"<material>_<UDIM>", {1, 2}, "", "default_1022", "default_1022"},
        {"<name>.<material>.<UDIM>", noTile, "cloth", "head.cloth.none", "head.default.none"},
        {"<name>_<UDIM>", {0, 0}, "skin", "head_1001", "head_1001"},
        {"<material>", {3, 3}, "skin", "skin", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const TileNames names = TileNames::fromTemplate(c.pattern);
        EXPECT_EQ(names.partName(c.tile, "head.obj", c.material), c.part);
        EXPECT_EQ(TileNames::forParts(c.pattern).partName(c.tile, "head.obj", c.material), c.part);
        EXPECT_EQ(names.fileName(c.tile, "head.obj"), c.file);
        EXPECT_EQ(names.namesMaterials(), std::string(c.pattern).find("<material>") != std::string::npos);
    }
    // A scheme names a part as its file, without ".obj".
    EXPECT_EQ(TileNames(TileNaming::UvTile).partName({0, 1}, "head.obj", "skin"), "tile_u1_v2");
    // A file name read back: the material stands for "default".
    EXPECT_EQ(TileNames::fromTemplate("<material>_<UDIM>.obj").tileOfName("default_1012.obj"), (Tile{1, 1}));
    EXPECT_EQ(TileNames::fromTemplate("<material>_<UDIM>.obj").tileOfName("skin_1012.obj"), std::nullopt);
}

// The first tile, by u then v, whose name an earlier tile has, with the earliest such tile: a
// plain search of every tile's name, apart from the library's.
std::optional<std::pair<Tile, Tile>> firstSharedName(const TileNames& names, const std::string& source) {
    std::map<std::string, Tile> first;
    for (std::int32_t u = 0; u < tilesPerAxis; ++u) {
        for (std::int32_t v = 0; v < tilesPerAxis; ++v) {
            const auto [at, added] = first.emplace(names.fileName({u, v}, source), Tile{u, v});
            if (!added) return std::pair{Tile{u, v}, at->second};
        }
    }
    return std::nullopt;
}

// A template must tell every tile of 0 to 511 apart. Whether it does can depend on the source's
// name: "<u><name><v>" names tiles (1, 11) and (11, 1) alike for a source called "1.obj".
TEST(TileNames, FindsTheTilesATemplateGivesOneName) {
    const struct {
        const char* pattern;
        const char* source;
        bool shares;
    } cases[] = {
        {"<name>.obj", "head.obj", true},
        {"<u>.obj", "head.obj", true},
        {"<u><v>.obj", "head.obj", true},  // tiles (1, 10) and (11, 0) are both 110.obj
        {"<u><V>.obj", "head.obj", true},
        {"<NAME>.obj", "head.obj", true},
        {"", "head.obj", true},
        {"<u>_<v>.obj", "head.obj", false},
        {"<name>.<UDIM>.obj", "head.obj", false},
        {"<u><name><v>.obj", "x.obj", false},
        {"<u><name><v>.obj", "1.obj", true},
        {"<u><name><v>.obj", "_.obj", false},
        {"<u>x<v><name>.obj", "x.obj", false},
        {"<u>x<v>.obj", "x.obj", false},
        {"<U><name><V>", "u_v.obj", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " for " + c.source);
        const TileNames names = TileNames::fromTemplate(c.pattern);
        const auto expected = firstSharedName(names, c.source);
        ASSERT_EQ(expected.has_value(), c.shares);
        const auto found = names.tilesSharingAName(c.source);
        ASSERT_EQ(found.has_value(), c.shares);
        if (!c.shares) continue;
        EXPECT_EQ(found->first, expected->first);
        EXPECT_EQ(found->second, expected->second);
    }
    EXPECT_EQ(TileNames(TileNaming::Udim).tilesSharingAName("a.obj"), std::nullopt);
}

TEST(TileNames, FindsANameThatIsNoFileName) {
    const struct {
        const char* pattern;
        const char* source;
        bool fileNames;
    } cases[] = {
        {"<u>/<v>.obj", "head.obj", false},
        {"<u>\\<v>.obj", "head.obj", false},
        {"<name>", "..obj", false},  // the name is "."
        {"<name><UDIM>", "a\\b.obj", false},
        {"", "head.obj", false},
        {"<name>_<UDIM>.obj", "head.obj", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " for " + c.source);
        const std::optional<Tile> tile = TileNames::fromTemplate(c.pattern).tileWithoutAFileName(c.source);
        EXPECT_EQ(!tile.has_value(), c.fileNames);
        if (tile) {
            EXPECT_EQ(*tile, (Tile{0, 0}));
        }
    }
}

// A name is read back to a tile exactly when some tile of 0 to 511 has it: against the set of
// every tile's name, for names that are some tile's and names near them that may not be.
TEST(TileNames, ReadsANameBackToATileThatHasIt) {
    const struct {
        TileNames names;
        const char* source;
    } cases[] = {
        {TileNames(TileNaming::Udim), "output.obj"},
        {TileNames(TileNaming::UvIndex), "output.obj"},
        {TileNames(TileNaming::UvTile), "output.obj"},
        {TileNames::fromTemplate("<name>_<UDIM>.obj"), "m.obj"},
        {TileNames::fromTemplate("<name><u><v>"), "a1.obj"},  // "a1" "2" "34" is "a12" "3" "4" too
        {TileNames::fromTemplate("<U>x<name>x<V><u>"), "7.obj"},
        {TileNames::fromTemplate("<uvtile>-<UVTILE>.<name>"), "u1_v2.obj"},
        {TileNames::fromTemplate("<u>.obj"), "m.obj"},  // no <v>: every v of a u has one name
    };
    std::mt19937 random(5);
    for (const auto& c : cases) {
        std::unordered_set<std::string> every = {c.names.fileName(noTile, c.source)};
        for (int u = 0; u < tilesPerAxis; ++u) {
            for (int v = 0; v < tilesPerAxis; ++v) every.insert(c.names.fileName({u, v}, c.source));
        }
        std::vector<std::string> probes = {"", "tile_.obj", "tile_1000.obj", "tile_6121.obj", "tile_u10_v512.obj",
                                           "tile_u01_v1.obj", "tile_u9_v0.obj", "m_1001.obj", "m_01001.obj",
                                           "tile_none.obj", "m_none.obj", "m_none_1001.obj"};
        for (int i = 0; i < 3000; ++i) {
            std::string name = c.names.fileName({static_cast<int>(random() % 512), static_cast<int>(random() % 512)}, c.source);
            probes.push_back(name);
            const std::size_t at = random() % name.size();
            probes.push_back(name.substr(0, at) + name.substr(at + 1));                        // a byte less
            probes.push_back(name.substr(0, at) + std::to_string(random() % 10) + name.substr(at));  // a digit more
            name[at] = static_cast<char>('0' + random() % 10);                                      // a digit changed
            probes.push_back(name);
        }
        for (const std::string& probe : probes) {
            SCOPED_TRACE(std::string(c.source) + ": '" + probe + "'");
            const std::optional<Tile> tile = c.names.tileOfName(probe, c.source);
            ASSERT_EQ(tile.has_value(), every.contains(probe));
            if (tile) {
                ASSERT_EQ(c.names.fileName(*tile, c.source), probe);
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
