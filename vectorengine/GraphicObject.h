// The renderer's drawing objects: one short-lived object per element, bitmap or string,
// filled by ObjectBuilder and drawn once into a GDI+ graphics.
#pragma once

#include "os/gdiplus.h"

#include <cstdint>
#include <vector>

namespace nve {

namespace gp = os::gdiplus;

// A failed GDI+ call inside a Draw, carried to the Draw's own handler.
struct GpFailure {
    gp::Status status;
};
inline void Check(gp::Status s) {
    if (s != gp::Ok) throw GpFailure{s};
}

// Logs a failed GDI+ call of a Draw (34039; the status line at the developer's level).
void ReportStatus(int32_t status);

class GraphicObject {
public:
    GraphicObject() = default;
    virtual ~GraphicObject() = default;
    GraphicObject(const GraphicObject&) = delete;
    GraphicObject& operator=(const GraphicObject&) = delete;
    virtual int32_t Draw(gp::GpGraphics*) { return 0; }

    float x = 0, y = 0;
    float centreX = 0, centreY = 0, angle = 0;
    int32_t flag = 1, mirror = 0, invert = 0;
    float boundX = 0, boundY = 0, boundWidth = 0, boundHeight = 0;
    int32_t words[4] = {0, 0, 0, 0};
    gp::ARGB lightColour = 0xFF000000u;
    gp::ARGB hatchBackColour = 0xFFFFFFFFu;
    float scaleX = 1, scaleY = 1;
    int32_t words2[2] = {0, 0};
};

// The gradient data of a shape, as its style records give it.
struct Gradient {
    gp::ARGB start = 0xFF000000u, end = 0xFF000000u;
    std::vector<gp::ARGB> colours;       // more than two colours
    std::vector<float> positions;        // of `colours`, 0..1
    gp::PointF from, to;                 // device units
    int32_t gamma = 0, angleFlag = 0, wrap = 0, styleWord = 0;
    float angleDegrees = 0;
    std::vector<float> blendFactors, blendPositions;
    std::vector<gp::ARGB> surround;      // surround or preset colours
    std::vector<float> surroundPositions;
    int32_t noCentre = 0, preset = 0, elliptical = 0;
    std::vector<gp::PointF> shape;       // ellipse: {centre, radii}; else a polygon
    float focusX = 0, focusY = 0;
};

class ShapeObject : public GraphicObject {
public:
    ShapeObject() = default;
    ~ShapeObject() override;

    // Draws the custom dash list with `pen`: caps only at the list's two ends, a dash whose
    // two points truncate to one whole unit drawn as a short upward stroke.
    gp::Status DrawDashSegments(gp::GpGraphics* g, gp::GpPen* pen);

