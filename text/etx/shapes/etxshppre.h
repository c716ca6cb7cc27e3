// Preset shape geometry: the table of the preset shape types, the guides computed from a
// shape's adjust values, and the builder that turns a preset into arcs, ellipses, polylines
// and polygons of the shape's element group; the per-type fix-ups and the re-grouped presets
// finish what the table cannot express.
#pragma once

#include "etxobj.h"
#include "etxoshp.h"
#include "etxshplay.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxPresetPoint {
    uint16_t x, y, xModifier, yModifier;
};

struct EtxPresetPathStyle {
    uint16_t lineStyle, reserved0;
    uint32_t lineColour, lineWidth;
    uint16_t fillKind, reserved1;
    uint32_t fillColour;
};

struct EtxPresetGeometry {
    uint32_t shapeType;
    uint16_t pathCount, guideCount;
    const uint16_t* pathInfo;
    const EtxPresetPoint* points;
    const uint16_t* guideFlags;
    const int32_t* guideDefaults;
    const EtxPresetPathStyle* pathStyles;
};

// Path info word bits.
inline constexpr uint16_t kPathArc = 0x8000, kPathClosed = 0x4000, kPathCurve = 0x2000, kPathOwnPoint = 0x1000,
                          kPathKept = 0x0800, kPathReversed = 0x0400;
inline constexpr uint32_t kPresetNoGuide = 0xFFFFFFFFu;

struct EtxPresetGuide {
    int32_t x, y;
};

// The table's rows in order and their number.
const EtxPresetGeometry* etxPresetTable(int32_t* count);
// The geometry of a shape type (aliases applied, the rectangle when missing) and the value
// the alias fixes for the first guide (kPresetNoGuide when none).
void etxPresetFind(int32_t shapeType, const EtxPresetGeometry** geometry, uint32_t* firstGuide);
// Whole degrees of an arc's angle value.
int32_t etxPresetAngle(uint16_t value, int32_t width, int32_t height);
// Twips of a point value along a dimension of the box.
int32_t etxPresetCoord(uint16_t value, int32_t dimension, const EtxPresetGuide* guides, int32_t isX);
// A value with a point modifier applied.
int32_t etxPresetModify(int32_t value, uint16_t modifier, const EtxPresetGuide* guides, int32_t isX);
// The 16 guides of a geometry for the shape's adjust values (NULL: none) in a W x H box.
void etxPresetGuides(const EtxPresetGeometry* geometry, const ShapeAdjustValues* adjust, uint32_t firstGuide,
                     int32_t width, int32_t height, EtxPresetGuide guides[16]);
int32_t etxShapeUsesFillPath(int32_t shapeType);
int32_t etxShapeUsesPolygonFill(int32_t shapeType);

// A fill path the build made: whether it takes the back fill, whether it is drawn without
// an outline.
struct EtxPresetFillNote {
    EEL_OBJECT* path;
    int32_t back, noLine;
};

// What a build hands its fix-ups.
struct EtxPresetBuild {
    EtxObject* shape;
    const EtxShapeOutput* out;
    void* target;
    int32_t w, h;
    int32_t factor;  // the resolution factor
    int32_t geometryType, shapeType;
    EtxPresetGuide guides[16];
    EEL_OBJECT* group;
    EEL_OBJECT* fill;  // the fill path; NULL when the type has none or it could not be made
    EEL_OBJECT* front;  // the re-grouped presets' second fill path, inserted before the group's
    int32_t stop;      // the build ends without inserting the fill path
    EtxPresetFillNote notes[8];
};

// A length in twips as an element coordinate.
int32_t etxPresetStore(const EtxPresetBuild& b, double twips);
// Member k of a group or path, NULL when it has fewer.
EEL_OBJECT* etxPresetMember(EEL_OBJECT* container, int32_t k);

// The build, leaving its record to the caller.
void etxPresetBuildShape(EtxPresetBuild& b, void* render);
void etxShapeBuildPreset(void* render, void* target, EtxObject* shape, const EtxShapeOutput* out, int32_t width,
                         int32_t height, EEL_OBJECT* group);
// The shape drawing's geometry entry: presets, and the box for types drawn elsewhere.
int32_t etxshppre_Geometry(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);

// Fill paths without a registered path style become polygons of their outlines (etxshpflat.cpp).
void etxPresetNoteFill(EtxPresetBuild& b, EEL_OBJECT* path, int32_t back, int32_t noLine);
void etxPresetFlattenFills(EtxPresetBuild& b);

// Fix-ups (etxshpfix.cpp). The height the block arc's fill path takes.
int32_t etxPresetBlockArcHeight(const EtxPresetBuild& b);
void etxPresetFixUp(EtxPresetBuild& b);
// Frees every member of a group, which stays (the layout holds it).
void etxPresetEmptyGroup(EEL_OBJECT* group);

// Ellipse operations.
void etxEllipseSlopePoint(double a, double b, double t, int32_t* dx, int32_t* dy);
EEL_POINT etxEllipseAnglePoint(int32_t cx, int32_t cy, double a, double b, int32_t angle);
int32_t etxEllipseXAtY(int32_t x0, int32_t y0, int32_t rx, int32_t ry, int32_t y, int32_t plus);
int32_t etxEllipseYAtX(int32_t x0, int32_t y0, int32_t rx, int32_t ry, int32_t x, int32_t plus);
void etxCopyMembers(EEL_OBJECT* source, EEL_OBJECT* target, const MPL_Map* map);

// Re-grouped presets (etxshpregroup.cpp).
uint32_t etxPresetBackColour(uint32_t fillColour);
void etxPresetRegroup(EtxPresetBuild& b);
void etxPresetCurvedArrow(EtxPresetBuild& b);
void etxPresetEllipseRibbon(EtxPresetBuild& b);

}  // namespace etx
