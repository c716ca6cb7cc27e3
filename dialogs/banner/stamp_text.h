// What the banner and watermark dialogs share: the records' layouts, the font name with its
// script suffix, the font type and language group steps, the field codes and their
// insertion into the edit that last lost the focus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/dlg_external.h"
#include "vx/mpl.h"
#include "vx/types.h"

using BannerInfo = DLG_BannerRecord;
using WatermarkInfo = DLG_WatermarkRecord;

// The records cross libraries: every offset is binding.
static_assert(offsetof(BannerInfo, result) == 0 && offsetof(BannerInfo, font) == 4 &&
              offsetof(BannerInfo, units) == 88 && offsetof(BannerInfo, size) == 96 &&
              offsetof(BannerInfo, texts) == 104 && sizeof(BannerInfo) == 12392);
static_assert(offsetof(WatermarkInfo, result) == 0 && offsetof(WatermarkInfo, style) == 4 &&
              offsetof(WatermarkInfo, font) == 8 && offsetof(WatermarkInfo, units) == 96 &&
              offsetof(WatermarkInfo, size) == 104 && offsetof(WatermarkInfo, colour) == 112 &&
              offsetof(WatermarkInfo, texts) == 116 && sizeof(WatermarkInfo) == 16504);

namespace vx::dlg::stamp {

inline constexpr int32_t kTextChars = 2047;

// The controls of one dialog's font group.
struct FontControls {
    int32_t face, faceLabel, type, typeLabel, language, languageLabel;
    const int32_t* edits;   // the text edits, ending with 0
};

// The dialog's font choice while it runs.
struct FontChoice {
    int32_t type = 1;
    uint8_t charset = 1;
};

// Splits a record's font into face, type and character set as the dialog shows them.
void ReadFont(const char* recordFont, char* face, int32_t faceSize, FontChoice* out);
// Opening: fills the type combo and selects the record's font, then the type step.
void OpenFont(VXHANDLE dialog, const FontControls& c, const char* recordFont, FontChoice* choice);
void FontTypeStep(VXHANDLE dialog, const FontControls& c, FontChoice* choice);
void LanguageGroupStep(VXHANDLE dialog, const FontControls& c, FontChoice* choice);
// The character set the edits are read and written in.
uint8_t ChosenCharset(VXHANDLE dialog, const FontControls& c);
// OK: the face of the combo with the chosen script's suffix into `font` (room bytes). An
// empty combo, or a suffixed name that does not fit, leaves the font as it was.
bool WriteFont(VXHANDLE dialog, const FontControls& c, char* font, int32_t room);
// Joins a face and the script of `charset`; false when the result does not fit `room`.
bool SuffixedName(const char* face, int32_t type, uint8_t charset, char* out, int32_t room);

void FillFieldCodes(VXHANDLE dialog, int32_t combo);
// Inserts the selected code into `edit` (0: nothing remembered); true when inserted.
bool InsertFieldCode(VXHANDLE dialog, int32_t combo, int32_t edit);

// An edit's text in the chosen character set, bounded to the record's 2,048 bytes.
void ReadText(VXHANDLE dialog, int32_t edit, uint8_t charset, char* field);
void ShowText(VXHANDLE dialog, int32_t edit, uint8_t charset, const char* field);

// Intensity of a stamp's grey and back; the two are not inverse.
int32_t IntensityOf(uint32_t colour);
uint32_t ColourOf(int32_t intensity);

// The size field's limits for the unit the size has now.
void SizeLimits(int32_t unit, bool watermark, MPL_Meas* smallest, MPL_Meas* largest);

} // namespace vx::dlg::stamp
