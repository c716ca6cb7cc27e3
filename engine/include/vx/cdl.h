// Records that callers of the property-sheet dialog library hand to its entries through the
// core's CDL_ stubs, with their layouts.
#pragma once

#include "vx/types.h"

VX_BEGIN_DECLS

#define CDL_RICHTEXT_SIZE 8000
#define CDL_RICHTEXT_FACE_SIZE 64

// A font description: a logical font's layout with the size in points where the height
// is. Outside the dialog the face name is 8-bit text; while it runs, UTF-16 in place.
typedef struct RichTextFont {
    int32_t points;
    int32_t width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet;
    uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[CDL_RICHTEXT_FACE_SIZE];
} RichTextFont;

// The rich text entry's record: the text (8-bit, UI code page) in and, on OK, out; at most
// `lengthLimit` characters are read back from the control, and never more bytes than the
// text field holds.
typedef struct RichTextInfo {
    char text[CDL_RICHTEXT_SIZE];
    int32_t lengthLimit;
    RichTextFont* font;
    uint32_t colour;     // window colour 0x00BBGGRR; the top byte may carry 0x02
    int32_t editable;
} RichTextInfo;

VX_END_DECLS
