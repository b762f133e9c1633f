#include "layout_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <numeric>
#include <system_error>
#include <utility>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "quorvane/faces.h"
#include "quorvane/files.h"

namespace quorvane::cli {

namespace {

struct TileSpan {
    std::int32_t minU = 0, maxU = 0, minV = 0, maxV = 0;
    std::int32_t columns() const { return maxU - minU + 1; }
    std::int32_t rows() const { return maxV - minV + 1; }
    bool holds(Tile tile) const { return tile.u >= minU && tile.u <= maxU && tile.v >= minV && tile.v <= maxV; }
};

TileSpan occupiedSpan(const FaceReport& report) {
    TileSpan span{tilesPerAxis, -1, tilesPerAxis, -1};
    for (const TileCounts& tile : report.tiles) {
        span.minU = std::min(span.minU, tile.tile.u);
        span.maxU = std::max(span.maxU, tile.tile.u);
        span.minV = std::min(span.minV, tile.tile.v);
        span.maxV = std::max(span.maxV, tile.tile.v);
    }
    if (span.maxU < 0) return {0, 0, 0, 0};  // nothing in any tile: draw tile 1001 empty
    return span;
}

// How much each column (or row) of tiles weighs in choosing the frame: its faces, or where no
// tile holds a face, its coordinates. Tiles that hold coordinates alone, such as the far corners
// of a few huge faces, weigh nothing then.
std::vector<std::uint64_t> weightsAlong(const FaceReport& report, bool alongU) {
    const bool anyFaces =
        std::any_of(report.tiles.begin(), report.tiles.end(), [](const TileCounts& tile) { return tile.faces > 0; });
    std::vector<std::uint64_t> weights(tilesPerAxis, 0);
    for (const TileCounts& tile : report.tiles) {
        weights[static_cast<std::size_t>(alongU ? tile.tile.u : tile.tile.v)] += anyFaces ? tile.faces : tile.coordinates;
    }
    return weights;
}

// first..last less the tiles at each end that together weigh no more than the share left out at
// a side; one tile at least.
std::pair<std::int32_t, std::int32_t> trimmedRange(const std::vector<std::uint64_t>& weights, std::int32_t first,
                                                   std::int32_t last) {
    const std::uint64_t total = std::accumulate(weights.begin(), weights.end(), std::uint64_t{0});
    const std::uint64_t share = (total * percentLeftOutPerSide + 99) / 100;
    const auto weight = [&](std::int32_t at) { return weights[static_cast<std::size_t>(at)]; };
    std::uint64_t dropped = 0;
    while (first < last && dropped + weight(first) <= share) dropped += weight(first++);
    dropped = 0;
    while (last > first && dropped + weight(last) <= share) dropped += weight(last--);
    return {first, last};
}

// The tiles drawn: all that hold something, unless they are too many to draw large, and then
// those where most faces are, so that a few faces far away do not shrink the rest to a speck.
TileSpan frameOf(const FaceReport& report) {
    const TileSpan span = occupiedSpan(report);
    if (std::max(span.columns(), span.rows()) <= tilesAlwaysDrawn) return span;
    const auto [minU, maxU] = trimmedRange(weightsAlong(report, true), span.minU, span.maxU);
    const auto [minV, maxV] = trimmedRange(weightsAlong(report, false), span.minV, span.maxV);
    return {minU, maxU, minV, maxV};
}

// What the tiles beyond the frame hold.
struct LeftOut {
    std::uint64_t tiles = 0;
    std::uint64_t faces = 0;
    std::uint64_t coordinates = 0;
    void add(const TileCounts& tile) {
        ++tiles;
        faces += tile.faces;
        coordinates += tile.coordinates;
    }
    bool any() const { return tiles > 0; }
};

enum class Side : std::uint8_t { Left, Right, Above, Below };
constexpr std::array<Side, 4> allSides = {Side::Left, Side::Right, Side::Above, Side::Below};

struct Beyond {
    std::array<LeftOut, 4> sides;  // by Side; a tile beyond a corner counts on both its sides
    LeftOut all;
    LeftOut& on(Side side) { return sides[static_cast<std::size_t>(side)]; }
    const LeftOut& on(Side side) const { return sides[static_cast<std::size_t>(side)]; }
};

Beyond beyondOf(const FaceReport& report, const TileSpan& frame) {
    Beyond beyond;
    for (const TileCounts& tile : report.tiles) {
        if (frame.holds(tile.tile)) continue;
        beyond.all.add(tile);
        if (tile.tile.u < frame.minU) beyond.on(Side::Left).add(tile);
        if (tile.tile.u > frame.maxU) beyond.on(Side::Right).add(tile);
        if (tile.tile.v > frame.maxV) beyond.on(Side::Above).add(tile);
        if (tile.tile.v < frame.minV) beyond.on(Side::Below).add(tile);
    }
    return beyond;
}

struct Colour {
    double red, green, blue;
};

// A colour for each tile, from its cell, spread around the hue circle and never red. Its
// channels stay at 0.75 or below, apart from the bands' colours.
Colour colourOf(Tile tile) {
    const double hue = std::fmod(static_cast<double>(tile.u * tilesPerAxis + tile.v) * 0.618033988749895, 1.0) * 0.8 + 0.1;
    const double h = hue * 6.0;
    const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    const double value = 0.75;
    Colour c{};
    switch (static_cast<int>(h)) {
    case 0: c = {1, x, 0}; break;
    case 1: c = {x, 1, 0}; break;
    case 2: c = {0, 1, x}; break;
    case 3: c = {0, x, 1}; break;
    case 4: c = {x, 0, 1}; break;
    default: c = {1, 0, x}; break;
    }
    return {c.red * value, c.green * value, c.blue * value};
}

constexpr Colour beyondBandColour{1.0, 0.55, 0.0};    // orange: tiles left out of the frame
constexpr Colour outsideBandColour{0.55, 0.3, 0.85};  // violet: faces outside tiles 0 to 511

void setColour(cairo_t* cr, Colour colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

constexpr int bandWidth = 22;
constexpr int captionHeight = 28;
constexpr int captionLineHeight = 20;  // each line after the first
constexpr int minPictureWidth = 640;
constexpr double minNamedTile = 48.0;  // pixels a tile needs for its name to be drawn

// Room for a band on each side where something lies beyond the frame.
struct Margins {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Margins marginsFor(const Beyond& beyond) {
    const auto band = [&](Side side) { return beyond.on(side).any() ? bandWidth : 0; };
    return {band(Side::Left), band(Side::Right), band(Side::Above), band(Side::Below)};
}

// Maps texture space to the picture: v grows upwards, the frame's tiles fill the grid, and the
// bands lie around it.
class Layout {
public:
    Layout(const TileSpan& frame, double scale, Margins margins) : frame_(frame), scale_(scale), margins_(margins) {}
    int gridLeft() const { return margins_.left; }
    int gridTop() const { return margins_.top; }
    int gridWidth() const { return static_cast<int>(std::ceil(frame_.columns() * scale_)); }
    int gridHeight() const { return static_cast<int>(std::ceil(frame_.rows() * scale_)); }
    int gridRight() const { return gridLeft() + gridWidth(); }
    int gridBottom() const { return gridTop() + gridHeight(); }
    int width() const { return gridRight() + margins_.right; }
    int bottom() const { return gridBottom() + margins_.bottom; }
    double x(double u) const { return margins_.left + (u - frame_.minU) * scale_; }
    double y(double v) const { return margins_.top + (frame_.maxV + 1 - v) * scale_; }
    double scale() const { return scale_; }
    const TileSpan& frame() const { return frame_; }

private:
    TileSpan frame_;
    double scale_;
    Margins margins_;
};

std::string countOf(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string facesText(std::uint64_t faces) { return countOf(faces, "face", "faces"); }

// "3 faces", "1 face, 2 coordinates" or "2 coordinates".
std::string leftOutText(const LeftOut& leftOut) {
    std::string text = leftOut.faces > 0 ? facesText(leftOut.faces) : std::string();
    if (leftOut.coordinates > 0) {
        text += (text.empty() ? "" : ", ") + countOf(leftOut.coordinates, "coordinate", "coordinates");
    }
    return text;
}

std::string captionOf(const FaceReport& report) {
    return std::to_string(report.faces) + " faces; spanning tiles: " + std::to_string(report.spanningFaces) +
           "; bad: " + std::to_string(report.badFaces) + "; untextured: " + std::to_string(report.untexturedFaces) +
           "; outside tiles 0-511: " + std::to_string(report.facesOutside) + " faces, " +
           std::to_string(report.coordinatesOutside) + " coordinates";
}

std::string frameCaptionOf(const TileSpan& frame, const Beyond& beyond) {
    return "drawn: tiles " + tileLabel({frame.minU, frame.minV}) + " to " + tileLabel({frame.maxU, frame.maxV}) +
           ", where most faces are; left out: " + leftOutText(beyond.all) + " in " +
           countOf(beyond.all.tiles, "tile", "tiles") + " beyond (orange bands)";
}

// Where everything goes: the grid with its bands, the band for faces outside the tiles under
// them, and the caption's lines at the bottom.
struct Sheet {
    Layout layout;
    int width = 0;
    bool outsideBand = false;
    std::vector<std::string> caption;

    int outsideBandTop() const { return layout.bottom(); }
    int captionTop() const { return outsideBandTop() + (outsideBand ? bandWidth : 0); }
    int height() const { return captionTop() + captionHeight + captionLineHeight * static_cast<int>(caption.size() - 1); }
};

void selectFont(cairo_t* cr, double size, cairo_font_weight_t weight = CAIRO_FONT_WEIGHT_NORMAL) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_set_font_size(cr, size);
}

constexpr double captionFontSize = 13;
constexpr double captionLeft = 6;

// The pixels the widest line of the caption needs, measured on a scratch surface.
int captionWidth(const std::vector<std::string>& caption) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    selectFont(cr, captionFontSize);
    double widest = 0;
    for (const std::string& line : caption) {
        cairo_text_extents_t extents{};
        cairo_text_extents(cr, line.c_str(), &extents);
        widest = std::max(widest, extents.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return static_cast<int>(std::ceil(widest + 2 * captionLeft));
}

Sheet sheetFor(const FaceReport& report, const TileSpan& frame, const Beyond& beyond) {
    const double scale = std::min<double>(pixelsPerTile, static_cast<double>(maxPictureSide) /
                                                             std::max(frame.columns(), frame.rows()));
    const Layout layout(frame, scale, marginsFor(beyond));
    std::vector<std::string> caption = {captionOf(report)};
    if (beyond.all.any()) caption.push_back(frameCaptionOf(frame, beyond));
    const int width = std::max({layout.width(), minPictureWidth, captionWidth(caption)});
    return {layout, width, report.facesOutside > 0, std::move(caption)};
}

void drawGrid(cairo_t* cr, const Layout& layout) {
    const TileSpan& frame = layout.frame();
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_set_line_width(cr, 1.0);
    for (std::int32_t u = frame.minU; u <= frame.maxU + 1; ++u) {
        cairo_move_to(cr, layout.x(u), layout.gridTop());
        cairo_line_to(cr, layout.x(u), layout.gridBottom());
    }
    for (std::int32_t v = frame.minV; v <= frame.maxV + 1; ++v) {
        cairo_move_to(cr, layout.gridLeft(), layout.y(v));
        cairo_line_to(cr, layout.gridRight(), layout.y(v));
    }
    cairo_stroke(cr);
}

void clipToGrid(cairo_t* cr, const Layout& layout) {
    cairo_rectangle(cr, layout.gridLeft(), layout.gridTop(), layout.gridWidth(), layout.gridHeight());
    cairo_clip(cr);
}

// One-pixel lines written straight into the picture's pixels. Cairo's anti-aliased strokes took
// 97 s for the 354,000 large triangles of the benchmark's 100 MB mesh; these take well under one.
class PixelLines {
public:
    // Lines are cut to the grid: the bands and the caption stay clear.
    PixelLines(cairo_surface_t* surface, const Layout& layout)
        : pixels_(cairo_image_surface_get_data(surface)), stride_(cairo_image_surface_get_stride(surface)),
          left_(layout.gridLeft()), top_(layout.gridTop()),
          right_(std::min(layout.gridRight(), cairo_image_surface_get_width(surface))),
          bottom_(std::min(layout.gridBottom(), cairo_image_surface_get_height(surface))) {}

    // From (x0, y0) to (x1, y1) in pixels, the part inside the grid.
    void draw(double x0, double y0, double x1, double y1, std::uint32_t colour) {
        if (!clip(x0, y0, x1, y1)) return;
        auto x = static_cast<int>(x0);
        auto y = static_cast<int>(y0);
        const auto xEnd = static_cast<int>(x1);
        const auto yEnd = static_cast<int>(y1);
        const int dx = std::abs(xEnd - x);
        const int dy = -std::abs(yEnd - y);
        const int stepX = x < xEnd ? 1 : -1;
        const int stepY = y < yEnd ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            std::memcpy(pixels_ + static_cast<std::ptrdiff_t>(y) * stride_ + 4 * x, &colour, 4);
            if (x == xEnd && y == yEnd) return;
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += stepX;
            }
            if (twice <= dx) {
                error += dx;
                y += stepY;
            }
        }
    }

private:
    // Liang-Barsky: cuts the line to [left, right) x [top, bottom); false when nothing is left.
    bool clip(double& x0, double& y0, double& x1, double& y1) const {
        if (right_ <= left_ || bottom_ <= top_) return false;
        const double minX = left_;
        const double minY = top_;
        const double maxX = right_ - 0.5;
        const double maxY = bottom_ - 0.5;
        double enter = 0.0;
        double leave = 1.0;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 - minX, maxX - x0, y0 - minY, maxY - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0.0) {
                if (q[i] < 0.0) return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0.0) {
                enter = std::max(enter, t);
            } else {
                leave = std::min(leave, t);
            }
        }
        if (!(enter <= leave)) return false;  // also when a coordinate is not a number
        x1 = std::clamp(x0 + leave * dx, minX, maxX);
        y1 = std::clamp(y0 + leave * dy, minY, maxY);
        x0 = std::clamp(x0 + enter * dx, minX, maxX);
        y0 = std::clamp(y0 + enter * dy, minY, maxY);
        return true;
    }

