// The text source, its reader stack and delayed reading.
#include "etxsrc.h"
#include "etxodoc.h"
#include "etxosect.h"
#include "etxrdr.h"
#include "rtfctlwd.h"
#include "rtfscan.h"

#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

// Live delay objects of sources with the limit flag; one plain integer, as the host has one
// thread.
int32_t g_limitedDelays = 0;

constexpr uint16_t kMemoryError = 1271, kMemoryWarning = 1262;
constexpr int32_t kMemoryMarginKB = 5;
constexpr int32_t kMessageShowBit = 0x02;

struct DelayBody {
    EtxDelayObject d;
};
// Callers also pass objects that may not be delays and take a null result as the sign of that.
DelayBody* DB(EtxObject* o) { return reinterpret_cast<DelayBody*>(DelayOf(o)); }

// Ends a delay when its object is released. The source is dereferenced here, so a delay must not
// keep a pointer to a destroyed one; EtxSrcDestroy clears the pointer in delays that others still
// hold.
int32_t DelayRelease(EtxObject* o) {
    DelayBody* b = DB(o);
    if (!b) return 0;
    EtxDelayObject& d = b->d;
    if (d.source) {
        // Bit 1 of delayFlags is set while EtxResumeDelay removes a finished delay, whose reader
        // is closed already or belongs to the next delay. Otherwise the reader is closed here.
        if (!(d.source->delayFlags & 2) && d.closeCallback && d.readerState) d.closeCallback(d.readerState);
        d.closeCallback = nullptr;
    }
    // The counted mark pairs each increase of the global count with one decrease.
    if (b->d.counted) {
        --g_limitedDelays;
        b->d.counted = 0;
    }
    if (d.position && d.positionRelease) d.positionRelease(d.position);
    d.position = nullptr;
    EtxReaderStateRelease(d.state);
    d.state = nullptr;
    return 0;
}

int32_t SrcAppendThunk(void* source, const EtxToken* tokens, int32_t count) {
    return EtxSrcAppendTokens(static_cast<EtxSource*>(source), tokens, count);
}

// Feeds an array in slices whose count fits the 16-bit count of the append in progress.
// The answer of the last slice; *left the tokens not read when it paused.
int32_t Feed(EtxSource* s, const EtxToken* tokens, int32_t count, int32_t* left) {
    int32_t r = 0;
    // The stack can run empty inside a slice, when the outermost group closes. The remaining
    // tokens are then not read and the reported rest is 0.
    while (count > 0 && s->stack) {
        const int32_t slice = count < kAppendSlice ? count : kAppendSlice;
        s->appendCount = int16_t(slice);
        int32_t used = 0;
        r = EtxReadTokens(&s->stack, tokens, slice, s->state, &used);
        // A value of -1 means that nobody is counting; EtxResumeDelay starts the count by setting
        // it to 0.
        if (s->counted != -1) s->counted += s->appendCount;
        if (r == -2 || r == 1) {
            // The rest is measured over the whole array and not just the slice: with 10 tokens
            // still to feed and 4 of them used, 6 are left.
            if (left) *left = count - used;
            return r;
        }
        tokens += slice;
        count -= slice;
    }
    if (left) *left = 0;
    return r;
}

// A pause leaves its delay in the container being filled, which is that of the group frame on top.
// With another kind of frame there, or none, the root is used.
EtxObject* RootContainer(EtxSource* s) {
    if (s->stack && s->stack->type == kFrameGroup) return GroupFrameOf(s->stack)->container;
    return s->root;
}

// The delay a pause left at the end of a container: the document object's previous sibling.
EtxObject* PausedDelay(EtxObject* container) {
    EtxObject* last = etxobj_LastChild(container);
    if (!last || last->kind != kPageSetup) return nullptr;
    // Siblings form a ring through their container, so a first child may have the container as its
    // predecessor; that is not a delay.
    EtxObject* prev = last->prev;
    return prev && prev != container && prev->kind == kDelay ? prev : nullptr;
}

