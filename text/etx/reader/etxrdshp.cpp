// The shape reader: property names and values by type, nested shapes, shape text and the
// pictures of shape values.
#include "etxrdshp.h"

#include "etxrdpic.h"
#include "etxrdr.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace etx {

namespace {

// Turns the tokens of a shape group into a shape object inside a container. EtxOpenShape sets up a
// ShapeReader for a frame, and ShapeRoutine then counts braces, gathers names and values as text
// and hands finished values to FinishValue, which fills the reader's description itself or through
// EtxShapeStoreValue. At the closing brace MakeShape builds the object from that description. A
// group is built earlier: MakeGroup makes its object at the first member, so that members have a
// container to go into. Pictures, shape text and members are read by frames pushed on top, into
// containers that the reader holds until the shape takes them.
int32_t Tok(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId; }

struct Words {
    int32_t shp, shpgrp, shpinst, sp, sn, sv, shptxt, shprslt, pict;
};
const Words& W() {
    // The ids come from the control word table, so they are looked up by name once, at the first
    // call, and kept for later tokens.
    static const Words w{Tok("shp"), Tok("shpgrp"), Tok("shpinst"), Tok("sp"), Tok("sn"), Tok("sv"), Tok("shptxt"),
                         Tok("shprslt"), Tok("pict")};
    return w;
}

struct ShapeReader {
    uint32_t flags;  // bit 0 group, bit 1 picture properties, bit 2 a name is expected, bit 3 group object made
    int32_t depth;
    // Both compare against depth at a closing brace. In {\shp{\sp{\sn x}{\sv 1}}} the reader
    // starts at depth 1, \sp stands at 2 and both \sn and \sv at 3, so the brace that arrives at
    // depth 3 ends the name or the value.
    int32_t nameDepth, valueDepth;  // the depth a name or value group opened at; 0 none
    int32_t property, type;
    int32_t nesting;
    int32_t child;  // a member of a group: positioned by its group, never by shape words
    std::string text;
    std::u16string wide;
    EtxObject* container;         // one reference
    EtxObject* members;           // the group's container
    EtxObject* pictures;          // the picture container of the value being read
    EtxObject* shapeText;         // \shptxt content
    EtxObject* group;             // the group shape once made
    ShapeDescription desc;
};

// The frame body holds a pointer and not the reader itself: frames are zeroed raw memory released
// with RMM_Free, while the strings in ShapeReader need their constructor and destructor.
ShapeReader* ReaderOf(EtxReaderFrame* f) { return *static_cast<ShapeReader**>(FrameBody(f)); }

// Signed decimal numbers: a minus directly before digits is a sign; anything else separates.
std::vector<int64_t> Numbers(const char* s, int32_t n, size_t limit) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < n && out.size() < limit;) {
        // "5-3" gives 5 and -3, and "- 3" gives 3, because the minus there has no digit directly
        // after it. The bounds test comes first, so a minus at the very end is not looked past.
        const bool neg = s[i] == '-' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9';
        if (neg) ++i;
        if (s[i] < '0' || s[i] > '9') {
            ++i;
            continue;
        }
        int64_t v = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            // Growth stops once v reaches 2 to the 40th. One digit added just below that gives
            // about 1.1e13, so 64 bits cannot overflow, while the result is still far outside 32
            // bits and Clamp32 pins it to the limit. The remaining digits are consumed without
            // effect.
            if (v < (int64_t(1) << 40)) v = v * 10 + (s[i] - '0');
            ++i;
        }
        out.push_back(neg ? -v : v);
    }
    return out;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The offset counts bytes from the start of the description. The int32_t pointer suits plain
// numbers; callers cast it again for point lists, segment lists, character fields and picture
// slots.
int32_t* FieldOf(ShapeDescription* d, const ShapePropertyInfo* p) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(d) + p->offset);
}

