// Annotations (kind 0), bookmarks (kind 4) and blocks (kind 41): objects that show themselves
// as ready-made elements. An annotation's text with the configured prefix becomes an icon or
// a hotspot over a name; without it an annotation element shows the text. A bookmark shows
// its name as a label; a block is its content laid out on its own with unlimited height.
//
// Ownership: each object owns its content (or name) reference and its element.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

struct EtxAnnotationText {
    int32_t form;    // 0 icon number, 1 quoted name, 2 plain text
    int32_t marker;  // 0 ".", 1 "<", 2 ">" or none
    int16_t number;
    const char* text;
    int16_t length;
    const char* rest;
    int16_t restLength;
};
// The prefix grammar over text `t` of `n` characters; pointers point into `t`.
void etxoatn_Parse(const char* t, int32_t n, const char* prefix, int32_t p, EtxAnnotationText* out);

struct EtxAnnotation {
    uint32_t flags;  // bit 0 built
    EtxAnnotationText parsed;
    uint16_t number;
    EtxBox box;
    uint16_t value;
    EtxObject* formats[2];
    EtxObject* content;
    EEL_OBJECT* element;
    char* textCopy;  // what `parsed` points into
};
// Takes the caller's reference of `content`; the formats are cloned.
EtxObject* etxoatn_Create(EtxObject* format0, EtxObject* format1, EtxObject* content, uint16_t number,
                          uint16_t value);
// The prefix the annotations are read with (the formatted-text settings' trigger string).
void etxoatn_SetPrefix(const char* prefix);
int32_t etxoatn_Build(EtxObject* annotation);
EEL_OBJECT* etxoatn_Element(EtxObject* annotation);
void FillAnnotationRoutines(KindRoutines* table);

struct EtxBookmark {
    uint16_t value;
    EtxObject* name;
    EEL_OBJECT* label;
};
EtxObject* etxobkmk_Create(uint16_t value, EtxObject* name);

inline constexpr int32_t kBlockParamBytes = 336;
struct EtxBlock {
    uint32_t flags;  // bit 0 laid out
    uint8_t params[kBlockParamBytes];
    EtxObject* content;
    EEL_OBJECT* element;
    EtxBox box;
};
EtxObject* etxobloc_Create(EtxObject* content);
int32_t etxobloc_SetParams(EtxObject* block, const void* params);
// The content laid out `width` twips wide with unlimited height; 0, or -1 when it fails.
int32_t etxobloc_Layout(EtxObject* block, int32_t width, int16_t resolution, int32_t makeElement);
int32_t etxobloc_LaidOut(EtxObject* block);

}  // namespace etx
