// Entity dispatch: the converter table, the matrix stack and the matrix helpers, the view
// instances of the chosen drawing, visibility in a view and the line attributes of an entry.
#pragma once

#include "iges_entity.h"

#include <cstdint>

using IgsConverter = int32_t (*)(IgesEntity*);

void drw_DrawEntity(IgesEntity* record);
void drw_DrawMember(IgesEntity* record);
// Reads entry n and draws it as a member; a pointer of 0 names nothing.
void drw_DrawReferenced(int32_t n);
int32_t drw_FindConverter(IgesEntity* record);
// Current(standard) := Current(standard) · the 124 matrix at `pointer` (none at 0).
void drw_ComposeEntityMatrix(int32_t pointer);
void drw_PushMatrix();
void drw_PopMatrix();
void drw_BuildViewInstances(int32_t drawing);
void drw_AddViewInstance(int32_t view, double originX, double originY);
void drw_FreeViewInstances();
void drw_FreeMatrixStack();
void drw_SetEntityAttributes(const IgesEntity* record);
int32_t drw_IsVisibleInView(int32_t viewField, int32_t view);
int32_t drw_IsContainer(const IgesEntity* record);
void drw_ConcatTranslateScale(double tx, double ty, double tz, double sx, double sy, double sz);
// The preset view's matrix (0 to 7), standard form.
void drw_PresetView(int32_t index, double out[16]);
// The end-of-stroke mark.
void drw_EndOfStroke();

void mtx_Identity(double m[16]);
void mtx_Copy(double dst[16], const double src[16]);
void mtx_CopyTranspose3(const double src[16], double dst[16]);
void mtx_Multiply(const double a[16], const double b[16], double out[16]);
void mtx_MultiplyVector(const double m[16], const double v[4], double out[4]);
void mtx_RotateZ(double m[16], double angle);
void mtx_Scale(double m[16], double sx, double sy, double sz);
void mtx_Translate(double m[16], double tx, double ty, double tz);