// Runs when a value group closes. Wide text and pictures are stored here because they arrive
// outside the plain text buffer; other known types go through EtxShapeStoreValue. An unknown
// property stores nothing, but the buffers are emptied in every case so that the next value starts
// clean.
void FinishValue(ShapeReader* r) {
    ShapeDescription* d = &r->desc;
    const ShapePropertyInfo* p = etxoshp_Property(r->property);
    if (p && p->type == kSpString16) {
        // 16-bit text keeps a leading 0xFEFF.
        std::u16string u = r->wide;
        // Without Unicode tokens the plain bytes are widened one to one, so the byte 0x41 becomes
        // 0x0041.
        if (u.empty())
            for (unsigned char ch : r->text) u.push_back(char16_t(ch));
        // An empty or too long text leaves the earlier one in place. The limit keeps the stored
        // length, which counts the leading mark, at 32767 or less: "abc" is stored with
        // unicodeLength 4.
        if (!u.empty() && u.size() < 32767) {
            delete[] d->unicodeText;
            d->unicodeText = new (std::nothrow) uint16_t[u.size() + 1];
            if (d->unicodeText) {
                d->unicodeText[0] = 0xFEFF;
                std::memcpy(d->unicodeText + 1, u.data(), u.size() * 2);
                d->unicodeLength = int32_t(u.size() + 1);
            } else {
                d->unicodeLength = 0;
            }
        }
    } else if (p && p->type == kSpPicture) {
        EtxObject* picture = nullptr;
        // The sibling walk stops at the container itself as well as at null. There is no early
        // exit, so the last picture in the container wins.
        if (r->pictures)
            for (EtxObject* o = etxobj_FirstChild(r->pictures); o && o != r->pictures; o = etxobj_Next(o))
                if (o->kind == kPicture) picture = o;
        if (picture) {
            // The slot takes a reference of its own, since the container that holds the picture is
            // released at the end of this function.
            auto** slot = reinterpret_cast<EtxObject**>(FieldOf(d, p));
            etxobj_Release(*slot);
            *slot = etxobj_Clone(picture);
        }
    } else if (p) {
        EtxShapeStoreValue(d, r->property, r->text.data(), int32_t(r->text.size()));
    }
    etxobj_Release(r->pictures);
    r->pictures = nullptr;
    r->text.clear();
    r->wide.clear();
}

void Append(ShapeReader* r, const char* s, int32_t n) {
    if (!s || n <= 0) return;
    // The length is capped before the subtraction so that the unsigned result cannot wrap. A piece
    // that crosses the limit is cut to fit, and later pieces add nothing.
    const size_t room = size_t(kShapeValueMax) - std::min(r->text.size(), size_t(kShapeValueMax));
    r->text.append(s, std::min(size_t(n), room));
}

// The shape at the end of the frame, added to the container.
int32_t MakeShape(ShapeReader* r, EtxReaderState* st) {
    EtxObject* shape = r->group;
    // Each object is taken out of the reader before it is passed on, so that ShapeCleanup does not
    // release it a second time.
    r->group = nullptr;
    if (!shape) {
        EtxObject* text = r->shapeText;
        r->shapeText = nullptr;
        EtxObject* members = r->members;
        r->members = nullptr;
        shape = etxoshp_Create(&r->desc, text, members, st);
        if (!shape) return -2;
    }
    // After a successful append the container keeps the reference. A shape that is nested too
    // deep, has no container or is refused by it is released, and the answer is still 0, so
    // reading goes on without it.
    if (r->nesting > kShapeMaxNesting || !r->container || etxobj_AppendChild(r->container, shape) != 0)
        etxobj_Release(shape);
    return 0;
}

// The group shape made once, at its first member, from the description as read so far.
int32_t MakeGroup(ShapeReader* r, EtxReaderState* st) {
    // Bit 3 marks the work as done, so a second member finds the object and the container already
    // there.
    if (r->flags & 8u) return 0;
    r->flags |= 8u;
    r->members = etxgroup_Create();
    if (!r->members) return -2;
    EtxObject* text = r->shapeText;
    r->shapeText = nullptr;
    // Two owners share the member container: the shape gets a cloned reference, and the reader
    // keeps its own because ShapeRoutine opens further members over it.
    r->group = etxoshp_Create(&r->desc, text, etxobj_Clone(r->members), st);
    return r->group ? 0 : -2;
}