// Set while a delay is being resumed. It is shared by all sources, so a resume started from inside
// another one is refused.
int32_t g_resuming = 0;

}  // namespace

int32_t EtxLimitedDelayCount() { return g_limitedDelays; }

void FillSourceRoutines(KindRoutines* t) { t[kDelay].release = DelayRelease; }

EtxReaderFrame* EtxFrameCreate(int32_t type, int32_t bodySize) {
    if (bodySize < 0) return nullptr;
    // The body follows the frame header in one zeroed block. Cleanup routines depend on the zeroes
    // to recognise a body that was not filled in.
    auto* f = static_cast<EtxReaderFrame*>(
        RMM_CallocName(1, sizeof(EtxReaderFrame) + size_t(bodySize), "etxsrc.c", __LINE__));
    if (f) f->type = type;
    return f;
}

void EtxFrameDestroy(EtxReaderFrame* f) {
    if (!f) return;
    if (f->type >= 0 && f->type < kFrameTypes)
        if (FrameCleanup c = EtxFrameCleanupRoutine(f->type)) c(f);
    RMM_Free(f);
}

int32_t EtxPushFrames(EtxReaderFrame** stack, EtxReaderFrame* chain) {
    // A null chain is refused with -1, which lets callers pass the result of a frame constructor
    // directly and test for failed memory once.
    if (!stack || !chain) return -1;
    EtxReaderFrame* last = chain;
    while (last->below) last = last->below;
    // A chain may hold several frames. Its head becomes the top of the stack, and its last frame
    // is linked to the old top.
    last->below = *stack;
    *stack = chain;
    return 0;
}

int32_t EtxPopFrame(EtxReaderFrame** stack) {
    if (!stack || !*stack) return -1;
    EtxReaderFrame* f = *stack;
    *stack = f->below;
    EtxFrameDestroy(f);
    return 0;
}

// Offers the tokens to the frame on top until they are used up, the stack is empty, or a routine
// answers -2 for failure or 1 for a pause. With -1 the loop goes on, so a token that a closing
// frame left unread is offered to the frame below.
int32_t EtxReadTokens(EtxReaderFrame** stack, const EtxToken* tokens, int32_t count, EtxReaderState* state,
                      int32_t* consumed) {
    const EtxToken* p = tokens;
    int32_t n = count;
    int32_t r = 0;
    while (n > 0 && *stack && r != -2 && r != 1) {
        EtxReaderFrame* top = *stack;
        const int32_t type = top->type;
        FrameRoutine fn = type >= 0 && type < kFrameTypes ? EtxFrameRoutine(type) : nullptr;
        // A frame without a routine cannot read anything. It is dropped, and the token goes to the
        // next frame.
        if (!fn) {
            EtxPopFrame(stack);
            r = -1;
            continue;
        }
        const int32_t before = n;
        r = fn(stack, &p, &n, state);
        // A routine that neither read nor changed the stack would loop for ever.
        if (r == 0 && n == before && *stack == top) r = -2;
    }
    if (consumed) *consumed = count - n;
    return r;
}

void EtxEndOfStream(EtxReaderFrame** stack, EtxReaderState* state) {
    static const EtxToken kEnd{ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0};
    while (*stack) {
        EtxReaderFrame* top = *stack;
        // One closing brace is fed again and again, as often as the open groups need. A frame that
        // ends without consuming it passes it down within the same call.
        const int32_t r = EtxReadTokens(stack, &kEnd, 1, state, nullptr);
        // A frame that cannot close (its object could not be made) is dropped, so that the
        // end always empties the stack.
        if ((r == -2 || r == 1) && *stack == top) EtxPopFrame(stack);
    }
}