    unsigned char* pixels_;
    int stride_;
    int left_;
    int top_;
    int right_;
    int bottom_;
};

// Faces are drawn as they are read: outlines straight into the pixels in their tile's colour;
// faces that span tiles kept, to be filled red and outlined over the rest at the end. Past
// maxFilledCorners of them in all (a mesh gone wrong everywhere), the rest are outlined red
// only, which bounds the memory they take.
class FacePainter {
public:
    static constexpr std::size_t maxFilledCorners = 4'000'000;

    FacePainter(cairo_t* cr, cairo_surface_t* surface, const Layout& layout)
        : cr_(cr), surface_(surface), layout_(layout), lines_((cairo_surface_flush(surface), surface), layout) {}

    void paint(Tile tile, bool spans, const std::vector<UvPair>& coordinates) {
        if (coordinates.size() < 2) return;
        if (spans && keep(coordinates)) return;
        outline(coordinates, spans ? spanningOutline : pixelOf(colourOf(tile)));
    }

    // After the last face: the spanning faces, red over everything else.
    void finish() {
        cairo_surface_mark_dirty(surface_);
        cairo_save(cr_);
        clipToGrid(cr_, layout_);
        fillEach();
        outlineAll();
        cairo_restore(cr_);
    }

private:
    static constexpr std::uint32_t spanningOutline = 0xBF0000;