// Reads tokens until the input ends, another frame comes on top or the shape closes. It answers 0
// to go on, -1 when its frame is gone and -2 on failure; EtxReadTokens stops at -2 and otherwise
// continues with the frame now on top.
int32_t ShapeRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    ShapeReader* r = ReaderOf(self);
    const Words& w = W();
    while (*np > 0) {
        // A pushed frame has to read the next token, so the loop leaves as soon as this reader is
        // no longer on top. The token that caused the push has been consumed by then, which
        // EtxReadTokens counts as progress.
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        const int32_t id = t->id;
        int32_t res = 0;
        if (id == ETX_TOKEN_GROUP_START) {
            ++r->depth;
        } else if (id == ETX_TOKEN_GROUP_END) {
            // This brace closes the shape and is not consumed. The frame below counted the opening
            // brace before it pushed this reader, so it must see the closing one too or its depth
            // would stay one too high.
            if (r->depth <= 1) {
                // A value word placed directly at depth 1 has no inner brace to end it, so its
                // text is stored now, before the description is used.
                if (r->valueDepth) FinishValue(r);
                const int32_t made = MakeShape(r, st);
                // The pop destroys r through ShapeCleanup, so the result of MakeShape is saved
                // first and nothing of the reader is used afterwards.
                EtxPopFrame(stack);
                return made == -2 ? -2 : -1;
            }
            if (r->valueDepth && r->depth == r->valueDepth) {
                FinishValue(r);
                r->valueDepth = 0;
            } else if (r->nameDepth && r->depth == r->nameDepth) {
                // The name is resolved when its group closes, because its text may arrive in
                // several tokens. The type is kept beside it for the picture test that comes
                // before the value ends.
                r->property = etxoshp_FindProperty(r->text.data(), int32_t(r->text.size()));
                const ShapePropertyInfo* p = etxoshp_Property(r->property);
                r->type = p ? p->type : kSpUnknown;
                r->text.clear();
                r->nameDepth = 0;
                r->flags &= ~4u;
            }
            --r->depth;
        } else if (id == w.sn) {
            r->nameDepth = r->depth;
            r->flags |= 4u;
            r->text.clear();
        } else if (id == w.sv) {
            r->flags &= ~4u;
            r->valueDepth = r->depth;
            r->text.clear();
            r->wide.clear();
        } else if (id == ETX_TOKEN_TEXT) {
            // Text outside a name or value group is dropped, so line breaks and blanks between
            // property groups do not end up in a value.
            if (r->nameDepth || r->valueDepth) Append(r, static_cast<const char*>(t->text), t->length);
        } else if (id == ETX_TOKEN_CHAR) {
            const char c = char(t->number & 0xFF);
            if (r->nameDepth || r->valueDepth) Append(r, &c, 1);
        } else if (id == ETX_TOKEN_UNICODE) {
            if (r->valueDepth && t->text && t->length > 0 && r->wide.size() < size_t(kShapeValueMax)) {
                const auto* u = static_cast<const uint16_t*>(t->text);
                for (int32_t i = 0; i < t->length; ++i) r->wide.push_back(char16_t(u[i]));
            }
        } else if (id == w.pict) {
            ++*tp;
            --*np;
            // The decision uses the description as it stands at this token, so the properties it
            // tests must have been read before the picture value. An unwanted picture is skipped
            // as a whole destination.
            const bool wanted = r->valueDepth && r->type == kSpPicture &&
                                (r->desc.typeInfo.shapeType == 75 ||
                                 (r->desc.typeInfo.fFilled && (r->desc.fill.fillType == 2 || r->desc.fill.fillType == 3)));
            EtxReaderFrame* f = nullptr;
            if (wanted) {
                // A second picture destination in the same value replaces the container of the
                // first.
                etxobj_Release(r->pictures);
                r->pictures = etxgroup_Create();
                if (!r->pictures) return -2;
                EtxResetPictureBorders(st);
                f = EtxOpenPicture(r->pictures);
            } else {
                f = EtxSkipDestination(t, st, 1);
            }
            // A frame that could not be made is null, which EtxPushFrames refuses, so this one
            // test covers failed memory for both branches.
            if (EtxPushFrames(stack, f) != 0) return -2;
            continue;
        } else if (id == w.shp || id == w.shpgrp) {
            // The word is consumed before the push; otherwise the new frame would read the same
            // \shp or \shpgrp again.
            ++*tp;
            --*np;
            EtxReaderFrame* f = nullptr;
            // The strict comparison keeps a member's nesting, one above this reader's, within the
            // limit that MakeShape checks again.
            if ((r->flags & 1u) && r->nesting < kShapeMaxNesting) {
                if (MakeGroup(r, st) != 0) return -2;
                f = EtxOpenShape(r->members, id, 0, &r->desc, r->nesting + 1);
            } else {
                // A shape outside a group's list, or nested too deep, is read and dropped.
                f = EtxSkipDestination(t, st, 1);
            }
            if (EtxPushFrames(stack, f) != 0) return -2;
            continue;
        } else if (id == w.shptxt) {
            ++*tp;
            --*np;
            r->property = kShapePropertyNone;
            r->type = kSpUnknown;
            // A repeated \shptxt starts over: the content of the earlier one is released.
            etxobj_Release(r->shapeText);
            r->shapeText = etxgroup_Create();
            if (!r->shapeText) return -2;
            if (EtxPushFrames(stack, EtxGroupFrameCreate(r->shapeText, 0, nullptr)) != 0) return -2;
            continue;
        } else if (id == w.shprslt) {
            ++*tp;
            --*np;
            if (EtxPushFrames(stack, EtxSkipDestination(t, st, 1)) != 0) return -2;
            continue;
        } else if (id == w.shpinst) {
            if (!r->child) r->desc.frame.inInstance = 1;
        } else if (id == w.sp || id == ETX_TOKEN_SYMBOL_STAR) {
        } else if (id == ETX_TOKEN_UNKNOWN_DEST) {
            ++*tp;
            --*np;
            if (EtxPushFrames(stack, EtxSkipDestination(t, st, 1)) != 0) return -2;
            continue;
        } else if (id >= 0 && id < ETX_NAMED_WORDS) {
            const EtxControlWord* c = rtfparse_TokenLookupInfoById(id);
            // Destinations without a branch above are skipped whole, so that their text cannot
            // leak into a name or value. Other named words go to the common dispatcher, which may
            // change the stack; the test at the top of the loop notices that.
            if (c && (c->kind == ETX_CW_DESTINATION || c->kind == ETX_CW_VALUED_DESTINATION)) {
                ++*tp;
                --*np;
                if (EtxPushFrames(stack, EtxSkipDestination(t, st, 1)) != 0) return -2;
                continue;
            }
            res = EtxDispatchControlWord(stack, t, st);
        }
        if (res == -2) return -2;
        ++*tp;
        --*np;
    }
    return 0;
}

