#include "layout_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
};

TileSpan spanOf(const FaceReport& report) {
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

struct Colour {
    double red, green, blue;
};

// A colour for each tile, from its cell, spread around the hue circle and never red.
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

constexpr int captionHeight = 28;
constexpr int minPictureWidth = 640;  // room for the caption

// Maps texture space to the picture: v grows upwards, tiles minU..maxU by minV..maxV fill it.
class Layout {
public:
    Layout(const TileSpan& span, double scale) : span_(span), scale_(scale) {}
    int width() const { return static_cast<int>(std::ceil(span_.columns() * scale_)); }
    int gridHeight() const { return static_cast<int>(std::ceil(span_.rows() * scale_)); }
    double x(double u) const { return (u - span_.minU) * scale_; }
    double y(double v) const { return (span_.maxV + 1 - v) * scale_; }
    double scale() const { return scale_; }
    const TileSpan& span() const { return span_; }

private:
    TileSpan span_;
    double scale_;
};

void drawGrid(cairo_t* cr, const Layout& layout) {
    const TileSpan& span = layout.span();
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_set_line_width(cr, 1.0);
    for (std::int32_t u = span.minU; u <= span.maxU + 1; ++u) {
        cairo_move_to(cr, layout.x(u), 0);
        cairo_line_to(cr, layout.x(u), layout.gridHeight());
    }
    for (std::int32_t v = span.minV; v <= span.maxV + 1; ++v) {
        cairo_move_to(cr, 0, layout.y(v));
        cairo_line_to(cr, layout.width(), layout.y(v));
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double fontSize = std::clamp(layout.scale() / 10.0, 6.0, 18.0);
    cairo_set_font_size(cr, fontSize);
    for (std::int32_t u = span.minU; u <= span.maxU; ++u) {
        for (std::int32_t v = span.minV; v <= span.maxV; ++v) {
            cairo_move_to(cr, layout.x(u) + 4, layout.y(v + 1) + fontSize + 2);
            cairo_show_text(cr, tileLabel({u, v}).c_str());
        }
    }
}

// One-pixel lines written straight into the picture's pixels. Cairo's anti-aliased strokes took
// 97 s for the 354,000 large triangles of the benchmark's 100 MB mesh; these take well under one.
class PixelLines {
public:
    explicit PixelLines(cairo_surface_t* surface)
        : pixels_(cairo_image_surface_get_data(surface)), stride_(cairo_image_surface_get_stride(surface)),
          width_(cairo_image_surface_get_width(surface)), height_(cairo_image_surface_get_height(surface)) {}

    // From (x0, y0) to (x1, y1) in pixels, the part inside the picture.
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
    // Liang-Barsky: cuts the line to [0, width) x [0, height); false when nothing is left.
    bool clip(double& x0, double& y0, double& x1, double& y1) const {
        const double maxX = width_ - 0.5;
        const double maxY = height_ - 0.5;
        double enter = 0.0;
        double leave = 1.0;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0, maxX - x0, y0, maxY - y0};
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
        x1 = std::clamp(x0 + leave * dx, 0.0, maxX);
        y1 = std::clamp(y0 + leave * dy, 0.0, maxY);
        x0 = std::clamp(x0 + enter * dx, 0.0, maxX);
        y0 = std::clamp(y0 + enter * dy, 0.0, maxY);
        return true;
    }

    unsigned char* pixels_;
    int stride_;
    int width_;
    int height_;
};

// Faces are drawn as they are read: outlines straight into the pixels in their tile's colour;
// faces that span tiles gathered into one cairo path, filled red and outlined over the rest at
// the end. Past maxFilledFaces of them (a mesh gone wrong everywhere), the rest are outlined red
// only, which keeps the path's memory bounded.
class FacePainter {
public:
    static constexpr std::uint64_t maxFilledFaces = 200'000;

    FacePainter(cairo_t* cr, cairo_surface_t* surface, const Layout& layout)
        : cr_(cr), surface_(surface), layout_(layout), lines_((cairo_surface_flush(surface), surface)) {}

    void paint(Tile tile, bool spans, const std::vector<UvPair>& coordinates) {
        if (coordinates.size() < 2) return;
        if (spans && filled_ < maxFilledFaces) {
            tracePolygon(coordinates);
            ++filled_;
            return;
        }
        outline(coordinates, spans ? spanningOutline : pixelOf(colourOf(tile)));
    }

    // After the last face: the spanning faces, red over everything else.
    void finish() {
        cairo_surface_mark_dirty(surface_);
        cairo_set_source_rgba(cr_, 0.9, 0.1, 0.1, 0.55);
        cairo_fill_preserve(cr_);
        cairo_set_source_rgb(cr_, 0.75, 0.0, 0.0);
        cairo_stroke(cr_);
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

    void tracePolygon(const std::vector<UvPair>& corners) {
        cairo_move_to(cr_, layout_.x(corners[0].u), layout_.y(corners[0].v));
        for (std::size_t i = 1; i < corners.size(); ++i) {
            cairo_line_to(cr_, layout_.x(corners[i].u), layout_.y(corners[i].v));
        }
        cairo_close_path(cr_);
    }

    cairo_t* cr_;
    cairo_surface_t* surface_;
    const Layout& layout_;
    PixelLines lines_;
    std::uint64_t filled_ = 0;
};

std::string captionOf(const FaceReport& report) {
    return std::to_string(report.faces) + " faces; spanning tiles: " + std::to_string(report.spanningFaces) +
           "; bad: " + std::to_string(report.badFaces) + "; untextured: " + std::to_string(report.untexturedFaces) +
           "; outside tiles 0-511: " + std::to_string(report.facesOutside) + " faces, " +
           std::to_string(report.coordinatesOutside) + " coordinates";
}

void drawCaption(cairo_t* cr, const Layout& layout, const FaceReport& report) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 13);
    cairo_move_to(cr, 6, layout.gridHeight() + captionHeight - 9);
    cairo_show_text(cr, captionOf(report).c_str());
}