    static std::uint32_t pixelOf(Colour colour) {
        const auto channel = [](double value) { return static_cast<std::uint32_t>(std::lround(value * 255.0)); };
        return channel(colour.red) << 16 | channel(colour.green) << 8 | channel(colour.blue);
    }

    void outline(const std::vector<UvPair>& corners, std::uint32_t colour) {
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const UvPair from = corners[i];
            const UvPair to = corners[(i + 1) % corners.size()];
            lines_.draw(layout_.x(from.u), layout_.y(from.v), layout_.x(to.u), layout_.y(to.v), colour);
        }
    }

    bool keep(const std::vector<UvPair>& corners) {
        if (kept_.size() + corners.size() > maxFilledCorners) return false;
        kept_.insert(kept_.end(), corners.begin(), corners.end());
        keptEnds_.push_back(kept_.size());
        return true;
    }

    // Each face a path of its own: in one path, a face and its mirror image, wound the other
    // way, would cancel out under the non-zero rule and show no fill.
    void fillEach() {
        cairo_set_source_rgba(cr_, 0.9, 0.1, 0.1, 0.55);
        std::size_t start = 0;
        for (const std::size_t end : keptEnds_) {
            tracePolygon(start, end);
            cairo_fill(cr_);
            start = end;
        }
    }

