// The converter context of one IGES read and the pen services every converter draws
// through: entities read and released, moves and draws through the current and view
// matrices, the drawing's extents, attributes, arcs by chords and two plane helpers. All of
// it is module state that lives for one read; one read runs at a time in a process.
#pragma once

#include "iges_entity.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <cstdint>

constexpr int32_t IGS_POINTS_2D = 20005;
constexpr int32_t IGS_POINTS_3D = 6668;
constexpr int32_t IGS_LINE_FONTS = 9;
// The end-of-stroke mark: a move to the smallest positive normal double in x, y and z.
constexpr double IGS_END_OF_STROKE = 2.2250738585072014e-308;

struct IgsSegment {
    IgsSegment* Link;
    double X0, Y0, X1, Y1;
};

struct IgsMatrixNode;
struct E3D_Medium;
struct IgsViewInstance;

struct IgsContext {
    int32_t Pass = 1;            // 1 measuring, 2 drawing, 0 none
    int32_t Flat = 1;
    int32_t Model3D = 0;
    int32_t Stroke3D = 1;
    int32_t ClosedBoundary = 0;
    int32_t RecordSegments = 0;
    IgsSegment* Segments = nullptr;

    OBJ_Object* Layer = nullptr;
    EEL_EDTDESC* Edit = nullptr;
    EEL_OBJECT* Root = nullptr;
    const MPL_Map* Map = nullptr;
    int32_t PageIndex = 0;
    EflImportInfo* Info = nullptr;
    EflImportInfo Fallback{};   // the mapping when the hub made no record

    uint32_t Colour = 0x808080;
    int32_t Dash = 0;
    int32_t WidthSet = 0;
    double Width = 0;
    int32_t LineFonts[IGS_LINE_FONTS] = {};

    double CurX = 0, CurY = 0;
    double MinX = 999, MinY = 999, MaxX = -999, MaxY = -999;
    int32_t WeightDivisor = 1;
    double HatchScale = 1.0;

    // The 2D polyline under construction, its last point's index (-1 none) and the open group.
    EEL_POINT* Points2D = nullptr;
    int32_t LastPoint = -1;
    EEL_OBJECT* Group = nullptr;
    int32_t FirstMove = 1;
    int32_t OutputRefused = 0;
    // Sees each point in model units as it is placed in an element (for checks; none by default).
    void (*Probe)(double x, double y) = nullptr;

    double (*Points3D)[3] = nullptr;
    int32_t Count3D = 0;
    // The medium 3D interface of a model with depth, open for its drawing pass.
    E3D_Medium* Medium = nullptr;

    // Entity placement (the matrix stack and the views of the chosen drawing).
    double Current[16] = {};   // stored form: the 3x3 block transposed
    double View[16] = {};      // standard form
    IgsMatrixNode* Stack = nullptr;
    IgsViewInstance* Views = nullptr;
    int32_t PresetChosen = 0;
    int32_t Preset = 0;
    // The entities on the drawing path, so none is drawn inside itself.
    int32_t Path[64] = {};
    int32_t PathDepth = 0;
    int32_t NestingLogged = 0;
    int32_t Faults = 0;
};

IgsContext& igs_Context();
// A fresh context for a read (the buffers are the caller's).
void igs_ResetContext();

void drw_ReadEntity(int32_t n, IgesEntity* record);
void drw_ReleaseEntity(IgesEntity* record);
uint32_t gtl_ColourOfDefinition(int32_t n);

void drw_MoveTo(int32_t operation, double x, double y, double z);
void drw_DrawTo(double x, double y, double z);
void drw_Point3D(double x, double y, double z);
// In the measuring pass a depth other than 0 makes the drawing three-dimensional.
void drw_MarkDepth(double z);
void drw_Move2D(int32_t operation, double x, double y);
void drw_Line2D(double x, double y);
void drw_SetLineFont(int32_t pattern);
void drw_SetLineWidth(double width);
void drw_SetColourNumber(int32_t number);
void drw_SetColourRGB(uint32_t rgb);
void drw_TransformPoint(double* x, double* y, double* z);
void drw_TransformVector(double* x, double* y, double* z);
void drw_ScaleAndMove(double tx, double ty, double tz, double sx, double sy, double sz);
void drw_RotateZ(double angle);
void drw_Arc(double cx, double cy, double z, double radius, double a0, double a1);
void drw_Arc2D(double cx, double cy, double radius, double a0, double a1);
double drw_AngleOf(double x, double y);
struct IgsVec2 {
    double x, y;
};
int32_t drw_IntersectLines(IgsVec2* out, IgsVec2 p0, IgsVec2 d0, IgsVec2 p1, IgsVec2 d1);
struct CFG_FileSettings;
// Both passes of a read over an open file into the context's root group (0, or the read's
// status); the last sequence number for the directory's release. The layer's properties are
// the caller's to set.
int32_t igs_RunPasses(OBJ_Object* storage, const CFG_FileSettings* settings, bool given, int32_t* last);
// Frees the recorded segments.
void drw_FreeSegments();
