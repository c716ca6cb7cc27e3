// The picture and embedded-object readers.
#include "etxrdpic.h"
#include "etxrdshp.h"

#include "etxoembd.h"
#include "etxopict.h"
#include "etxrdest.h"
#include "etxrdr.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {


// Reads picture groups and embedded-object groups token by token, each in its own frame on the
// reader stack, and ends by appending one object to the frame's container. An opener makes the
// zeroed frame, the routine consumes tokens over as many calls as the input needs, and the cleanup
// releases what the frame still holds. Picture bytes pass from hexadecimal text or binary tokens
// into one growing block that becomes a picture object at the group's end. An object group hands
// the content of its result to a nested group frame. The routines return 0 to go on, -1 when their
// group closes and -2 on failure.
struct Words {
    int32_t picprop, objclass, result;
};
const Words& W() {
    static const Words w{EtxWordToken("picprop"), EtxWordToken("objclass"), EtxWordToken("result")};
    return w;
}

int32_t Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }


// An unknown destination counts without a look at the table; other ids must pass the range check
// before the lookup.
bool IsDestinationWord(int32_t id) {
    if (id == ETX_TOKEN_UNKNOWN_DEST) return true;
    if (id < 0 || id >= ETX_NAMED_WORDS) return false;
    const EtxControlWord* c = rtfparse_TokenLookupInfoById(id);
    return c && (c->kind == ETX_CW_DESTINATION || c->kind == ETX_CW_VALUED_DESTINATION);
}

template <typename T>
EtxReaderFrame* Make(int32_t type, T** body, EtxObject* container) {
    EtxReaderFrame* f = EtxFrameCreate(type, int32_t(sizeof(T)));
    *body = f ? static_cast<T*>(FrameBody(f)) : nullptr;
    if (*body) {
        // Depth starts at 1 for the group that holds the opening word: its start was read by the
        // frame below.
        std::memset(*body, 0, sizeof(T));
        (*body)->depth = 1;
        (*body)->container = etxobj_Clone(container);
    }
    return f;
}

int32_t PictureRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    auto* f = static_cast<EtxPictureFrame*>(FrameBody(self));
    bool star = false;
    while (*np > 0) {
        // A step below may have pushed a frame; that frame must read the next token, so this one
        // gives way until it is on top again.
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        const int32_t id = t->id;
        // The star holds for one token: it is taken over here and cleared, so only the word right
        // after it is treated as ignorable.
        const bool starred = star;
        star = false;
        int32_t r = 0;
        if (id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END) {
            if (EtxReaderGroup(&f->depth, id, st, &r) == 1) {
                EtxObject* picture = EtxPictureCreate(st, f->data, f->length, f->properties);
                if (!picture) return -2;
                // The pointer is cleared with the free, because the cleanup would otherwise free
                // the block a second time.
                RMM_Free(f->data);
                f->data = nullptr;
                f->length = f->capacity = 0;
                // A successful append hands the picture to the container; when it fails, or there
                // is no container, the reference is still this routine's to release.
                if (f->container && etxobj_AppendChild(f->container, picture) != 0) etxobj_Release(picture);
                else if (!f->container) etxobj_Release(picture);
                // The group end is left unread at *tp. The frame below counted this group's start
                // and needs the end to drop its own level.
                EtxPopFrame(stack);
                return -1;
            }
        } else if (id == ETX_TOKEN_BIN) {
            if (t->text && t->length > 0)
                r = EtxPictureAppend(f, static_cast<const uint8_t*>(t->text), uint32_t(t->length));
        } else if (id == ETX_TOKEN_TEXT) {
            if (t->text && t->length > 0) r = EtxPictureAppendHex(f, static_cast<const char*>(t->text), t->length);
        } else if (id == ETX_TOKEN_SYMBOL_STAR) {
            star = true;
        } else if (id == W().picprop) {
            // The shape properties of the picture: a shape read into the picture's list.
            ++*tp;
            // The word is consumed before the push, since the pushed frame starts at the token
            // after it, and the loop's own advance is passed over by the continue.
            --*np;
            if (!f->properties && !(f->properties = etxgroup_Create())) return -2;
            if (EtxPushFrames(stack, EtxOpenShape(f->properties, id, 1, nullptr, 0)) != 0) return -2;
            continue;
        } else if (IsDestinationWord(id) || (starred && (id == ETX_TOKEN_UNKNOWN || id >= ETX_NAMED_WORDS))) {
            // The identifiers and other destinations hold no picture data.
            ++*tp;
            --*np;
            // The last argument makes the skipped content inert: its control words do not reach
            // the reader state, so they cannot change the picture's size or cropping.
            if (EtxPushFrames(stack, EtxSkipDestination(t, st, 1)) != 0) return -2;
            continue;
        } else if (id < ETX_NAMED_WORDS) {
            r = EtxDispatchControlWord(stack, t, st);
        }
        // The allowance reached: the bytes that follow are dropped and the picture keeps
        // what it had.
        if (r == -2 && f->full) r = 0;
        // Only a real shortage of memory gets here, as reaching the allowance was turned into 0
        // above.
        if (r == -2) return -2;
        ++*tp;
        --*np;
    }
    return 0;
}

void PictureCleanup(EtxReaderFrame* fr) {
    auto* f = static_cast<EtxPictureFrame*>(FrameBody(fr));
    if (f->data) RMM_Free(f->data);
    f->data = nullptr;
    etxobj_Release(f->container);
    etxobj_Release(f->properties);
    f->container = f->properties = nullptr;
}