EtxSource* EtxSrcCreate(const void* loadHeader, uint32_t formatCode) {
    auto* s = static_cast<EtxSource*>(RMM_CallocName(1, sizeof(EtxSource), "etxsrc.c", __LINE__));
    if (!s) return nullptr;
    // Bit 0 makes EtxSrcAppendTokens drop the very first token it is given.
    s->flags = 1;
    s->format = formatCode;
    s->counted = -1;
    etxobj_SetDelayResolver(EtxResumeDelay);
    s->root = etxgroup_Create();
    s->state = EtxReaderStateCreate(loadHeader, formatCode);
    if (s->root && s->state) {
        s->state->body = s->root;
        s->stack = EtxGroupFrameCreate(s->root, 1, s);
    }
    // One test covers all three parts: the allocation is zeroed, so whatever could not be made is
    // null and EtxSrcDestroy handles the partly built source.
    if (!s->root || !s->state || !s->stack) {
        EtxSrcDestroy(s);
        return nullptr;
    }
    return s;
}

void EtxSrcDestroy(EtxSource* s) {
    if (!s) return;
    rtfparse_ScannerDestroy(s->parser);
    s->parser = nullptr;
    while (s->stack) EtxPopFrame(&s->stack);
    // A paused delay that someone else still holds would outlive the source: its reader is
    // closed now and it forgets the source.
    if (s->root && s->delaysMade) {
        // Delays held by the tree alone are left out. They go with the root below, while the
        // source still exists, and DelayRelease closes their readers then.
        for (EtxObject* c = etxobj_FirstChild(s->root); c && c != s->root; c = c->next) {
            DelayBody* b = DB(c);
            if (!b || c->refCount < 2 || b->d.source != s) continue;
            if (b->d.closeCallback && b->d.readerState) b->d.closeCallback(b->d.readerState);
            b->d.closeCallback = nullptr;
            // With the source forgotten, the later release of this delay neither touches freed
            // memory nor closes the reader a second time.
            b->d.source = nullptr;
        }
    }
    etxobj_Release(s->root);
    s->root = nullptr;
    etxobj_Release(s->carriedDocument);
    s->carriedDocument = nullptr;
    EtxReaderStateRelease(s->state);
    RMM_Free(s);
}

int32_t EtxSrcAppendTokens(EtxSource* s, const EtxToken* tokens, int32_t count) {
    if (!s) return -1;
    // A null array marks the end of the input: all open groups are closed. After that the stack is
    // empty, and further tokens are answered with -1.
    if (!tokens) {
        EtxEndOfStream(&s->stack, s->state);
        return 0;
    }
    if (!s->stack) return -1;
    if (count <= 0) return 0;
    if (s->flags & 1) {
        s->flags &= ~1u;
        ++tokens;
        --count;
        if (count == 0) return 0;
    }
    if (COM_MemoryCheckKB(kMemoryError, kMemoryWarning, kMemoryMarginKB) != 0) {
        // The failures that follow are not to be shown one by one.
        MSG_ChangeMode(MSG_GetCurMode() & ~kMessageShowBit);
        return -1;
    }
    int32_t left = 0;
    const int32_t r = Feed(s, tokens, count, &left);
    if (r == 1) {
        // The tokens past the paused slice stay with the delay too.
        if (EtxObject* d = PausedDelay(RootContainer(s))) DelayOf(d)->count = left;
        return 0;
    }
    // A pause and a dropped frame both count as success; -2 is the one result reported as an
    // error.
    return r == -2 ? -1 : 0;
}

int32_t EtxSrcAppendRtf(EtxSource* s, const char* text, int32_t length) {
    if (!s) return -1;
    if (!text) return EtxSrcAppendTokens(s, nullptr, 0);
    if (!s->parser) {
        s->parser = rtfparse_ScannerCreate(s, ScannerHooks{SrcAppendThunk, rtfparse_TokenLookupInfoByName});
        if (!s->parser) return -1;
    }
    // The scanner's tokens and the caller's text are gone when this returns, so an RTF
    // append reads to its end; the delay mark stays for token callers.
    const int32_t was = s->scanning;
    // The mark makes EtxDelayAllowed refuse pauses during the scan. The earlier value is put back
    // afterwards, so an append inside another one does not clear the mark too soon.
    s->scanning = 1;
    const int32_t r = rtfparse_ScannerAppend(s->parser, text, length);
    s->scanning = was;
    return r;
}

