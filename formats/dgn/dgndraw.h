// The drawing of DGN elements into edit elements: the symbology rules, the emit routines and
// the handlers of the simple element types.
#pragma once

#include "dgnread.h"

#include <string>
#include <vector>

struct EEL_OBJECT;
struct MPL_Map;

// The map of the layer being read into (none outside a read).
MPL_Map* dgn_LayerMap();

// Appends a finished edit element to `group` on `level` (the level override when one is
// active) and marks that level used; the group's rectangle takes the element's. The element
// is the drawing's from then on; none for a missing element.
EEL_OBJECT* dgn_AppendElement(EEL_OBJECT* group, EEL_OBJECT* element, int32_t level);

// Takes the fill linkages of a parsed element into the read's fill state: an element that is
// no component starts without one; a 2D line or text outside a complex shape ends them.
void dgn_NoteFill(const DgnElement& element);
// The fill of an area built now: fill mode (0 none, 1 solid, 4 pattern), colour and hatch.
struct DgnAreaFill {
    uint32_t mode = 0, colour = 0, hatch = 0;
};
DgnAreaFill dgn_AreaFill(const DgnDrawContext& context, bool polygon);

// The emit routines: a line for one or two points, a polygon for a closed 2D list, else a
// polyline. Points are page points already.
int32_t dgn_PlacePoints(const DgnPoint* points, int32_t count, DgnDrawContext* context);
int32_t dgn_PlacePoints3D(const DgnPoint* points, int32_t count, DgnDrawContext* context);
// One polygon per piece of the list, the pieces parted by (INT32_MIN, INT32_MIN).
int32_t dgn_PlacePolygon(const DgnPoint* points, int32_t count, DgnDrawContext* context);

// The handlers of lines (3), line strings (4) and shapes (6).
int32_t dgn_DrawLine(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawLineString(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawShape(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Ellipses (15) and arcs (16): ellipse and arc elements where the page mapping is a plain
// scale, else 33 stroked points.
int32_t dgn_DrawEllipse(DgnElement* element, DgnDrawContext* context, int32_t unused);
int32_t dgn_DrawArc(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Places an arc element: 0, or 2 for a sweep of 0 (nothing made).
int32_t dgn_PlaceArc(double xRadius, double yRadius, int32_t x, int32_t y, DgnElement* arc, DgnDrawContext* context);
int32_t dgn_PlaceEllipse(double xRadius, double yRadius, int32_t x, int32_t y, int32_t rotation, DgnDrawContext* context);
// Texts (17) and tags (37): a text element in the font "DGN Font n" at the page size of the
// design's; 0 drawn otherwise, or the text-off flag (the caller strokes the text then).
int32_t dgn_DrawText(DgnElement* element, DgnDrawContext* context, int32_t unused);
// The text modifiers linkage (32980) on a text element: 1 for upright text (turned a quarter,
// its characters back), else 0 with its slant and style bits.
int32_t dgn_ApplyTextModifiers(const std::vector<DgnLinkage>& linkages, EEL_OBJECT* text);
// The justification code of a tag's justification byte.
int32_t dgn_TagJustification(uint8_t justification);
int32_t dgn_PlaceText(const std::string& text, double width, double height, int32_t x, int32_t y,
                      const DgnElement& element, DgnDrawContext* context);
// The same in 3D: the angle, slant and mirroring from the text's orientation seen on the page;
// nothing when its plane is seen edge on.
int32_t dgn_PlaceText3D(const std::string& text, double width, double height, int32_t x, int32_t y,
                        const DgnElement& element, DgnDrawContext* context);
// Curves (11): interpolated through their vertices, from the third to the third-last.
int32_t dgn_DrawCurve(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Cones (23, 3D files): a group of the two end circles and the two silhouette lines.
int32_t dgn_PlaceCone(DgnElement* element, DgnDrawContext* context, int32_t unused);
// While one is held the layer's mapping is compared once, not at every text measured: a
// dimension's drawing reaches the mapping only through const pointers, so it cannot change.
struct DgnMapHold {
    DgnMapHold();
    ~DgnMapHold();
    DgnMapHold(const DgnMapHold&) = delete;
    DgnMapHold& operator=(const DgnMapHold&) = delete;
};
// A text element's rectangle as the element library works it out, in a face kept for the read.
void dgn_CalcTextMer(EEL_OBJECT* text);
// As dgn_CalcTextMer, the measure left for dgn_MeasureWaitingTexts: for a dimension's texts,
// which a fit measures again. Until then the text's rectangle is inverted (x1 > x2).
void dgn_CalcTextMerLater(EEL_OBJECT* text);
// Measures the waiting texts still inverted under `root` in the faces they were set up in.
void dgn_MeasureWaitingTexts(EEL_OBJECT* root);
// Destroys an element of the read's drawing with its members. One that may hold a waiting text
// leaves that text's address behind, so the end of the read walks the drawing for the texts
// still inverted instead of looking at the waiting ones directly.
void dgn_DestroyDrawn(EEL_OBJECT* e);
// The waiting texts' addresses can no longer be trusted (the read was cut short).
void dgn_DistrustWaitingTexts();
// Lets go of the faces texts were measured in (at the end of every read).
void dgn_FreeMeasureFaces();
// The width and height in design units that a text takes in the font "DGN Font n" at the
// design height and width given (font 23 with its style bit).
int32_t dgn_TextExtent(const std::string& text, int32_t font, double height, double width, double out[2],
                       const DgnDrawContext* context);
// Point strings (22) are not drawn: logged 948.
int32_t dgn_DrawPointString(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Cells (2), text nodes (7), complex chains (12) and shapes (14): a group owning the
// components that follow.
int32_t dgn_DrawComplexHeader(DgnElement* element, DgnDrawContext* context, int32_t unused);
// Multi-lines (36): the profile lines broken at their gaps, the caps and joints.
int32_t dgn_DrawMultiLine(DgnElement* element, DgnDrawContext* context, int32_t unused);