    void outlineAll() {
        std::size_t start = 0;
        for (const std::size_t end : keptEnds_) {
            tracePolygon(start, end);
            start = end;
        }
        cairo_set_source_rgb(cr_, 0.75, 0.0, 0.0);
        cairo_stroke(cr_);
    }

    void tracePolygon(std::size_t start, std::size_t end) {
        cairo_move_to(cr_, layout_.x(kept_[start].u), layout_.y(kept_[start].v));
        for (std::size_t i = start + 1; i < end; ++i) cairo_line_to(cr_, layout_.x(kept_[i].u), layout_.y(kept_[i].v));
        cairo_close_path(cr_);
    }

    cairo_t* cr_;
    cairo_surface_t* surface_;
    const Layout& layout_;
    PixelLines lines_;
    std::vector<UvPair> kept_;           // the spanning faces' corners, one face after another
    std::vector<std::size_t> keptEnds_;  // where each face's corners end in kept_
};

std::optional<std::string> drawFaces(cairo_t* cr, cairo_surface_t* surface, const Layout& layout,
                                     const std::string& sourcePath) {
    FacePainter painter(cr, surface, layout);
    FaceReportOptions options;
    options.onFace = [&](Tile tile, bool spans, const std::vector<UvPair>& coordinates) {
        painter.paint(tile, spans, coordinates);
    };
    const Result<FaceReport> drawn = reportFaces(sourcePath, options);
    painter.finish();
    if (!drawn.ok()) return "cannot read the source " + sourcePath + ": " + drawn.errors.front().cause.message();
    return std::nullopt;
}

