// Single-line text: TEXT, ATTDEF and ATTRIB converters and the text emitter every
// text-producing converter places its prepared elements through.
#pragma once

#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_fonts.h"

extern "C" {
int32_t acd_ConvertText(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space);
int32_t acd_ConvertAttdef(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space);
int32_t acd_ConvertAttrib(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space);
// Places a prepared text element (string and attribute block filled) into every chosen view;
// width is the character width in drawing units, angles in radians, escapement 0 or 900.
// The caller keeps and frees its element.
void acd_EmitText(EEL_OBJECT* text, double* normal, double x, double y, double z, double width, double height,
                  double rotation, double oblique, int32_t escapement, int32_t space, const AcdLayerSlot* layer,
                  const AcdLayerSlot* insertLayer, const double* fitPoint, EedList* eed);
struct AcdDimStyleOverride;
// The tolerance texts (DIMTP above, DIMTM below) and the lower limit beside a dimension's
// text; -1 without DIMTP (tolerances) or a readable value (limits).
int32_t acd_DrawDimTolerance(EEL_OBJECT* text, double* normal, double x, double y, double z, double width,
                             double height, double rotation, double oblique, int32_t escapement, int32_t space,
                             const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer, const double* fitPoint,
                             const struct AcdDimStyleOverride* overrides);
int32_t acd_DrawDimLimits(EEL_OBJECT* text, double* normal, double x, double y, double z, double width,
                          double height, double rotation, double oblique, int32_t escapement, int32_t space,
                          const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer, const double* fitPoint,
                          const struct AcdDimStyleOverride* overrides);
// Scales a placed text in x so that its width is the distance between the two points.
void acd_FitText(EEL_OBJECT* text, const double* first, const double* second, const AcdViewContext* view);

}

namespace acd {
void InstallTextConverters(AcdConverter* table);
}
