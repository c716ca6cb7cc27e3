// Callout leaders and connectors (etxshpcall.cpp), the wedge and cloud callouts
// (etxshpwedge.cpp): lines, arcs and polygons appended to a shape's element group.
//
// Every routine leaves the shape's line record as it found it; sizes are twips, the
// output's resolution factor turns them into element units.
#pragma once

#include "etxobj.h"
#include "etxshplay.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

// Callout leaders of a w x h box; nothing is drawn when the shape is not lined. 0 drawn,
// -1 nothing drawn.
int32_t etxCalloutOneSegment(EtxObject* shape, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group);
int32_t etxCallout1(EtxObject* shape, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group);
int32_t etxCallout2(EtxObject* shape, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group);
int32_t etxCallout3(EtxObject* shape, int32_t w, int32_t h, const EtxShapeOutput* out, EEL_OBJECT* group);
// The leader of the shape's own type for the preset geometry it was built from (179 or the
// rectangle); -1 when that geometry draws none for the type.
int32_t etxShapeCallout(EtxObject* shape, int32_t geometryType, int32_t w, int32_t h, const EtxShapeOutput* out,
                        EEL_OBJECT* group);

// Connectors joining (0, 0) and (w, h).
int32_t etxBentConnector3(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
int32_t etxBentConnector4(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
int32_t etxBentConnector5(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
int32_t etxCurvedConnector2(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
int32_t etxCurvedConnector3(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
int32_t etxCurvedConnector4(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
int32_t etxCurvedConnector5(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);
// 1 when the shape type is a bent or curved connector (33 to 40).
int32_t etxShapeIsConnector(int32_t shapeType);
// The connector of the shape's type; -1 for any other type.
int32_t etxShapeConnector(EtxObject* shape, const EtxShapeOutput* out, int32_t w, int32_t h, EEL_OBJECT* group);

// The point of the ellipse inscribed in a w x h box at `degrees` (counter-clockwise from the
// positive x axis, y down), relative to the box's top-left corner, times `scale`.
EEL_POINT etxShapeEllipsePoint(double w, double h, float degrees, double scale);
// The tip of a wedge or cloud callout of a w x h box from its first two adjust values (twips).
void etxShapeCalloutTip(EtxObject* shape, int32_t w, int32_t h, int32_t* tx, int32_t* ty);

// The wedge rectangle (61), wedge rounded-rectangle (62), wedge ellipse (63) and cloud (106)
// callouts of a W x H shape; 0 drawn, -1 nothing drawn. The wedges leave their body in a fill
// path; etxShapeWedge, the layout's entry, turns paths without a style into polygons.
int32_t etxWedgeRectCallout(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
int32_t etxWedgeRRectCallout(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
int32_t etxWedgeEllipseCallout(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
int32_t etxCloudCallout(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);
// 1 when the shape type is one of the four.
int32_t etxShapeIsWedge(int32_t shapeType);
int32_t etxShapeWedge(EtxObject* shape, const EtxShapeOutput* out, int32_t W, int32_t H, EEL_OBJECT* group);

// The wedge rectangle's and rounded-rectangle's choice for a w x h body (W - 1, H - 1) and
// its tip: the case (0 to 8), the tip (moved for case 0) and the direction and diagonal.
struct EtxWedgeCase {
    int32_t wedgeCase, tx, ty;
    double alpha, delta;
};
EtxWedgeCase etxWedgeCaseOf(int32_t w, int32_t h, int32_t tx, int32_t ty);
// The cloud's outline correction t and whether the second angle column was taken.
struct EtxCloudShape {
    float t;
    int32_t wide;
};
EtxCloudShape etxCloudShapeOf(int32_t W, int32_t H);

}  // namespace etx