EtxObject* EtxSrcQueryDelay(EtxSource* s) { return s && s->root ? PausedDelay(s->root) : nullptr; }

void EtxSrcCreateDelayObjB(DelayContinue next, DelayClose close, void* readerState, EtxSource* source,
                           EtxObject* delay) {
    DelayBody* b = DB(delay);
    if (!b) return;
    b->d.continueCallback = next;
    b->d.closeCallback = close;
    b->d.readerState = readerState;
    b->d.source = source;
    if (source) ++source->delaysMade;
    // The delay joins the global count once, however often it is set up, because its own mark is
    // tested first.
    if (source && source->limitDelays && !b->d.counted) {
        b->d.counted = 1;
        ++g_limitedDelays;
    }
}

int32_t EtxDelayAllowed(const EtxSource* s) {
    if (!s || !(s->delayFlags & 1) || s->scanning) return 0;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (sys && sys->logErrors == -1) return 0;
    if (s->limitDelays && g_limitedDelays >= kMaxLimitedDelays) return 0;
    return 1;
}

EtxObject* EtxDelayCreate(EtxSource* s, const EtxToken* next, int32_t left) {
    EtxObject* o = etxobj_Create(kDelay, int32_t(sizeof(DelayBody)));
    if (!o) return nullptr;
    DelayBody* b = static_cast<DelayBody*>(Body(o));
    b->d.magic = kDelayMagic;
    b->d.state = s->state;
    // The delay owns a reference of the reader state, which DelayRelease gives back, so the state
    // can outlive the source.
    EtxReaderStateAddRef(s->state);
    b->d.tokens = next;
    b->d.count = left;
    b->d.source = s;
    ++s->delaysMade;
    return o;
}

// Hands out the document object that goes into the tree. With the flag set, at a pause, the source
// keeps one reference and the caller gets another, so the same object can move to the new end
// later. Without the flag, the source gives its reference away and carries nothing on.
EtxObject* EtxDocumentObjectForSource(EtxSource* s, int32_t flag) {
    if (!s) return nullptr;
    EtxObject* doc = s->carriedDocument;
    if (!doc) {
        doc = EtxDocumentCreate(s->state);
        if (!doc) return nullptr;
    } else {
        if (etxobj_IsLinked(doc)) {
            // Still in the tree from the last pause: the tree's reference goes with it.
            etxobj_Unlink(doc);
            // After a pause there are two references, the source's and the tree's. Unlinking and
            // releasing leaves the source's one, which is cloned or handed over below.
            etxobj_Release(doc);
        }
        if (EtxObject* section = EtxSectionCreate(s->state)) {
            // The reused document gets a fresh section. If that cannot be made, it keeps the
            // section it has.
            EtxDocumentSetSection(doc, section);
            etxobj_Release(section);
        }
    }
    doc->next = doc->prev = doc->parent = nullptr;
    if (flag) {
        s->carriedDocument = doc;
        return etxobj_Clone(doc);
    }
    s->carriedDocument = nullptr;
    return doc;
}

void EtxSetDelayPosition(EtxObject* delay, void* position, void (*release)(void*), void (*invalidate)(void*)) {
    EtxDelayObject* d = DelayOf(delay);
    // Null and the pointer with all bits set are refused as positions. Nothing is stored then, so
    // the position remains the caller's.
    if (!d || !position || position == reinterpret_cast<void*>(~uintptr_t(0))) return;
    if (d->position && d->positionRelease) d->positionRelease(d->position);
    d->position = position;
    d->positionRelease = release;
    d->positionInvalidate = invalidate;
}

