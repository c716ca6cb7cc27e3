// Frames (text object kind 20): a positioned box of paragraphs. The reader keeps one per
// level as the description of the frame in force, set by the positioned-frame words; the
// pending one gets the document it is laid out in (a page of the frame's width).
#pragma once

#include "etxobj.h"

#include <cstdint>

namespace etx {

struct EtxLayoutContext;
struct EtxFloatRect;

// What a frame and its copies share: their float on the page, one for all of them, freed with
// the last of them. `context` is valid while `rect` is set (a context clears `rect` when it
// frees the float).
struct EtxFrameShare {
    int32_t frames;
    EtxFloatRect* rect;
    EtxLayoutContext* context;
};

struct EtxFrame {
    int32_t width;            // 0: as wide as the content
    int32_t height;           // magnitude; kPropUnset unset
    uint16_t hReference;      // token of \phcol, \phmrg or \phpg
    uint16_t vReference;      // token of \pvmrg, \pvpara or \pvpg
    uint16_t hAlignment;      // token of \posxc … \posxr; kPropUnset with an offset
    uint16_t vAlignment;      // token of \posyb … \posyt; kPropUnset with an offset
    int32_t hOffset, vOffset;
    int32_t distanceX, distanceY;
    int32_t dropCapLines;
    int32_t dropCapKind;
    uint32_t flags;           // bit 0 nowrap, 1 exact height, 2 footnote area, 3 width given, 4 given content
    EtxObject* content;       // one reference
    EtxObject* first;
    EtxObject* last;          // once gathered, the last object of `content`; before, only compared
    EtxObject* firstParagraph;  // the paragraph of `first`, only compared: `first` may be gone
    const EtxObject* text;    // the top of the tree `firstParagraph` was read into, only compared
    EtxObject* end;           // one reference
    void* elements;           // laid-out group; owned
    void* floatRect;
    EtxBox extent;
    int32_t contentX, contentY;
    void* context;
    int32_t fixedY;
    uint32_t fixedFlags;
    EtxObject* document;      // the page the pending frame is laid out in; one reference
    // Where the footnote area's content stopped (an object of the content and the offset in
    // it), 0 when all of it was laid out; valid while the content lives.
    EtxObject* resume;
    int32_t resumeOffset;
    EtxFrameShare* share;
};

inline EtxFrame* FrameOf(EtxObject* o) { return o && o->kind == kFrame ? static_cast<EtxFrame*>(Body(o)) : nullptr; }

void FillFrameRoutines(KindRoutines* table);
// A frame referenced to the column and the paragraph, left-aligned, of no height; NULL when
// memory fails.
EtxObject* etxofrm_Create();
// A new frame of the same words (from the width to the flags) and nothing laid out, no
// document, no float; NULL when memory fails or `from` is no frame.
EtxObject* etxofrm_CopyWords(const EtxObject* from);
// One positioned-frame property into its field; -1 for a property that is not one of them.
int32_t etxofrm_SetProperty(EtxObject* frame, int32_t propertyId, uint16_t value);
// The document the frame is laid out in, taking a reference (NULL: none yet).
void etxofrm_SetDocument(EtxObject* frame, EtxObject* document);

}  // namespace etx