// A tile's name at its top left, dark on a light box, so that it reads over any fill or line.
void drawTileName(cairo_t* cr, const Layout& layout, Tile tile, const cairo_font_extents_t& font) {
    const std::string name = tileLabel(tile);
    cairo_text_extents_t text{};
    cairo_text_extents(cr, name.c_str(), &text);
    if (text.x_advance + 10 > layout.scale()) return;  // a name wider than its tile would hide its neighbour's
    const double left = layout.x(tile.u) + 2;
    const double top = layout.y(tile.v + 1) + 2;
    cairo_rectangle(cr, left, top, text.x_advance + 6, font.ascent + font.descent + 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
    cairo_move_to(cr, left + 3, top + 1 + font.ascent);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    cairo_show_text(cr, name.c_str());
}

// After the faces, so that nothing covers the names.
void drawTileNames(cairo_t* cr, const Layout& layout) {
    if (layout.scale() < minNamedTile) return;
    selectFont(cr, std::clamp(layout.scale() / 10.0, 9.0, 18.0));
    cairo_font_extents_t font{};
    cairo_font_extents(cr, &font);
    const TileSpan& frame = layout.frame();
    for (std::int32_t u = frame.minU; u <= frame.maxU; ++u) {
        for (std::int32_t v = frame.minV; v <= frame.maxV; ++v) drawTileName(cr, layout, {u, v}, font);
    }
}

// A rectangle in pixels.
struct Box {
    int left, top, width, height;
    double centreX() const { return left + width / 2.0; }
    double centreY() const { return top + height / 2.0; }
    bool upright() const { return height > width; }
};

Box bandBox(const Layout& layout, Side side) {
    switch (side) {
    case Side::Left: return {0, layout.gridTop(), bandWidth, layout.gridHeight()};
    case Side::Right: return {layout.gridRight(), layout.gridTop(), bandWidth, layout.gridHeight()};
    case Side::Above: return {layout.gridLeft(), 0, layout.gridWidth(), bandWidth};
    case Side::Below: return {layout.gridLeft(), layout.gridBottom(), layout.gridWidth(), bandWidth};
    }
    return {};
}

// A small triangle at (x, y) pointing out of the frame.
void drawArrow(cairo_t* cr, Side side, double x, double y) {
    const double out = side == Side::Left || side == Side::Above ? -6.0 : 6.0;
    if (side == Side::Left || side == Side::Right) {
        cairo_move_to(cr, x + out, y);
        cairo_line_to(cr, x - out, y - 7);
        cairo_line_to(cr, x - out, y + 7);
    } else {
        cairo_move_to(cr, x, y + out);
        cairo_line_to(cr, x - 7, y - out);
        cairo_line_to(cr, x + 7, y - out);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Text centred in a box, turned to read upwards in an upright one.
void drawCentredText(cairo_t* cr, const Box& box, const std::string& text) {
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_save(cr);
    cairo_translate(cr, box.centreX(), box.centreY());
    if (box.upright()) cairo_rotate(cr, -std::numbers::pi / 2);
    cairo_move_to(cr, -(extents.x_bearing + extents.width / 2), -(extents.y_bearing + extents.height / 2));
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// An orange band on a side of the grid beyond which tiles were left out: arrows out near its
// ends, and in the middle how much lies that way.
void drawBeyondBand(cairo_t* cr, const Layout& layout, Side side, const LeftOut& leftOut) {
    const Box box = bandBox(layout, side);
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_clip(cr);
    setColour(cr, beyondBandColour);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    const double length = box.upright() ? box.height : box.width;
    for (const double at : {14.0, length - 14.0}) {
        drawArrow(cr, side, box.upright() ? box.centreX() : box.left + at, box.upright() ? box.top + at : box.centreY());
    }
    selectFont(cr, 12);
    drawCentredText(cr, box, leftOutText(leftOut));
    cairo_restore(cr);
}

void drawBeyondBands(cairo_t* cr, const Layout& layout, const Beyond& beyond) {
    for (const Side side : allSides) {
        if (beyond.on(side).any()) drawBeyondBand(cr, layout, side, beyond.on(side));
    }
}

// The scan does not tell where faces outside tiles 0 to 511 lie, only how many there are: a
// violet band across the picture says so.
void drawOutsideBand(cairo_t* cr, const Sheet& sheet, const FaceReport& report) {
    if (!sheet.outsideBand) return;
    const Box box{0, sheet.outsideBandTop(), sheet.width, bandWidth};
    setColour(cr, outsideBandColour);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    selectFont(cr, 12, CAIRO_FONT_WEIGHT_BOLD);
    cairo_move_to(cr, 6, box.top + 16);
    cairo_show_text(cr, (facesText(report.facesOutside) + " outside tiles 0 to 511, not drawn").c_str());
}

void drawCaption(cairo_t* cr, const Sheet& sheet) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    selectFont(cr, captionFontSize);
    double baseline = sheet.captionTop() + captionHeight - 9;
    for (const std::string& line : sheet.caption) {
        cairo_move_to(cr, captionLeft, baseline);
        cairo_show_text(cr, line.c_str());
        baseline += captionLineHeight;
    }
}

// What the picture may replace: a regular file or a new name, and never the source.
WholeFileTarget pictureTarget(const std::string& sourcePath) { return {true, sourcePath}; }

std::string pictureSentence(const Error& error) {
    if (error.cause == std::errc::file_exists) {
        return "will not draw the picture over " + error.path + ": it is the source mesh itself";
    }
    if (error.cause == Errc::notRegularFile) {
        return "will not draw the picture over " + error.path +
               ": it is not a regular file (a link, a folder, a pipe, a device or a socket)";
    }
    return "cannot write the picture " + error.path + ": " + error.cause.message();
}

// Written as the tile files are: complete under its name, or not there.
std::optional<std::string> writePng(cairo_surface_t* surface, const std::string& path, const std::string& sourcePath) {
    std::string png;
    const auto append = [](void* closure, const unsigned char* data, unsigned int size) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), size);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface, append, &png) != CAIRO_STATUS_SUCCESS) {
        return "cannot draw the picture " + path;
    }
    const Result<void> written = writeWholeFile(path, png, pictureTarget(sourcePath));
    if (!written.ok()) return pictureSentence(written.errors.front());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pictureRefusal(const std::string& sourcePath, const std::string& picturePath) {
    const Result<void> allowed = checkWholeFileTarget(picturePath, pictureTarget(sourcePath));
    if (!allowed.ok()) return pictureSentence(allowed.errors.front());
    return std::nullopt;
}

std::optional<std::string> drawLayoutPicture(const std::string& sourcePath, const FaceReport& report,
                                             const std::string& picturePath) {
    const TileSpan frame = frameOf(report);
    const Beyond beyond = beyondOf(report, frame);
    const Sheet sheet = sheetFor(report, frame, beyond);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheet.width, sheet.height());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawGrid(cr, sheet.layout);
    std::optional<std::string> problem = drawFaces(cr, surface, sheet.layout, sourcePath);
    drawTileNames(cr, sheet.layout);
    drawBeyondBands(cr, sheet.layout, beyond);
    drawOutsideBand(cr, sheet, report);
    drawCaption(cr, sheet);
    cairo_destroy(cr);
    if (!problem) problem = writePng(surface, picturePath, sourcePath);
    cairo_surface_destroy(surface);
    // The font caches of cairo and fontconfig, freed: the tool draws one picture, and a leak
    // checker should find nothing left at exit.
    cairo_debug_reset_static_data();
    FcFini();
    return problem;
}

}  // namespace quorvane::cli
