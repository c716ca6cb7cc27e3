// Pictures in formatted text (text object kind 31): the properties a picture group gave, its
// bytes or the file it names, and, once decoded, the element group that draws it, scaled and
// cropped to its goal size, clipped and framed with its borders.
//
// Decoding is lazy: it happens the first time the picture is placed by the line layout,
// drawn or asked for its standard object, and the bytes are freed afterwards, so a picture
// is decoded once. A format without a decoder, a file not found or data that does not read
// shows the grey placeholder outline at the displayed size.
//
// Ownership: etxopict_Create gives one reference; the picture owns its bytes, its load
// header and its element, and holds one reference on its colour table, its drawing and its
// engine document.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>

namespace etx {

struct EtxLayoutState;

struct EtxPicture {
    uint32_t format;       // token of the format word; \wbitmap when none was given
    uint32_t formatParam;  // of \pmmetafile, \dibitmap, \wbitmap and \wmetafile, else 0
    int32_t goalWidth, goalHeight;  // twips, 0 when not given
    int32_t width, height;          // \picw, \pich
    int32_t cropLeft, cropRight, cropTop, cropBottom;  // twips
    float scaleX, scaleY;           // 1.0 when not given
    uint32_t inlineFlag;            // 0 for a picture anchored as a shape
    uint32_t ownerWord;             // the owner's (a drawing's) own word
    EtxBorder borders[5];           // top, left, bottom, right, between
    uint8_t* data;
    uint32_t dataLength;
    EtxObject* colourTable;         // one reference
    EEL_OBJECT* element;            // owned; NULL until decoded
    EtxBox extent;                  // width and width2 the displayed width, ascent its height
    FLR_FileSpec* loadHeader;       // a linked picture's file; owned
    int16_t resolution;
    uint16_t spare;
    intptr_t callerValue;           // the line layout's width limit
    uint32_t tracked;               // 1: changed text of displayed tracked changes
    OBJ_Object* document;           // one core reference
    EtxObject* drawing;             // one reference
    const int32_t* trackedSettings; // the reader's record when tracked is 1
    int32_t objectClass;            // set by the embedded object that holds the picture
    uint32_t decodeFlags;           // bit 0 decoded once
};

inline EtxPicture* PictureOf(EtxObject* o) {
    return o && o->kind == kPicture ? static_cast<EtxPicture*>(Body(o)) : nullptr;
}

void FillPictureRoutines(KindRoutines* table);

// The properties of the picture group in force: the first format word given (cleared in the
// state), sizes, crops, scales, the inline flag and the five borders.
void etxopict_FillFromState(EtxPicture* picture, EtxReaderState* state);

// A picture of the reader state with a copy of `size` bytes of `data` (none: a placeholder
// or, with a container whose only child is a text-effect shape, that shape refitted); its
// colour table is the reader's (slot 3). NULL when memory fails.
EtxObject* EtxPictureCreate(EtxReaderState* state, const void* data, uint32_t size, EtxObject* container);

// A linked picture: the file it reads instead of bytes. A relative name is taken against
// the folder of the file description (the document's). -1 when memory fails.
int32_t etxopict_AttachLoadHeader(EtxObject* picture, const FLR_FileSpec* file);

// Stores the caller value and the layout's resolution, decodes when not done yet and
// holds `document` (may be NULL) instead of the one it held.
int32_t etxopict_Place(EtxObject* picture, intptr_t callerValue, EtxLayoutState* state, OBJ_Object* document,
                       EtxObject* owner);

// Decodes now (once): 0 with an element (the placeholder counts), -1 when even the group
// could not be made.
int32_t etxopict_Decode(EtxObject* picture, EtxLayoutState* state);

// Crops from 16.16 fractions of the full size, only while no crop is set; with `fit` the
// result is scaled to the target size. Fractions of one axis that reach 65536 together
// leave the picture uncropped (-1).
int32_t etxopict_CropFromFractions(EtxObject* picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t fit, int32_t targetWidth, int32_t targetHeight);

// The displayed size in twips: (goal - crops) x scale, truncated.
int32_t etxopict_DisplayedWidth(const EtxPicture* picture);
int32_t etxopict_DisplayedHeight(const EtxPicture* picture);

// Border i (0 top, 1 left, 2 bottom, 3 right) copied out, and its none bit set or cleared;
// -1 outside 0..3.
int32_t etxopict_GetBorder(EtxObject* picture, int32_t i, EtxBorder* out);
int32_t etxopict_SetBorderNone(EtxObject* picture, int32_t i, int32_t none);
// The tracked-change word, and the change bar's position and colour (8 and 0xFFFFFF
// without settings); 0 when the picture is no changed text.
int32_t etxopict_ChangeBar(EtxObject* picture, int32_t* position, int32_t* colour);

// The first body word of any object (a picture's format, a cell's content).
uint32_t etxobj_FirstBodyWord(EtxObject* object);

// Where the progressive-JPEG conversion writes its temporary file (a private folder is made
// inside it); empty for the system's temporary folder. For tests.
void etxopict_SetTempRoot(const char* folder);

// The field module's picture operations: INCLUDEPICTURE's linked picture (the stored one
// copied, else a new one of goal size 1, 100 %, uncropped; NULL when memory fails) and the
// mode EMBED fields give their pictures.
EtxObject* etxopict_LinkForField(EtxObject* stored, const char* folder, const char* name, EtxReaderState* state);
void etxopict_SetFieldMode(EtxObject* picture, int32_t mode);

}  // namespace etx