void ShapeCleanup(EtxReaderFrame* f) {
    ShapeReader* r = ReaderOf(f);
    // The pointer is null when EtxOpenShape destroys a frame whose reader could not be allocated,
    // since the frame body starts zeroed.
    if (!r) return;
    etxoshp_FreeDescription(&r->desc);
    etxobj_Release(r->container);
    etxobj_Release(r->members);
    etxobj_Release(r->pictures);
    etxobj_Release(r->shapeText);
    etxobj_Release(r->group);
    delete r;
    *static_cast<ShapeReader**>(FrameBody(f)) = nullptr;
}

}  // namespace

int32_t EtxShapeStoreValue(ShapeDescription* d, int32_t property, const char* text, int32_t length) {
    const ShapePropertyInfo* p = etxoshp_Property(property);
    // A property without a field in the description has a negative offset and is refused here,
    // before FieldOf can compute an address from it.
    if (!d || !p || p->offset < 0) return -1;
    if (!text) length = 0;
    switch (p->type) {
    case kSpFlag:
    case kSpInt16: {
        // The low 16 bits are kept and read as signed: "65535" is stored as -1 and "40000" as
        // -25536.
        const std::vector<int64_t> v = Numbers(text, length, 1);
        if (v.empty()) return -1;
        *FieldOf(d, p) = int16_t(uint16_t(uint64_t(v[0]) & 0xFFFF));
        return 0;
    }
    case kSpPairs: {
        // The first number is not used, the second is the declared count and coordinates follow in
        // pairs. The limit leaves room for 32767 points.
        const std::vector<int64_t> v = Numbers(text, length, 2 + 2 * 32767);
        if (v.size() < 2 || v[1] < 1 || v[1] > 32767) return -1;
        const size_t want = size_t(v[1]);
        // The count is cut to the complete pairs present. "8;3;0,0;100" gives five numbers, so
        // min(3, (5 - 2) / 2) stores one point and drops the lone 100.
        const size_t have = std::min(want, (v.size() - 2) / 2);
        if (have == 0) return -1;
        auto* pts = new (std::nothrow) ShapePoint[have];
        if (!pts) return -1;
        for (size_t i = 0; i < have; ++i) pts[i] = {Clamp32(v[2 + 2 * i]), Clamp32(v[3 + 2 * i])};
        auto* list = reinterpret_cast<ShapePointList*>(FieldOf(d, p));
        // The old array goes after the new one is filled, so each refusal above leaves the
        // property as it was.
        delete[] list->points;
        list->points = pts;
        list->count = uint16_t(have);
        return 0;
    }
    case kSpSegments: {
        const std::vector<int64_t> v = Numbers(text, length, 2 + 32767);
        if (v.size() < 2 || v[0] != 2 || v[1] < 1 || v[1] > 32767) return -1;
        // "2;4;10;20;30" declares four codes but carries three, so three are stored. A first
        // number other than 2 is refused.
        const size_t have = std::min(size_t(v[1]), v.size() - 2);
        if (have == 0) return -1;
        auto* codes = new (std::nothrow) int32_t[have];
        if (!codes) return -1;
        for (size_t i = 0; i < have; ++i) codes[i] = Clamp32(v[2 + i]);
        auto* list = reinterpret_cast<ShapeSegmentList*>(FieldOf(d, p));
        delete[] list->codes;
        list->codes = codes;
        list->count = uint16_t(have);
        return 0;
    }
    case kSpString: {
        // Cut to the field and terminated.
        char* field = reinterpret_cast<char*>(FieldOf(d, p));
        // One byte is kept for the terminator: a field of 8 takes at most 7 characters. Empty text
        // writes just the terminator, which clears the field.
        const int32_t n = std::min(length, p->size - 1);
        if (n > 0) std::memcpy(field, text, size_t(n));
        field[std::max(0, n)] = 0;
        return 0;
    }
    case kSpPicture:
    case kSpString16:
    case kSpUnknown:
        return -1;
    default: {
        const std::vector<int64_t> v = Numbers(text, length, 1);
        if (v.empty()) return -1;
        *FieldOf(d, p) = Clamp32(v[0]);
        return 0;
    }
    }
}

