// The owners of complex elements: the stack of open complex headers whose components the
// drawing routines hand on, and their completion.
#pragma once

#include "dgnread.h"

#include "vx/eel.h"

#include <vector>

struct EEL_OBJECT;

constexpr int32_t kDgnComplexDepth = 64;

// Opens an owner of `type` over `group`, complete at `target`: a member count for chains and
// shapes, a word count from `start` for cells (an owner inside a cell counts its
// `totalLength` + 19 words there at once). False when the stack is full (the header is then
// drawn as a plain member, and logged 948).
bool dgn_PushComplex(int32_t type, EEL_OBJECT* group, int32_t target, int32_t start, int32_t totalLength);
// Closes the innermost owner early (its group goes) and pops it; every one with `all`.
void dgn_CloseComplex(bool all);
int32_t dgn_ComplexDepth();
// Pops the innermost owner and hands its group to the caller; none with none open.
EEL_OBJECT* dgn_DetachComplex();
// True inside a cell whose members take no fills: the cell gets one fill polygon of them all.
bool dgn_CellTakesTheFill();
// The innermost owner's type, 0 with none open.
int32_t dgn_ComplexType();
// Counts one more member of the innermost chain (a nested chain counts once).
void dgn_CountMember();

// Hands a finished element to the innermost owner; a complete owner's group goes on to the
// next outer owner or to the current group.
void dgn_AddToComplex(EEL_OBJECT* element);
// A component that is not shown, or shown with nothing drawn, still counts in its owner.
void dgn_SkipElement();

// ---- Filled complex shapes ----


// What a filled shape's polygon is drawn with.
struct DgnFillBlock {
    uint32_t penColour = 0, fillColour = 0, lineStyle = 253, fillMode = 0, hatch = 0;
};

// The first linkage of user id 65 (fill) or 32040 (pattern), or none.
const DgnLinkage* dgn_FindFillLinkage(const std::vector<DgnLinkage>& linkages);
const DgnLinkage* dgn_FindPatternLinkage(const std::vector<DgnLinkage>& linkages);
// 1 when the pending fill makes a filled shape, with its attributes.
int32_t dgn_ComplexShapeFill(const DgnFillState& fill, DgnFillBlock* out);
// The points of an arc (angles in millionths of a degree, y growing down the page): at most 51
// for a circular one, a step of at least one degree for an elliptic one.
std::vector<EEL_POINT> dgn_StrokeArcPoints(const EEL_POINT& centre, double xRadius, double yRadius, double start,
                                           double end, double tolerance);
// The points an ellipse or arc member gives its shape's outline; none when they cannot be made
// (logged 1273).
std::vector<EEL_POINT> dgn_EllipseToPolygon(const EEL_OBJECT* ellipse, double tolerance);
std::vector<EEL_POINT> dgn_ArcToPolyline(const EEL_OBJECT* arc, double tolerance);
// The distance that decides which way a run joins, in work units.
double dgn_RunDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The fill polygon of a shape's members: runs joined end to end, each reversed where that
// meets the last, closed runs as subpaths (holes); none from 4,000 points on after thinning.
EEL_OBJECT* dgn_BuildFilledShape(EEL_OBJECT* group, const DgnFillBlock& fill);
