// The destination readers: the header tables (colours, fonts, styles, numbering levels,
// document information), the destinations with formatted text of their own (annotations,
// fields, form fields, footnotes, headers and footers) and the plain-text and bookmark
// destinations. Each is a reader frame that ends by leaving one object in a slot of the
// reader state or in the enclosing container.
#pragma once

#include "etxsrc.h"

#include <cstdint>

namespace etx {

enum : int32_t {
    kFrameField = 1,
    kFrameFormField = 2,
    kFrameBookmark = 4,
    kFrameAnnotation = 5,
    kFrameFontTable = 6,
    kFrameColourTable = 7,
    kFrameStyleSheet = 8,
    kFrameHeaderFooter = 9,
    kFramePlainText = 10,
    kFrameNumbering = 11,
    kFrameFootnote = 15,
    kFrameInfo = 16,
};

inline constexpr int32_t kPendingDateNone = 57;
inline constexpr int32_t kFontNameMax = 80;
inline constexpr int32_t kStyleNameMax = 63;

// Openers; NULL when memory fails (or, for a bookmark, the token is no bookmark word).
EtxReaderFrame* EtxOpenColorTable();
EtxReaderFrame* EtxOpenFontTable(EtxReaderState* state);
EtxReaderFrame* EtxOpenStyleSheet();
EtxReaderFrame* EtxOpenNumberingLevel(const EtxToken* token);
EtxReaderFrame* EtxOpenInfo(EtxReaderState* state);
EtxReaderFrame* EtxOpenText(EtxObject* string);
EtxReaderFrame* EtxOpenBookmark(EtxObject* container, const EtxToken* token);
EtxReaderFrame* EtxOpenAnnotation(EtxObject* container, int16_t number);
EtxReaderFrame* EtxOpenField(EtxObject* container);
EtxReaderFrame* EtxOpenFormField(EtxObject* container);
EtxReaderFrame* EtxOpenFootnote(EtxObject* container);
EtxReaderFrame* EtxOpenHeaderFooter(const EtxToken* token);

// A date-time object (kinds 5, 8, 32, 33) of \yr \mo \dy \hr \min \sec; NULL for another
// kind or when memory fails.
EtxObject* EtxMakeDateTime(int32_t kind, EtxReaderState* state);
struct EtxDateTime {
    uint16_t year, month, day, hour, minute, second;
};
const EtxDateTime* EtxDateTimeOf(EtxObject* object);

// Header and footer objects (kind 43): the type code (0-15) and the content list.
EtxObject* EtxHeaderFooterCreate(int32_t type, EtxObject* content);
int32_t EtxHeaderFooterType(EtxObject* object);
EtxObject* EtxHeaderFooterContent(EtxObject* object);

// Bookmark objects (kind 4): 1 end, 0 start, -1 not a bookmark; the name (NUL-terminated).
int32_t EtxBookmarkIsEnd(EtxObject* object);
const char* EtxBookmarkName(EtxObject* object);

// Annotation objects (kind 0): the content, the number and the id and author strings.
EtxObject* EtxAnnotationContent(EtxObject* object);
int32_t EtxAnnotationNumber(EtxObject* object);
const char* EtxAnnotationId(EtxObject* object);
const char* EtxAnnotationAuthor(EtxObject* object);

// Opens the reader of a destination word that the dispatch table holds; 0 when the word
// has none here (the caller skips it), 1 opened, -2 memory.
int32_t EtxOpenTableDestination(EtxReaderFrame** stack, const EtxToken* token, EtxReaderState* state);
// The same for the words the group frame routes itself (\annotation, \bkmkstart, \bkmkend,
// \field, \footnote, \formfield) over the frame's container.
int32_t EtxOpenContentDestination(EtxReaderFrame** stack, const EtxToken* token, EtxReaderState* state,
                                  EtxObject* container);
int32_t EtxIsContentDestination(int32_t id);

// The group handling of the destination readers: a group start pushes a property level, an
// end pops one above the reader's own; 1 when the end closes the reader's group, else 0
// (*r -2 when memory fails).
int32_t EtxReaderGroup(int32_t* depth, int32_t id, EtxReaderState* state, int32_t* r);

FrameRoutine EtxDestinationRoutine(int32_t type);
FrameCleanup EtxDestinationCleanup(int32_t type);

// ASCII85 text into `out` (room for four bytes per input character); the byte count.
// Characters outside "!" to "u" (and "z" only between groups) are ignored; a final group of
// one character gives nothing.
int32_t EtxAscii85Decode(const char* text, int32_t length, uint8_t* out);

}  // namespace etx