EtxReaderFrame* EtxOpenShape(EtxObject* container, int32_t word, int32_t pictureProperties,
                             const ShapeDescription* parent, int32_t nesting) {
    EtxReaderFrame* f = EtxFrameCreate(kFrameShape, int32_t(sizeof(ShapeReader*)));
    if (!f) return nullptr;
    auto* r = new (std::nothrow) ShapeReader{};
    if (!r) {
        EtxFrameDestroy(f);
        return nullptr;
    }
    *static_cast<ShapeReader**>(FrameBody(f)) = r;
    // Depth starts at 1 because the brace that opens this group was read by the frame below.
    r->depth = 1;
    r->property = kShapePropertyNone;
    r->type = kSpUnknown;
    r->nesting = nesting;
    // The parent serves as a mark and its pointer is not stored, so this reader does not depend on
    // how long the parent's description lives.
    r->child = parent ? 1 : 0;
    r->container = etxobj_Clone(container);
    etxoshp_InitDescription(&r->desc, pictureProperties);
    if (word == W().shpgrp) {
        r->flags |= 1u;
        r->desc.frame.isGroup = 1;
    }
    if (pictureProperties) r->flags |= 2u;
    return f;
}

FrameRoutine EtxShapeFrameRoutine(int32_t type) { return type == kFrameShape ? ShapeRoutine : nullptr; }
FrameCleanup EtxShapeFrameCleanup(int32_t type) { return type == kFrameShape ? ShapeCleanup : nullptr; }

}  // namespace etx
