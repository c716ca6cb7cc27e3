// The group reader (frame type 0) that turns ordinary content into objects, the skipped
// destination (frame type 17) and the routing of control words to properties, objects and
// destination readers.
#pragma once

#include "etxsrc.h"

#include <cstdint>

namespace etx {

struct EtxGroupFrame {
    uint32_t flags;  // bit 0 outermost, bit 1 list-text mode, bit 2 a \* is pending
    EtxObject* container;
    EtxObject* section;
    int32_t depth;
    EtxSource* source;
    char* text;
    int32_t length;
    int32_t capacity;
    EtxObject* font;
    uint32_t wide;  // bit 0 the pending text is 16-bit
};

struct EtxSkipFrame {
    int32_t depth;
    int32_t ignoreAll;
};

// A group frame over the container (one more reference); NULL when memory fails.
EtxReaderFrame* EtxGroupFrameCreate(EtxObject* container, int32_t outermost, EtxSource* source);
EtxGroupFrame* GroupFrameOf(EtxReaderFrame* frame);

FrameRoutine EtxFrameRoutine(int32_t type);
FrameCleanup EtxFrameCleanupRoutine(int32_t type);

int32_t EtxDispatchControlWord(EtxReaderFrame** stack, const EtxToken* token, EtxReaderState* state);
int32_t EtxOpenDestination(EtxReaderFrame** stack, const EtxToken* token, EtxReaderState* state);
// A skip frame; NULL when memory fails.
EtxReaderFrame* EtxSkipDestination(const EtxToken* token, EtxReaderState* state, int32_t ignoreAll);
// 0 added, 1 dropped as hidden.
int32_t EtxAppendObject(EtxGroupFrame* frame, EtxObject* object, EtxReaderState* state, int32_t force);
int32_t EtxAddSpecialCharacter(EtxGroupFrame* frame, const EtxToken* token, EtxReaderState* state, int32_t flag);
void EtxLinkParagraphFrame(EtxObject* object, EtxObject* description, EtxReaderState* state);

// The column tables: the property of column (1-based) in the table of the word, or -1 for
// columns 21 to 24 and words without a table.
int32_t EtxColumnProperty(int32_t word, int32_t column);
// The section break kind after \sect from up to nine following tokens.
int32_t EtxScanBreakKind(const EtxToken* tokens, int32_t count, EtxObject* previousSection);

// Text deleted by a tracked change that is not to be shown.
int32_t EtxDeletedHidden(EtxReaderState* state);

}  // namespace etx