    gp::ARGB penColour = 0xFF000000u, fillColour = 0xFFFFFFFFu;
    int32_t fillKind = 0, penKind = 0, textureKind = 0;
    int32_t fillHatch = 0, penHatch = 0;
    int32_t dashStyle = 0;
    float penWidth = 0;
    int32_t outline = 1, penKindFlag = 0, alignment = 0;
    int32_t startCap = 2, endCap = 2, join = 2;
    float miter = 10;
    Gradient gradient;
    Gradient penGradient;   // the pen's own, unless `sameGradient`
    gp::GpMatrix* brushTransform = nullptr;   // owned; never the identity
    gp::GpMatrix* second = nullptr;           // owned
    std::vector<gp::PointF> dashes;
    int32_t sameGradient = 1;
    gp::GpImage* texture = nullptr;   // owned
    float boundsX = 0, boundsY = 0, boundsWidth = 0, boundsHeight = 0;   // the texture's rectangle
};

class ImageObject : public GraphicObject {
public:
    ~ImageObject() override;
    // Throws GpFailure: its caller contains it.
    int32_t Draw(gp::GpGraphics* g) override;
    gp::GpImage* image = nullptr;   // owned
    float destX = 0, destY = 0, destWidth = 0, destHeight = 0;
    float opacity = 1;
    gp::ARGB keyLow = 0xFFFFFFFFu, keyHigh = 0xFFFFFFFFu;
    int32_t keySwitch = 0, foreground = 0;
};

class LineFactory : public ShapeObject {
public:
    LineFactory() {
        alignment = 0;
        startCap = endCap = 0;
        join = 2;
    }
    int32_t Draw(gp::GpGraphics* g) override;
    gp::PointF start, end;
};

class PolylineFactory : public ShapeObject {
public:
    PolylineFactory() {
        startCap = endCap = 0;
        alignment = 0;
    }
    int32_t Draw(gp::GpGraphics* g) override;
    std::vector<gp::PointF> points;
    int32_t count = 0;
};

// An open elliptic arc, stroked.
class ArcFactory : public ShapeObject {
public:
    int32_t Draw(gp::GpGraphics* g) override;
    float startAngle = 0, sweepAngle = 0;
    float rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
    int32_t blendCount = 0;
};

// A pie: the arc closed by two radii, filled and outlined inside a saved graphics state.
class PieFactory : public ShapeObject {
public:
    int32_t Draw(gp::GpGraphics* g) override;
    float startAngle = 0, sweepAngle = 0;
    float rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;   // no texture image: never prepared
};

// An ellipse element: a whole or partial, possibly rotated ellipse, filled then outlined.
class EllipseFactory : public ShapeObject {
public:
    int32_t Draw(gp::GpGraphics* g) override;
    float startAngle = 0, sweepAngle = 0;
    float rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
    int32_t partial = 0;
};

// A polygon element: one thinned point list, or rings as the figures of one path; straight,
// Bézier or cardinal outlines; hatch lines of the engine's hatch table under its clip.
class PolygonFactory : public ShapeObject {
public:
    ~PolygonFactory() override;
    int32_t Draw(gp::GpGraphics* g) override;
    std::vector<gp::PointF> points;   // without ring sizes
    int32_t count = 0;
    int32_t closedKind = 0;
    int32_t fillMode = 0;
    int32_t pathFlag = 0;
    gp::GpPath* path = nullptr;   // owned
    int32_t curveKind = 0;
    float tension = 0;
    std::vector<std::vector<gp::PointF>> ringDashes, hatchLines;
};

// The brushes of the fill kinds and pens of the shared draw protocol; nullptr for a kind
// that fills nothing. Throw GpFailure.
gp::GpBrush* LinearBrush(const ShapeObject& o, const Gradient& d, bool transform);
gp::GpBrush* PathBrush(const ShapeObject& o, const Gradient& d);
// Texture kinds 1 tile, 2 stretched over the bounds, 4-6 flips; moved to the bounds' origin.
gp::GpBrush* TextureBrush(const ShapeObject& o);

// One string with its font, format, colour, origin and rotation.
class TextObject : public GraphicObject {
public:
    ~TextObject() override;
    // From the font handle's record when it can be read, else the context's selected font.
    void CreateFont(gp::HDC dc, uintptr_t font);
    int32_t Draw(gp::GpGraphics* g) override;
    struct FontWrapper {
        gp::GpFont* font = nullptr;
        gp::Status status = gp::Ok;
    };
    struct FormatWrapper {
        gp::GpStringFormat* format = nullptr;
        gp::Status status = gp::Ok;
    };
    FontWrapper* font = nullptr;
    gp::ARGB colour = 0xFF000000u;
    const char16_t* text = nullptr;
    FormatWrapper* format = nullptr;
    int32_t length = -1;
};

// The pen of a pen kind on a line or polyline: its brush (NULL for kinds 1 and 3), or
// false when that kind draws no outline.
bool PenBrush(const ShapeObject& s, gp::GpPen* pen, gp::GpBrush** brush);

} // namespace nve

namespace nve {

// A path element: its members as the figures of one path, filled and outlined with the
// attributes of its path style record.
class PathFactory : public ShapeObject {
public:
    ~PathFactory() override;
    int32_t Draw(gp::GpGraphics* g) override;
    int32_t fillMode = 0;
    gp::GpPath* path = nullptr;   // owned
};

// A raster paste element: the raster rendered at display resolution, drawn by GDI+ into
// its rectangle, turned about the rectangle's centre.
class PasteFactory : public ImageObject {
public:
    ~PasteFactory() override;
    int32_t Draw(gp::GpGraphics* g) override;
    uint8_t highQuality = 1;
};

// A metafile element: its EMF or WMF bits played into the rotated destination box.
class MetafileFactory : public ImageObject {
public:
    int32_t Draw(gp::GpGraphics* g) override;
    const uint8_t* bits = nullptr;   // the element's
    uint32_t size = 0;
    int32_t enhanced = 0;
    int32_t mappingMode = 0;
};

} // namespace nve