// Written as the tile files are: complete under its name, or not there.
std::optional<std::string> writePng(cairo_surface_t* surface, const std::string& path) {
    std::string png;
    const auto append = [](void* closure, const unsigned char* data, unsigned int size) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), size);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface, append, &png) != CAIRO_STATUS_SUCCESS) {
        return "cannot draw the picture " + path;
    }
    const Result<void> written = writeWholeFile(path, png);
    if (!written.ok()) return "cannot write the picture " + path + ": " + written.errors.front().cause.message();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> drawLayoutPicture(const std::string& sourcePath, const FaceReport& report,
                                             const std::string& picturePath) {
    const TileSpan span = spanOf(report);
    const double scale = std::min<double>(pixelsPerTile, static_cast<double>(maxPictureSide) /
                                                             std::max(span.columns(), span.rows()));
    const Layout layout(span, scale);
    const int width = std::max(layout.width(), minPictureWidth);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, layout.gridHeight() + captionHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawGrid(cr, layout);

    cairo_set_line_width(cr, 1.0);
    std::optional<std::string> problem;
    {
        FacePainter painter(cr, surface, layout);
        FaceReportOptions options;
        options.onFace = [&](Tile tile, bool spans, const std::vector<UvPair>& coordinates) {
            painter.paint(tile, spans, coordinates);
        };
        const Result<FaceReport> drawn = reportFaces(sourcePath, options);
        if (!drawn.ok()) problem = "cannot read the source " + sourcePath + ": " + drawn.errors.front().cause.message();
        painter.finish();
    }
    drawCaption(cr, layout, report);
    cairo_destroy(cr);
    if (!problem) problem = writePng(surface, picturePath);
    cairo_surface_destroy(surface);
    // The font caches of cairo and fontconfig, freed: the tool draws one picture, and a leak
    // checker should find nothing left at exit.
    cairo_debug_reset_static_data();
    FcFini();
    return problem;
}

}  // namespace quorvane::cli
