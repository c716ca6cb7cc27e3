// The text source: the entry through which a document reader hands tokens (or raw RTF) to
// the library, the stack of reader frames that turns them into the object tree, and the
// delay objects (kind 55) that let a long document be read only as far as layout asks.
//
// Ownership: a source owns its reader state, its root list (kind 42), its frames, the
// carried document object and its RTF scanner. Token arrays stay the caller's; a paused
// array must stay valid until the reader's continue callback is asked for the next one or
// its close callback runs.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include "vx/etx_token.h"

#include <cstdint>

namespace etx {

struct RtfScanner;

inline constexpr int32_t kFrameTypes = 18;
inline constexpr int32_t kFrameGroup = 0;
inline constexpr int32_t kFrameSkip = 17;
inline constexpr int32_t kPauseTokens = 500;
inline constexpr int32_t kMaxLimitedDelays = 4;
// The count of the append in progress is 16-bit; longer arrays are read in slices.
inline constexpr int32_t kAppendSlice = 32767;

struct EtxReaderFrame {
    EtxReaderFrame* below;
    int32_t type;
};
inline void* FrameBody(EtxReaderFrame* f) { return f + 1; }

// A frame's token routine: consumes tokens by advancing *tokens and lowering *count.
// 0 normal, -1 the frame ended (the ending token left), 1 paused, -2 failed.
using FrameRoutine = int32_t (*)(EtxReaderFrame** stack, const EtxToken** tokens, int32_t* count,
                                 EtxReaderState* state);
using FrameCleanup = void (*)(EtxReaderFrame* frame);

struct EtxSource {
    EtxReaderState* state;
    uint32_t flags;  // bit 0 first append still to come
    EtxObject* root;
    EtxReaderFrame* stack;
    uint32_t format;
    EtxObject* carriedDocument;
    uint32_t delayFlags;  // bit 0 delayed reading active, bit 1 a resumed delay being released
    int32_t counted;      // tokens since counting started; -1 before
    int16_t appendCount;
    int32_t limitDelays;
    RtfScanner* parser;
    int32_t scanning;  // an RTF append is in progress: it never pauses
    int32_t delaysMade;  // delays that named this source; none: no walk of the tree at the end
};

// Reader callbacks of a paused array.
using DelayContinue = int32_t (*)(void* readerState, const EtxToken** tokens, int16_t* count);
using DelayClose = void (*)(void* readerState);

inline constexpr uint32_t kDelayMagic = 0x444C4159;  // objects of kind 55 made elsewhere lack it

struct EtxDelayObject {
    uint32_t magic;
    EtxReaderState* state;
    const EtxToken* tokens;
    int32_t count;  // 32-bit, so that a long paused array keeps its tail
    DelayContinue continueCallback;
    DelayClose closeCallback;
    void* readerState;
    EtxSource* source;
    void* position;                     // the layout's saved position, or NULL
    void (*positionRelease)(void*);     // how the layout gives it back
    void (*positionInvalidate)(void*);  // marks the position's document for a new layout
    int32_t counted;                    // this delay is in the process's limited count
};
inline EtxDelayObject* DelayOf(EtxObject* o) {
    auto* d = o && o->kind == kDelay ? static_cast<EtxDelayObject*>(Body(o)) : nullptr;
    return d && d->magic == kDelayMagic ? d : nullptr;
}

EtxSource* EtxSrcCreate(const void* loadHeader, uint32_t formatCode);
void EtxSrcDestroy(EtxSource* source);
int32_t EtxSrcAppendTokens(EtxSource* source, const EtxToken* tokens, int32_t count);
int32_t EtxSrcAppendRtf(EtxSource* source, const char* text, int32_t length);
EtxObject* EtxSrcQueryDelay(EtxSource* source);
void EtxSrcCreateDelayObjB(DelayContinue next, DelayClose close, void* readerState, EtxSource* source,
                           EtxObject* delay);
// Live delay objects of sources with the limit flag, in the process.
int32_t EtxLimitedDelayCount();

EtxReaderFrame* EtxFrameCreate(int32_t type, int32_t bodySize);
void EtxFrameDestroy(EtxReaderFrame* frame);
int32_t EtxPushFrames(EtxReaderFrame** stack, EtxReaderFrame* chain);
int32_t EtxPopFrame(EtxReaderFrame** stack);
int32_t EtxReadTokens(EtxReaderFrame** stack, const EtxToken* tokens, int32_t count, EtxReaderState* state,
                      int32_t* consumed);
void EtxEndOfStream(EtxReaderFrame** stack, EtxReaderState* state);

// Pausing is possible for this source now.
int32_t EtxDelayAllowed(const EtxSource* source);
EtxObject* EtxDelayCreate(EtxSource* source, const EtxToken* next, int32_t left);
// The carried document object with one more reference: flag 1 at a pause (kept in the
// source), flag 0 at the end of the outermost group (handed over). Links cleared.
EtxObject* EtxDocumentObjectForSource(EtxSource* source, int32_t flag);
int32_t EtxResumeDelay(EtxObject* delay);
void EtxSetDelayPosition(EtxObject* delay, void* position, void (*release)(void*), void (*invalidate)(void*));

void FillSourceRoutines(KindRoutines* table);

}  // namespace etx
