// Turns an element's attributes into a drawing object's device-ready fields: the style
// records read from the document's style lists, colours, widths, caps and dash lists.
#pragma once

#include "GraphicObject.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/egf_draw.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

#include <cstddef>
#include <cstdint>


namespace nve {

// Display record words the renderer reads beside the layer drawing's own (EGF_DSP_*).
enum {
    kDspHairline = 61,        // every pen one device unit wide
    kDspSmoothImages = 62,    // anti-aliased bitmaps, outline text and strings
    kDspTextDirection = 63,   // 1, 2 or 3 (iNVE_DrawText)
    kDspOwnResolution = 53,   // pastes rendered from at most three views' worth of raster
};

// The style lists of the style tables, in their order.
enum StyleList { kGradientList = 0, kStrokeList = 1, kLineStyleList = 2, kFillList = 3, kPathList = 4 };

constexpr int kMaxColours = 16;

// Gradient record (204 bytes), counts clamped to 16.
struct GradientRecord {
    float matrix[6];
    uint8_t repeat, colourCount, blendCount;
    uint8_t alpha[kMaxColours];
    uint32_t colours[kMaxColours];
    int16_t positions[kMaxColours], blendFactors[kMaxColours], blendPositions[kMaxColours];
};
// Stroke style record of lines and polylines (52 bytes, the polyline's miter limit at 52).
struct StrokeRecord {
    uint32_t capAndKind, hatch, alignment;
    uint8_t alpha;
    uint32_t wrap, styleWord, gamma, preset, noCentre, elliptical, angleFlag;
    int32_t angle;
    int16_t focusX, focusY;
    bool hasMiter = false;
    float miter = 10;
};
// Fill style record (64 bytes).
struct FillRecord {
    uint8_t startCap, endCap;
    uint32_t alignment, penKind, penHatch, wrap, styleWord;
    int32_t angle;
    uint32_t gamma;
    uint8_t penAlpha, fillAlpha;
    uint32_t noCentre;
    int16_t focusX, focusY;
    uint32_t presetAndShape, angleFlag;
    float miter;
    uint32_t hatchBack;
    uint8_t hatchBackAlpha;
};

// Line style record of arcs and pies (52 bytes).
struct LineStyleRecord {
    uint8_t endCap;
    uint32_t fillKind, penKind, fillHatch, penHatch, alignment, wrap, styleWord;
    int32_t angle;
    uint8_t penAlpha, fillAlpha;
    uint32_t bits;   // 2-bit fields: gamma, preset, no centre, elliptical, angle flag
    int16_t focusX, focusY;
};

constexpr size_t kGradientRecordSize = 204, kStrokeRecordSize = 52, kFillRecordSize = 64, kLineStyleRecordSize = 52;

// Field by field, little-endian; false for a record shorter than its layout.
bool ReadGradientRecord(const uint8_t* data, size_t length, GradientRecord* out);
bool ReadStrokeRecord(const uint8_t* data, size_t length, StrokeRecord* out);
bool ReadFillRecord(const uint8_t* data, size_t length, FillRecord* out);
bool ReadLineStyleRecord(const uint8_t* data, size_t length, LineStyleRecord* out);

// A style list's record: false when the number names none (or too short a one); *found
// stays false for numbers of 0 or less.
bool QueryStyle(const DOC_StyleRecord* tables, int list, int32_t number, const uint8_t** data, size_t* length);

gp::ARGB ColourToArgb(uint32_t colour, const SEL_DSP* display);
gp::ARGB ColourToArgbAlpha(uint32_t colour, uint8_t alpha, const SEL_DSP* display);
int32_t WeightToXWork(const EEL_MEAS& weight, const MPL_Map* map);
int32_t HatchStyleFromCode(uint32_t code);
int32_t LineCapFromCode(uint32_t code);
int32_t LineJoinFromCode(uint32_t code);
gp::PointF PointToDevice(const EEL_POINT& p, const MPL_Map* map);
int32_t FillModeFromFlag(uint8_t flag);
void RectFromCorners(float out[4], float x1, float x2, float y1, float y2, float angle);

// Dash expansion of a point list into device floats. The expansion runs into a buffer of
// 4,000 entries, grown up to kDashCeiling; a longer one is cut there.
constexpr size_t kDashBuffer = 4000, kDashCeiling = 1u << 16;
std::vector<gp::PointF> DashPoints(const EEL_POINT* points, uint32_t n, const CFG_DashRecord* record,
                                   const MPL_Map* map, const SEL_DSP* display, uint32_t closed, double scale);
std::vector<gp::PointF> LineDashPoints(const EEL_OBJECT* line, CFG_DashRecord* table, const MPL_Map* map,
                                       const SEL_DSP* display);
std::vector<gp::PointF> SegmentDashPoints(const EEL_POINT& a, const EEL_POINT& b, const CFG_DashRecord* record,
                                          const MPL_Map* map, const SEL_DSP* display);

class ObjectBuilder {
public:
    // 0: ready to draw; 1: nothing to draw.
    int32_t Prepare(LineFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    int32_t Prepare(ArcFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    int32_t Prepare(PieFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    int32_t Prepare(EllipseFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    int32_t Prepare(PolygonFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    int32_t Prepare(PolylineFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    int32_t Prepare(PathFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
    // The only preparation that takes the drawing context's holder; it changes the
    // display record's update rectangle for the rendering (restored) and, in the grey
    // modes, its bilevel-rendering words. Always 0.
    int32_t Prepare(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* map, SEL_DSP* display);
    int32_t Prepare(MetafileFactory* o, const EEL_OBJECT* e, const DOC_StyleRecord* styles, CFG_DashRecord* dashes,
                    const void* hatches, const void* fills, const EEL_CADLAYER* pen, const MPL_Map* map,
                    const SEL_DSP* display);
};

// The shared steps of a line-like element: weight to a device width (hairline, minimum,
// mask), colour resolved through the pen record and masked, the gradient record's data.
struct PenSetup {
    uint32_t colour = 0;      // resolved and masked engine colour
    float width = 1;
};
PenSetup PrepareWeightAndColour(const EEL_LineParms& line, const EEL_CADLAYER* pen, const MPL_Map* map,
                                const SEL_DSP* display);
// Steps 10-13 for a line-like element with a stroke style record.
void PrepareGradient(ShapeObject* o, const StrokeRecord& s, const GradientRecord* g, const EEL_POINT* points,
                     uint16_t count, const EEL_CADLAYER* pen, const MPL_Map* map, const SEL_DSP* display);

// An arc element's angles as GDI+ takes them: work to display, exchanged on a mirroring
// map, normalised; start 360 - a, a sweep of -|b - a| (counter-clockwise on the page).
// `full`: the converted angles lay exactly a turn apart.
void ArcAngles(const EEL_ARC& a, const MPL_Map* map, float* start, float* sweep, bool* full);
// The rectangle of an arc's whole ellipse from the device radii.
void ArcRect(const EEL_ARC& a, const MPL_Map* map, float* x, float* y, float* rx, float* ry);
// The arc's outline as a polyline in extended work units, dashed as a custom dash list.
std::vector<gp::PointF> ArcDashPoints(const EEL_OBJECT* e, CFG_DashRecord* table, const MPL_Map* map,
                                      const SEL_DSP* display);
bool GradientOf(const DOC_StyleRecord* styles, int32_t number, GradientRecord* g);
void BrushTransform(ShapeObject* o, const GradientRecord& g);
StrokeRecord AsStroke(const LineStyleRecord& r);
// The ellipse's outline dashed as a custom dash list (33982 logged when its buffer cannot be had).
std::vector<gp::PointF> EllipseDashPoints(const EEL_OBJECT* e, CFG_DashRecord* table, const MPL_Map* map,
                                          const SEL_DSP* display);
// The ellipse's dash segment count from its larger radius (extended work units).
int32_t EllipseSegments(double larger);
// Polygon point thinning: the tolerance in extended work units, the kept points.
constexpr uint32_t kPolygonPointLimit = 20000;
int32_t ThinningTolerance(const MPL_Map* map, const SEL_DSP* display);
std::vector<gp::PointF> ThinPoints(const EEL_POINT* points, uint32_t n, const MPL_Map* map, const SEL_DSP* display);
// The arc polyline itself (extended work units).
std::vector<EEL_POINT> ArcOutline(const EEL_ARC& a, const MPL_Map* map);

// The path style record (the style tables' fifth list), in the edit layer's layout.
struct PathStyleRecord {
    EEL_MEAS weight{};
    uint32_t colour = 0, secondColour = 0, lineStyle = 0, fillWord = 0;
    uint8_t flags = 0;
    uint32_t hatch = 0, rasterFill = 0, textureKind = 0;
    double dashScale = 1.0;
};
constexpr size_t kPathStyleRecordSize = 56;
bool ReadPathStyleRecord(const uint8_t* data, size_t length, PathStyleRecord* out);

// The first and last point of a path's outline, for the closing segment's dashes.
struct ClosingEnds {
    EEL_POINT first{}, last{};
    bool pending = true, haveLast = false;
    void First(const EEL_POINT& p) {
        if (pending) first = p, pending = false;
    }
    void Last(const EEL_POINT& p) { last = p, haveLast = true; }
};

// Limits of one path element: dash entries kept, nesting followed, polyline points taken.
constexpr size_t kPathDashEntries = 10000, kPathDashPoints = 1u << 20;
constexpr int kPathDepth = 64;
constexpr uint32_t kPolylineCeiling = 1u << 20;

// The members of `path` as figures of `into`; the gathered dash list when the style's line
// style id names a dash record (or is 251).
std::vector<gp::PointF> BuildPathGeometry(gp::GpPath* into, const EEL_OBJECT* path, int32_t fillMode,
                                          const MPL_Map* map, const SEL_DSP* display, CFG_DashRecord* dashes,
                                          const PathStyleRecord* style, int depth = 0);
std::vector<gp::PointF> AddPolygonMember(gp::GpPath* into, const EEL_OBJECT* polygon, const MPL_Map* map,
                                         const SEL_DSP* display, CFG_DashRecord* dashes,
                                         const PathStyleRecord* style, ClosingEnds* ends, bool closed);
// Thinned device points; `rings` gets the kept count of each ring that kept any.
uint32_t GatherPolygonPoints(const EEL_POINT* points, uint32_t count, const MPL_Map* map, const uint16_t* sizes,
                             uint32_t* ringCount, int32_t reduction, std::vector<gp::PointF>* out,
                             std::vector<int32_t>* rings);

std::vector<gp::PointF> ClosingSegmentDashPoints(const ClosingEnds& ends, CFG_DashRecord* dashes,
                                                 const PathStyleRecord* style, const MPL_Map* map,
                                                 const SEL_DSP* display);
std::vector<gp::PointF> LineMemberDashPoints(const EEL_OBJECT* line, CFG_DashRecord* dashes,
                                             const PathStyleRecord* style, const MPL_Map* map, const SEL_DSP* display);
std::vector<gp::PointF> PolylineMemberDashPoints(const EEL_OBJECT* polyline, CFG_DashRecord* dashes,
                                                 const PathStyleRecord* style, const MPL_Map* map,
                                                 const SEL_DSP* display);
std::vector<gp::PointF> PolygonMemberDashPoints(const EEL_POINT* points, uint32_t count, uint32_t shapeWord,
                                                CFG_DashRecord* dashes, const PathStyleRecord* style,
                                                const MPL_Map* map, const SEL_DSP* display);
std::vector<gp::PointF> ArcMemberDashPoints(const EEL_OBJECT* arc, CFG_DashRecord* dashes, const PathStyleRecord* style,
                                            const MPL_Map* map, const SEL_DSP* display, ClosingEnds* ends, bool closed);
std::vector<gp::PointF> EllipseMemberDashPoints(const EEL_OBJECT* ellipse, CFG_DashRecord* dashes,
                                                const PathStyleRecord* style, const MPL_Map* map,
                                                const SEL_DSP* display, ClosingEnds* ends, bool closed);

// The paste's rendering paths; each fills the factory's image when it succeeds.
int32_t PrepareUnrotatedPaste(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* map, SEL_DSP* d);
int32_t PrepareRotatedColourPaste(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* map, SEL_DSP* d);
int32_t PrepareRotatedBilevelPaste(PasteFactory* o, const void* holder, EEL_OBJECT* e, const MPL_Map* map, SEL_DSP* d);
// The reduction factor of a paste rendered from its own resolution: the raster taken at
// most three times the view's size; the temporary map and display sizes set again.
double FitPasteToView(SEL_DSP* display, MPL_Map* map, int32_t width, int32_t length, int32_t* displayWidth,
                      int32_t* displayHeight, const MPL_Rect& page, MPL_Rect* scaled);

// A point turned about a centre by tenths of a degree (counter-clockwise on the page).
EEL_POINT RotatePointTenths(const EEL_POINT& p, const EEL_POINT& centre, int32_t tenths);
// Half a display pixel along both sides of a rectangle turned about its first corner.
void HalfPixelAlongSides(const EEL_MER& r, int32_t tenths, const MPL_Map* view, double* x, double* y);

} // namespace nve
