// Field routines of the attribute pages: combo fillers, setters that leave a control empty
// for a not-set or mixed value, and readers that mark the caller's record as changed.
#pragma once

#include <cstdint>

#include "vx/mpl.h"
#include "vx/types.h"

struct OBJ_Object;

// Not-set and mixed markers by kind of value.
inline constexpr uint32_t kColourNotSet = 0x8100000, kColourMixed = 0x8000000;
inline constexpr int32_t kFillNotSet = 7, kFillMixed = 6;
inline constexpr int32_t kCodeNotSet = 255, kCodeMixed = 254;
inline constexpr int32_t kAngleNotSet = -1, kAngleMixed = -2;
inline constexpr const char* kTextNotSet = "egf_unassigned";
inline constexpr const char* kTextMixed = "egf_multiple";

// The caller's record: its sixth 32-bit word holds the change flags (bit 0: changed).
inline uint32_t* dlg_ChangeFlags(void* record) { return record ? static_cast<uint32_t*>(record) + 5 : nullptr; }

void dlg_FillColourCombo(VXHANDLE dialog, int32_t combo, OBJ_Object* object);
void dlg_FillFillStyleCombo(VXHANDLE dialog, int32_t combo, OBJ_Object* object);
// The dash table of the layer's edit data, or of the settings for no layer (the global page).
void dlg_FillLineStyleCombo(VXHANDLE dialog, int32_t combo, OBJ_Object* layer);
void dlg_SetLineStyleCombo(VXHANDLE dialog, int32_t combo, int32_t style, OBJ_Object* layer);
// Font families ("EmbeddedFont" and raster fonts skipped); a type filter matches the type
// word's high 16 bits, and then the character set unless that is 1.
void dlg_FillFontCombo(VXHANDLE dialog, int32_t combo, uint32_t filter, uint32_t charset);
void dlg_FillFontTypeCombo(VXHANDLE dialog, int32_t combo);
void dlg_FillLanguageGroupCombo(VXHANDLE dialog, int32_t combo, int32_t font);
void dlg_FillMessageCombo1(VXHANDLE dialog, int32_t combo);
void dlg_FillMessageCombo2(VXHANDLE dialog, int32_t combo);
void dlg_FillMessageCombo3(VXHANDLE dialog, int32_t combo);
void dlg_FillMessageCombo4(VXHANDLE dialog, int32_t combo);
void dlg_FillMessageCombo5(VXHANDLE dialog, int32_t combo);

void dlg_SetComboText(VXHANDLE dialog, int32_t combo, const char* text);
void dlg_SetColourCombo(VXHANDLE dialog, int32_t combo, uint32_t colour);
void dlg_SetFillStyleCombo(VXHANDLE dialog, int32_t combo, int32_t style);
void dlg_SetObjectTypeCombo(VXHANDLE dialog, int32_t combo, int32_t type);
void dlg_SetAngleCombo(VXHANDLE dialog, int32_t combo, int32_t angle);
void dlg_SetComboIndex(VXHANDLE dialog, int32_t combo, int32_t index);
void dlg_SetRadioPair(VXHANDLE dialog, int32_t first, int32_t value);
void dlg_SetRadioPairInverse(VXHANDLE dialog, int32_t first, int32_t value);
void dlg_SetRadioPairOne(VXHANDLE dialog, int32_t first, int32_t value);
void dlg_SetRadioPairWithMeasure(VXHANDLE dialog, int32_t first, int32_t value, const MPL_Meas* measure,
                                 const MPL_Map* resolution);
void dlg_SetStyleChecks(VXHANDLE dialog, int32_t first, int32_t bits);

int32_t dlg_ReadText(VXHANDLE dialog, int32_t edit, char* buffer, void* record, int32_t read);
int32_t dlg_ReadAngleCombo(VXHANDLE dialog, int32_t combo, int32_t old, void* record, int32_t read);
int32_t dlg_ReadComboIndex(VXHANDLE dialog, int32_t combo, int32_t old, void* record, int32_t read);
int32_t dlg_ReadObjectTypeCombo(VXHANDLE dialog, int32_t combo, int32_t old, void* record, int32_t read);
int32_t dlg_ReadColour(VXHANDLE dialog, int32_t combo, int32_t swatch, uint32_t* colour, void* record, int32_t read);
// A closed shape's line colour, fill colour or fill style (bits 0-3 of its fill word) from
// the combo's text; a change redraws the filled sample with the three values as they now stand.
int32_t dlg_ReadLineColour(VXHANDLE dialog, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill,
                           uint32_t* style, void* record, int32_t read);
int32_t dlg_ReadFillColour(VXHANDLE dialog, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill,
                           uint32_t* style, void* record, int32_t read);
int32_t dlg_ReadFillStyle(VXHANDLE dialog, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill,
                          uint32_t* style, void* record, int32_t read);
int32_t dlg_ReadStyleChecks(VXHANDLE dialog, int32_t first, int32_t old, void* record);
int32_t dlg_ReadEqual(int32_t ignored, int32_t a, int32_t b, int32_t old, void* record);
int32_t dlg_ReadNotEqual(int32_t ignored, int32_t a, int32_t b, int32_t old, void* record);
int32_t dlg_MarkChanged(int32_t value, void* record);

// The number control shows the icon's number; 65534 and 65535 show nothing.
// Swatches: nothing for the markers; `record` is the caller's (first word 256: the global
// defaults page).
void dlg_DrawColourSwatch(VXHANDLE dialog, int32_t control, uint32_t colour, const void* record);
void dlg_DrawFillSwatch(VXHANDLE dialog, int32_t control, uint32_t line, uint32_t fill, int32_t style,
                        const void* record);
void dlg_DrawHotspotIcon(VXHANDLE dialog, int32_t icon, int32_t numberControl, int32_t number);
// Steps *number within 1..130 (direction 0 down, 1 up); a not-set number becomes 1.
int32_t dlg_StepHotspotIcon(VXHANDLE dialog, int32_t iconMinusOne, int32_t numberControl, int32_t* number,
                            void* record, int32_t direction);