// Continues reading where a delay paused it: first the tokens left over, then whatever the
// continue callback supplies. It ends with a new delay that inherits the reader, or with all
// groups closed and the reader closed. In both cases the old delay is removed.
int32_t EtxResumeDelay(EtxObject* o) {
    DelayBody* b = DB(o);
    if (!b || !b->d.source || g_resuming) return -1;
    EtxSource* s = b->d.source;
    // New content goes into the container of the frame on top, so that frame must be a group;
    // otherwise nothing has been changed yet.
    if (!s->stack || s->stack->type != kFrameGroup) return -1;
    g_resuming = 1;
    EtxDelayObject& d = b->d;
    if (d.position && d.positionInvalidate) d.positionInvalidate(d.position);
    EtxObject* container = GroupFrameOf(s->stack)->container;
    // What the pause added after the delay (the carried document object) goes.
    for (EtxObject* last = etxobj_LastChild(container); last && last->kind != kDelay;
         last = etxobj_LastChild(container))
        etxobj_Remove(last);
    const EtxToken* tokens = d.tokens;
    int32_t count = d.count;
    EtxObject* again = nullptr;
    for (;;) {
        s->counted = 0;
        // Pauses are forbidden while the callback runs and allowed again just before the tokens
        // are fed.
        s->delayFlags &= ~1u;
        if (count == 0) {
            const EtxToken* t = nullptr;
            int16_t c = 0;
            // A result other than 0 means that there is no more input. An empty batch with result
            // 0 is not the end, and the callback is asked again.
            if (!d.continueCallback || d.continueCallback(d.readerState, &t, &c) != 0) break;
            tokens = t;
            count = t && c > 0 ? c : 0;
            if (count == 0) continue;
        }
        s->delayFlags |= 1;
        // This delay does not count while its tokens are read. At the limit, EtxDelayAllowed would
        // otherwise refuse the new pause that is about to take its place.
        if (b->d.counted) --g_limitedDelays;
        int32_t left = 0;
        const int32_t r = Feed(s, tokens, count, &left);
        if (b->d.counted) ++g_limitedDelays;
        if (r == 1) {
            again = PausedDelay(container);
            if (again == o) again = nullptr;
            // The new delay knows just its own slice, so it is given the rest of the whole array,
            // as in EtxSrcAppendTokens.
            if (again) DelayOf(again)->count = left;
            break;
        }
        if (r == -2 || !s->stack) break;
        count = 0;
    }
    if (!again) {
        // Closing the open groups must not start another pause, since no reader would be left to
        // continue it.
        s->delayFlags &= ~1u;
        EtxEndOfStream(&s->stack, s->state);
        if (d.closeCallback && d.readerState) d.closeCallback(d.readerState);
    } else {
        DelayBody* n = DB(again);
        // The reader and its position move to the new delay, which keeps its own tokens and count.
        // Clearing the old position stops DelayRelease from freeing what the new delay now uses.
        n->d.continueCallback = d.continueCallback;
        n->d.closeCallback = d.closeCallback;
        n->d.readerState = d.readerState;
        n->d.position = d.position;
        n->d.positionRelease = d.positionRelease;
        n->d.positionInvalidate = d.positionInvalidate;
        d.position = nullptr;
        if (s->limitDelays && !n->d.counted) {
            n->d.counted = 1;
            ++g_limitedDelays;
        }
    }
    // Cleared before the removal, because the reader is either closed already or owned by the new
    // delay.
    d.closeCallback = nullptr;
    d.continueCallback = nullptr;
    s->delayFlags |= 2;
    // The object may be destroyed here, so neither b nor d is used after this line.
    etxobj_Remove(o);
    s->delayFlags &= ~2u;
    g_resuming = 0;
    return 0;
}

}  // namespace etx
