// RTF into edit elements in one call: RTF text in memory laid out as a block and copied into
// a plain element tree, or the first page of an RTF file or storage appended to an edit
// layer's elements.
//
// Ownership: each call makes and releases its own source and formatted document; the
// returned tree is the caller's, an appended page belongs to the edit data.
#pragma once

#include "vx/eel.h"
#include "vx/obj.h"

#include <cstdint>

struct FLR_FileSpec;

namespace etx {

inline constexpr int32_t kNoRtfPage = -6405;
// The layout width when the frame value gives none: a letter page inside the default margins.
inline constexpr int32_t kDefaultFrameWidth = 12240 - 2 * 1800;

// A new element tree without formatted-text elements, or NULL. The frame value is the width
// in twips the text is laid out in (the default width when not above 0).
EEL_OBJECT* EtxRichTextFormat(const char* text, int32_t length, int32_t frame, int32_t resolution);
// 0, or kNoRtfPage with nothing left behind when no page could be made.
int32_t EtxGetRtfPageEgf(OBJ_Object* object, OBJ_Object* editData, void* storage, FLR_FileSpec* file,
                         OBJ_Object* document);

}  // namespace etx
