// The 3D output of a model with depth: strokes, points, arcs, ellipses, B-spline curves and
// surfaces and quad strips handed to the medium 3D interface of the 3D library. Every routine
// does nothing while no interface is open.
#pragma once

#include "vx/en3d.h"

#include <cstdint>

struct IgesEntity;
struct IgesBSpline126;
struct IgesBSplineSurface128;
struct IgesNoteText;

// The current colour, opaque, made the interface's current colour.
void igs_Colour3D();
// The pending 3D stroke: a polygon under the closed-boundary flag (3 or more points), else a
// line (2 points) or a polyline (more); the stroke is then empty.
void igs_SendStroke3D();
// Each point transformed through the current and view matrices.
void igs_Point3DOut(double x, double y, double z);
void igs_ArcOut(double cx, double cy, double z, double radius, double a0, double a1);
void igs_EllipseOut(double a, double b, double a0, double a1, double z);
void igs_BSplineCurveOut(const IgesEntity* e, const IgesBSpline126* r);
void igs_BSplineSurfaceOut(const IgesEntity* e, const IgesBSplineSurface128* r);
// One string of a note: font, height and width along the placed axes, slant, alignment by the
// rotate and mirror flags, colour, then the text in its frame (the start point as given).
void igs_Text3DOut(const IgesNoteText& text, const char* font, const char* string, double height, double width,
                   double slant, double rotation);
// A quad strip of points already transformed (x, y, z each).
void igs_QuadStripOut(const double* points, int32_t count);

#include <vector>

// Rows of a surface's points in model space joined into quad strips in the drawing pass of a
// model with depth: each row after the first makes a strip with the one before, its points
// taken in turn from the two rows and placed through the current and view matrices.
class IgsRowStrips {
public:
    IgsRowStrips();
    bool On() const { return on_; }
    void Add(double x, double y, double z);
    // Ends the row; `send` false keeps the row but sends no strip.
    void EndRow(bool send = true);

private:
    bool on_;
    std::vector<double> previous_, current_;
};