int32_t ObjectRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    auto* f = static_cast<EtxObjectFrame*>(FrameBody(self));
    const Words& w = W();
    while (*np > 0) {
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        const int32_t id = t->id;
        int32_t r = 0;
        if (id == ETX_TOKEN_GROUP_START || id == ETX_TOKEN_GROUP_END) {
            if (EtxReaderGroup(&f->depth, id, st, &r) == 1) {
                // The result is NULL when the group had no \result; the class is 0 when no class
                // name was read.
                EtxObject* embed = EtxEmbedCreate(f->result, st, f->objectClass);
                if (!embed) return -2;
                if (f->container && etxobj_AppendChild(f->container, embed) != 0) etxobj_Release(embed);
                else if (!f->container) etxobj_Release(embed);
                EtxPopFrame(stack);
                return -1;
            }
        } else if (id == w.objclass) {
            // Only a flag is set: the name comes as the next text token. Text that arrives without
            // the flag is ignored, which also drops the text of destinations that open no frame
            // here.
            f->takeClass = 1;
        } else if (id == ETX_TOKEN_TEXT) {
            if (f->takeClass) {
                f->takeClass = 0;
                f->objectClass =
                    EtxEmbedClassOf(static_cast<const char*>(t->text), t->text ? t->length : 0, st);
            }
        } else if (id == w.result) {
            EtxResetSection(st);
            EtxResetParagraph(st);
            EtxResetCharacter(st);
            // A second \result replaces the first, so the list held so far is released before the
            // new one is made.
            etxobj_Release(f->result);
            f->result = etxgroup_Create();
            // The group frame takes its own reference to the list, so this frame's pointer stays
            // good after the nested one closes. That frame leaves the closing group end unread,
            // and this routine then lowers its depth with it.
            EtxReaderFrame* g = f->result ? EtxGroupFrameCreate(f->result, 0, nullptr) : nullptr;
            if (!g) return -2;
            ++*tp;
            --*np;
            EtxPushFrames(stack, g);
            continue;
        } else if (id < ETX_NAMED_WORDS && !IsDestinationWord(id) && id != ETX_TOKEN_SYMBOL_STAR) {
            r = EtxDispatchControlWord(stack, t, st);
        }
        if (r == -2) return -2;
        ++*tp;
        --*np;
    }
    return 0;
}

void ObjectCleanup(EtxReaderFrame* fr) {
    auto* f = static_cast<EtxObjectFrame*>(FrameBody(fr));
    etxobj_Release(f->container);
    etxobj_Release(f->result);
    f->container = f->result = nullptr;
}

}  // namespace

int32_t EtxPictureAppend(EtxPictureFrame* f, const uint8_t* bytes, uint32_t count) {
    if (!f || !bytes || count == 0) return 0;
    // Once the allowance is reached each later append fails too, so no smaller chunk can slip in
    // after a gap.
    if (f->full) return -2;
    // The sum is made in 64 bits so that it cannot wrap before it is compared. A chunk that would
    // pass the allowance is dropped whole.
    const uint64_t need = uint64_t(f->length) + count;
    if (need > kMaxPictureBytes) {
        f->full = 1;
        return -2;
    }
    if (need > f->capacity) {
        // The first block is exact; later ones grow in steps of 32 KB.
        const uint64_t cap = f->data ? (need + 32768) / 32768 * 32768 : need;
        void* grown = f->data ? RMM_ReAllocName(f->data, size_t(cap), 1, "etxrdpic.c", __LINE__)
                              : RMM_AllocName(size_t(cap), 1, "etxrdpic.c", __LINE__);
        if (!grown) return -2;
        f->data = static_cast<uint8_t*>(grown);
        f->capacity = uint32_t(cap);
    }
    std::memcpy(f->data + f->length, bytes, count);
    f->length = uint32_t(need);
    return 0;
}

int32_t EtxPictureAppendHex(EtxPictureFrame* f, const char* text, int32_t length) {
    uint8_t chunk[128];
    int32_t n = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (Blank(c)) continue;
        // The first digit waits in the frame, not in a local, so a byte may be split between two
        // text tokens: "4" ending one and "d" starting the next give 0x4d. A digit still waiting
        // at the group's end adds nothing.
        if (!f->halfPending) {
            f->pendingDigit = uint8_t(c);
            f->halfPending = 1;
            continue;
        }
        f->halfPending = 0;
        const int32_t hi = Digit(char(f->pendingDigit)), lo = Digit(c);
        // A character that is no digit counts as zero in its place: "5g" gives 0x50, "g5" gives 5
        // and "gg" gives 0. The pairing of what follows is kept.
        chunk[n++] = uint8_t(hi < 0 ? (lo < 0 ? 0 : lo) : lo < 0 ? hi * 16 : hi * 16 + lo);
        // Bytes are gathered 128 at a time, so the append runs once for each full chunk and once
        // for the rest.
        if (n == int32_t(sizeof chunk)) {
            if (EtxPictureAppend(f, chunk, uint32_t(n)) != 0) return -2;
            n = 0;
        }
    }
    return n > 0 ? EtxPictureAppend(f, chunk, uint32_t(n)) : 0;
}

EtxReaderFrame* EtxOpenPicture(EtxObject* container) {
    EtxPictureFrame* d;
    return Make(kFramePicture, &d, container);
}

EtxReaderFrame* EtxOpenObject(EtxObject* container) {
    EtxObjectFrame* d;
    return Make(kFrameObject, &d, container);
}

FrameRoutine EtxPictureFrameRoutine(int32_t type) {
    return type == kFramePicture ? PictureRoutine : type == kFrameObject ? ObjectRoutine : nullptr;
}

FrameCleanup EtxPictureFrameCleanup(int32_t type) {
    return type == kFramePicture ? PictureCleanup : type == kFrameObject ? ObjectCleanup : nullptr;
}

}  // namespace etx
