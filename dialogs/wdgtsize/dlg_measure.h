// Measurement fields: a number in an edit beside a units combo (edit N, combo N + 1,
// spin N - 1, label N - 2), the units combos, and the pair form over five controls.
#pragma once

#include <cstdint>

#include "vx/mpl.h"
#include "vx/types.h"

// Units 255: not set; 254: several different values. Both show empty.
inline constexpr int32_t kUnitNotSet = 255, kUnitMixed = 254;
// The second field of a linked list keeps pixels under this code.
inline constexpr int32_t kUnitLinkedPixels = 128;

// One field of a linked list: its edit and its measure; a zero edit ends the list.
struct DLG_MeasureLink {
    int32_t edit;
    MPL_Meas* measure;
};

int32_t dlg_FillUnitsCombo(VXHANDLE dialog, int32_t combo, uint32_t flags);
void dlg_FillResolutionUnitsCombo(VXHANDLE dialog, int32_t combo, uint32_t flags);

void dlg_SetMeasureField(VXHANDLE dialog, int32_t edit, const MPL_Meas* measure, const MPL_Map* resolution);
void dlg_SetMeasureFieldAsIs(VXHANDLE dialog, int32_t edit, const MPL_Meas* measure, const MPL_Map* resolution);
void dlg_SetResolutionField(VXHANDLE dialog, int32_t edit, const MPL_Meas* measure, const MPL_Map* resolution);
// ids: x spin, x edit, y spin, y edit, units combo.
void dlg_SetMeasurePair(VXHANDLE dialog, const int32_t* ids, const MPL_Meas2* pair, const MPL_Map* resolution,
                        int32_t remap);
int32_t dlg_ReadMeasurePair(VXHANDLE dialog, const int32_t* ids, MPL_Meas2* pair);

int32_t dlg_ReadMeasureUnits(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, const MPL_Map* resolution,
                             int32_t notification);
int32_t dlg_ReadMeasureUnitsScaled(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, MPL_Meas* companion,
                                   const MPL_Map* resolution, int32_t notification);
int32_t dlg_ReadLinkedResolutionFields(VXHANDLE dialog, int32_t field, const DLG_MeasureLink* list,
                                       const MPL_Map* resolution, int32_t notification);
int32_t dlg_ReadLinkedMeasureFields(VXHANDLE dialog, int32_t field, const DLG_MeasureLink* list,
                                    const MPL_Map* resolution, int32_t notification);

// mode bit 0: a resolution field; bit 1: shown without remapping.
int32_t dlg_TrackMeasureEdit(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, const MPL_Meas* smallest,
                             const MPL_Meas* largest, const MPL_Map* resolution, int32_t notification,
                             int32_t mode);
int32_t dlg_TrackMeasureEditScaled(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, MPL_Meas* companion,
                                   const MPL_Meas* smallest, const MPL_Meas* largest,
                                   const MPL_Map* resolution, int32_t notification, int32_t mode);
int32_t dlg_TrackTextEdit(VXHANDLE dialog, int32_t edit, char* buffer, int32_t size, int32_t notification);
// direction 0 up, 1 down.
int32_t dlg_StepMeasureField(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, const MPL_Meas* smallest,
                             const MPL_Meas* largest, const MPL_Map* resolution, int32_t direction, int32_t mode);
int32_t dlg_StepMeasureFieldScaled(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, MPL_Meas* companion,
                                   const MPL_Meas* smallest, const MPL_Meas* largest,
                                   const MPL_Map* resolution, int32_t direction, int32_t mode);
void dlg_EnableMeasureField(VXHANDLE dialog, int32_t edit, int32_t enable, int32_t withLabel);

// Internal to the widgets and the field routines.
namespace vx::dlg {
// The spin step of a unit: field kinds 0 measurement, 1 resolution, 2 size widget,
// 3 resolution widget; 0 when the unit has none.
double StepOf(int32_t kind, int32_t unit);
// Snaps value one step up (direction 0) or down; `nudge` is added before the remainder
// is taken upwards.
double Snap(double value, double step, int32_t direction, double nudge);
// Converts a length (or a resolution) into `unit`.
double Convert(int32_t from, double value, int32_t unit, const MPL_Map* map, bool resolution);
// The number as the edits show it: Decimal Accuracy decimals, the locale's separator.
void FormatValue(char* out, int32_t size, double value);
// Shows a pair in its five controls; mode as ShowMeasure. False when it showed empty.
bool ShowPair(VXHANDLE dialog, const int32_t* ids, const MPL_Meas2& pair, const MPL_Map* map, int32_t mode);
// Shows a measure in edit and combo; mode bit 0 resolution, bit 1 no remapping.
void ShowMeasure(VXHANDLE dialog, int32_t edit, int32_t combo, const MPL_Meas& measure,
                 const MPL_Map* map, int32_t mode);
}
