// The DWG readers join the driver's reader record when the plug-in loads; members of
// readers not built keep their stand-ins.
#include "dwg13prs.h"
#include "dwg13prs_collect.h"
#include "dwg13prs_drawing.h"
#include "dwg13prs_header.h"
#include "dwgparse.h"

// Hands the driver a record of function pointers through which it reaches the DWG readers of the
// different releases. The record is built on the stack and passed on in a single call, which a
// constructor function makes when the library is loaded, before any drawing is read.
extern "C" void dwg_JoinReaders(void) {
    // Value-initialised, so a member without an assignment below is null in the record that is
    // passed on.
    AcdDwgReaders r{};
    r.dwg12_ReadDrawing = dwg12_ReadDrawing;
    r.dwg12_GetTileMode = dwg12_GetTileMode;
    r.dwg13_GetTileMode = dwg13_GetTileMode;
    r.dwg13_ReadDrawing = dwg13_ReadDrawing;
    r.dwg15_ReadDrawing = dwg15_ReadDrawing;
    r.dwg15_ReadLayoutNames = dwg15_ReadLayoutNames;
    r.dwg13_ReadHeaderOnly = dwg13_ReadHeaderOnly;
    r.dwg15_ReadHeaderOnly = dwg15_ReadHeaderOnly;
    r.dwg12_GetViewportFlag = dwg12_GetViewportFlag;
    r.dwg13_GetViewportFlag = dwg13_GetViewportFlag;
    r.dwg15_GetViewportFlag = dwg15_GetViewportFlag;
    r.dwg12_SetFile = dwg12_SetFile;
    r.dwg13_SetFile = dwg13_SetFile;
    r.dwg15_SetFile = dwg15_SetFile;
    r.dwg12_ReadVersion = dwg12_ReadVersion;
    r.dwg13_IsR13File = dwg13_IsR13File;
    r.dwg13_IsR14File = dwg13_IsR14File;
    r.dwg15_IsR2000File = dwg15_IsR2000File;
    r.dwg12_GetState = dwg12_GetState;
    r.dwg13_GetState = dwg13_GetState;
    r.dwg15_GetState = dwg15_GetState;
    r.dwg12_SaveState = dwg12_SaveState;
    r.dwg13_SaveState = dwg13_SaveState;
    r.dwg15_SaveState = dwg15_SaveState;
    r.dwg12_RestoreState = dwg12_RestoreState;
    r.dwg13_RestoreState = dwg13_RestoreState;
    r.dwg15_RestoreState = dwg15_RestoreState;
    r.dwg12_Noop = dwg12_Noop;
    // Some members are served by functions of another name: a call through dwg15_FindBlock runs
    // dwg15_FindPaperEntity, and the GetBlockExtents members run the polyline extents functions.
    // Search for both names when changing one.
    r.dwg15_FindBlock = dwg15_FindPaperEntity;
    r.dwg13_GetBlockExtents = dwg13_GetPolylineExtents;
    r.dwg15_GetBlockExtents = dwg15_GetPolylineExtents;
    r.dwg2004_ReadDrawing = dwg2004_ReadDrawing;
    r.dwg2004_ReadHeaderOnly = dwg2004_ReadHeaderOnly;
    r.dwg2004_ReadLayoutNames = dwg2004_ReadLayoutNames;
    r.dwg2004_IsR2004File = dwg2004_IsR2004FileId;
    r.dwg2004_GetViewportFlag = dwg2004_GetViewportFlag;
    r.dwg2004_GetState = dwg2004_GetState;
    r.dwg2004_SaveState = dwg2004_SaveState;
    r.dwg2004_RestoreState = dwg2004_RestoreState;
    r.dwg2004_FindBlock = dwg2004_FindPaperEntity;
    r.dwg2004_GetBlockExtents = dwg2004_GetPolylineExtents;
    // Comes last, once all assignments are made, so the driver gets the record complete.
    acd::SetDwgReaders(r);
}

namespace {
// Storing pointers allocates nothing: the load stays free of work.
__attribute__((constructor)) void joinDwgReaders() { dwg_JoinReaders(); }
} // namespace
