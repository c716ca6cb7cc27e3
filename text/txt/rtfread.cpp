// The RTF reader's tokenizer: lexical only (groups, words, symbols, runs, escapes, binary
// data); the formatted-text library gives the words their meaning.
#include "rtfread.h"

#include "txtframe.h"

#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/etx_unicode.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace txt {
namespace {

constexpr int32_t kNameLimit = 27;  // longest name the control-word lookup takes
constexpr int32_t kRtfId = 594, kBinId = 65, kWideBinId = 725, kSnId = 648, kSvId = 740;

enum Step { kMade, kStop, kTakenBack };

bool WordByte(uint8_t c) {
    static const struct Table {
        uint8_t bits[32] = {};
        Table() {
            for (int c = 0; c < 256; ++c)
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
                    bits[c >> 3] |= uint8_t(1u << (c & 7));
        }
    } table;
    return table.bits[c >> 3] & (1u << (c & 7));
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// A decimal number with an optional minus, saturated to 32 bits.
int64_t Number(const uint8_t* p, int32_t n) {
    int32_t i = 0;
    bool negative = false;
    if (i < n && p[i] == '-') negative = true, ++i;
    int64_t v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        if (v < 0x80000000LL) v = v * 10 + (p[i] - '0');
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    return negative ? -v : v;
}

bool Refill(RtfReader* r) {
    if (r->bufPos < r->bufFill) return true;
    if (r->count > 0) return false;
    int32_t n = ReadAt(r->file, &r->filePos, r->buffer, kRtfBufferSize);
    if (n > r->budget) n = r->budget;
    r->bufPos = 0;
    if (n < 1) {
        r->budget = 0;
        r->bufFill = 0;
        return false;
    }
    r->buffer[n] = 0;
    r->budget -= n;
    r->bufFill = n;
    return true;
}

// Gives the bytes from start on back to the file, to be read again at the start of a
// refilled buffer. A token as long as the whole buffer can never fit: the reading ends.
Step TakeBack(RtfReader* r, int32_t start) {
    if (start == 0) {
        r->budget = 0;
        r->bufFill = r->bufPos = 0;
        return kStop;
    }
    const int32_t back = r->bufFill - start;
    r->filePos -= back;
    r->budget += back;
    r->bufFill = start;
    r->bufPos = start;
    return kTakenBack;
}

EtxToken& NewToken(RtfReader* r, int32_t id) {
    EtxToken& t = r->tokens[1 + r->count];
    t = EtxToken{};
    t.id = id;
    t.number = -1;
    return t;
}

void Commit(RtfReader* r, EtxToken& t) {
    if (r->starPending) {
        r->starPending = 0;
        if (t.id == ETX_TOKEN_UNKNOWN) t.id = ETX_TOKEN_UNKNOWN_DEST;
    }
    ++r->count;
}

// True when the character of used bytes was a fallback and is stepped over.
bool DropFallback(RtfReader* r, int32_t used) {
    if (!r->fallback.Drop()) return false;
    r->bufPos += used;
    return true;
}

Step Simple(RtfReader* r, int32_t id, int32_t used) {
    if (DropFallback(r, used)) return kMade;
    EtxToken& t = NewToken(r, id);
    r->bufPos += used;
    Commit(r, t);
    return kMade;
}

// The data of a bin or quorelunicodebin from p on: what the buffer holds now, the rest pending.
void BinData(RtfReader* r, EtxToken& t, bool wide, int64_t want) {
    int32_t avail = r->bufFill - r->bufPos;
    t.text = r->buffer + r->bufPos;
    if (want <= avail) {
        t.length = int32_t(want);
        r->bufPos += int32_t(want);
    } else {
        int64_t rest = want - avail;
        if (wide && (avail & 1)) {
            if (avail > 1 || r->bufPos > 0) {
                // Units are never split across buffers: the odd byte is read again.
                --r->bufFill, --r->filePos, ++r->budget, --avail, ++rest;
            } else {
                // A lone byte that begins no further buffer is half a unit at the end of the
                // data: it is stepped over, so that the reading cannot stand still.
                ++r->bufPos, --avail, rest = 0;
            }
        }
        t.length = avail;
        r->binPending = int32_t(rest);
        r->wideBinPending = wide ? 1 : 0;
        r->bufPos = r->bufFill;
    }
    if (wide) t.length /= 2;
}

Step Word(RtfReader* r) {
    const int32_t start = r->bufPos;
    const uint8_t* b = r->buffer;
    if (start + 1 >= r->bufFill) return TakeBack(r, start);
    const uint8_t c = b[start + 1];
    switch (c) {
    case '\\':
    case '{':
    case '}': {
        if (DropFallback(r, 2)) return kMade;
        // The formatted-text library takes escaped characters as one character by code.
        EtxToken& t = NewToken(r, ETX_TOKEN_CHAR);
        t.number = int16_t(c);
        r->bufPos += 2;
        Commit(r, t);
        return kMade;
    }
    case 13:
    case 10: return Simple(r, ETX_TOKEN_PAR, 2);
    case '*': {
        if (DropFallback(r, 2)) return kMade;
        Simple(r, ETX_TOKEN_SYMBOL_STAR, 2);
        r->starPending = 1;
        return kMade;
    }
    case '|': return Simple(r, ETX_TOKEN_SYMBOL_BAR, 2);
    case '_': return Simple(r, ETX_TOKEN_SYMBOL_BAR + 1, 2);
    case '~': return Simple(r, ETX_TOKEN_SYMBOL_BAR + 2, 2);
    case '-': return Simple(r, ETX_TOKEN_SYMBOL_BAR + 3, 2);
    case ':': return Simple(r, ETX_TOKEN_SYMBOL_BAR + 4, 2);
    case '\'': {
        if (start + 4 > r->bufFill) return TakeBack(r, start);
        if (DropFallback(r, 4)) return kMade;
        EtxToken& t = NewToken(r, ETX_TOKEN_TEXT);
        t.number = int16_t(HexValue(b[start + 2]) * 16 + HexValue(b[start + 3]));
        t.text = &t.number;
        t.length = 1;
        r->bufPos += 4;
        Commit(r, t);
        return kMade;
    }
    default: break;
    }
    int32_t end = start + 1;
    while (end < r->bufFill && WordByte(b[end])) ++end;
    if (end == start + 1) {
        // A backslash before a byte that starts no word: a word with an empty name.
        return Simple(r, ETX_TOKEN_UNKNOWN, c == ' ' ? 2 : 1);
    }
    if (end >= r->bufFill) return TakeBack(r, start);
    const uint8_t* name = b + start + 1;
    int32_t nameLength = 0;
    while (start + 1 + nameLength < end && name[nameLength] != '-' && !(name[nameLength] >= '0' && name[nameLength] <= '9'))
        ++nameLength;
    const int32_t paramLength = end - (start + 1 + nameLength);
    const int64_t value = paramLength > 0 ? Number(name + nameLength, paramLength) : 0;
    const bool bin = (nameLength == 3 && std::memcmp(name, "bin", 3) == 0) ||
                     (nameLength == 16 && std::memcmp(name, "quorelunicodebin", 16) == 0);
    if (r->fallback.Drop()) {
        r->bufPos = end;
        if (r->bufPos < r->bufFill && b[r->bufPos] == ' ') ++r->bufPos;
        // A \bin in the fallback takes its data with it.
        if (bin && paramLength > 0 && value > 0) {
            const int64_t left = int64_t(r->bufFill - r->bufPos) + r->budget;
            r->binPending = int32_t(value < left ? value : left);
            r->binDropped = r->binPending > 0 ? 1 : 0;
        }
        return kMade;
    }
    uint16_t unit = 0;
    if (r->letters && nameLength == 1 && name[0] == 'u' && paramLength > 0 && vx::etx::RtfUnicodeUnit(value < 0, value < 0 ? -value : value, &unit)) {
        // The same token as a \quorelunicodebin letter, the unit held in the token itself.
        EtxToken& t = NewToken(r, ETX_TOKEN_UNICODE);
        t.number = int16_t(unit);
        t.text = &t.number;
        t.length = 1;
        r->bufPos = end;
        if (r->bufPos < r->bufFill && b[r->bufPos] == ' ') ++r->bufPos;
        Commit(r, t);
        r->fallback.Letter();
        return kMade;
    }
    // \uc stays the unknown word it was for the library; only its count is used here.
    if (nameLength == 2 && name[0] == 'u' && name[1] == 'c' && paramLength > 0)
        r->fallback.SetCount(value < 0 ? 0 : int32_t(value));
    const EtxControlWord* w = nullptr;
    if (nameLength > 0 && nameLength <= kNameLimit)
        w = ETX_TokenLookupInfoByName(reinterpret_cast<const char*>(name), nameLength);
    EtxToken& t = NewToken(r, w ? w->tokenId : ETX_TOKEN_UNKNOWN);
    t.text = name;
    t.length = nameLength;
    if (paramLength > 0) t.number = int16_t(uint16_t(uint64_t(value) & 0xFFFF));
    else if (w && w->kind == ETX_CW_VALUE) t.number = w->defaultParam;
    r->bufPos = end;
    if (r->bufPos < r->bufFill && b[r->bufPos] == ' ') ++r->bufPos;
    if (t.id == kBinId || t.id == kWideBinId) {
        const bool wide = t.id == kWideBinId;
        // A negative count has no data; one beyond what can still be read is cut to it.
        int64_t want = value < 0 ? 0 : value;
        const int64_t left = int64_t(r->bufFill - r->bufPos) + r->budget;
        if (want > left) want = left;
        if (wide) t.id = ETX_TOKEN_UNICODE;
        BinData(r, t, wide, want);
    } else if (t.id == kSnId || t.id == kSvId) {
        r->propertyText = 1;
    } else if (t.id == 516 || t.id == 366 || t.id == 264 || t.id == 199 || t.id == 398 || t.id == 506 ||
               t.id == 790 || t.id == 796) {
        r->propertyText = 0;
    }
    Commit(r, t);
    return kMade;
}

Step TextRun(RtfReader* r) {
    const int32_t start = r->bufPos;
    const uint8_t* b = r->buffer;
    int32_t end = start;
    while (end < r->bufFill) {
        const uint8_t c = b[end];
        if (c == 0 || c == '\\' || c == '{' || c == '}' || c == 13 || c == 10 || c == 9) break;
        ++end;
    }
    if (r->propertyText) {
        // A shape property's name or value is handed whole, never cut by a refill.
        bool back = end >= r->bufFill || b[end] == 0;
        if (!back && (b[end] == 13 || b[end] == 10)) {
            back = true;
            for (int32_t i = end; i < r->bufFill; ++i)
                if (b[i] == '{' || b[i] == '}' || b[i] == 0) back = false;
        }
        if (back) return TakeBack(r, start);
    }
    if (const int32_t dropped = r->fallback.DropRun(end - start)) {
        r->bufPos += dropped;
        return kMade;
    }
    EtxToken& t = NewToken(r, ETX_TOKEN_TEXT);
    t.text = b + start;
    t.length = end - start;
    r->bufPos = end;
    Commit(r, t);
    return kMade;
}

Step MakeToken(RtfReader* r) {
    for (;;) {
        if (!Refill(r)) return kStop;
        if (r->binPending > 0) break;
        const uint8_t c = r->buffer[r->bufPos];
        if (c != 13 && c != 10) break;
        ++r->bufPos;
    }
    if (r->binPending > 0 && r->binDropped) {
        const int32_t take = r->binPending < r->bufFill - r->bufPos ? r->binPending : r->bufFill - r->bufPos;
        r->bufPos += take;
        r->binPending -= take;
        if (r->binPending == 0) r->binDropped = 0;
        return kMade;
    }
    if (r->binPending > 0) {
        const bool wide = r->wideBinPending != 0;
        EtxToken& t = NewToken(r, wide ? ETX_TOKEN_UNICODE : kBinId);
        const int32_t want = r->binPending;
        r->binPending = 0;
        BinData(r, t, wide, want);
        if (r->binPending == 0) r->wideBinPending = 0;
        Commit(r, t);
        return kMade;
    }
    switch (r->buffer[r->bufPos]) {
    case 0: return Simple(r, ETX_TOKEN_UNKNOWN, 1);
    case 9: return Simple(r, ETX_TOKEN_TAB, 1);
    case '{':
        r->fallback.GroupStart();
        return Simple(r, ETX_TOKEN_GROUP_START, 1);
    case '}':
        r->propertyText = 0;
        r->fallback.GroupEnd();
        return Simple(r, ETX_TOKEN_GROUP_END, 1);
    case '\\': return Word(r);
    default: return TextRun(r);
    }
}

}  // namespace

void RtfSrc_Close(void* state) {
    auto* r = static_cast<RtfReader*>(state);
    if (!r) return;
    if (r->file) FLR_Close(r->file);
    if ((r->flags & 1) && r->hasSpec) FLR_DeleteFile(&r->fileSpec);
    RMM_Free(r->buffer);
    RMM_Free(r->tokens);
    RMM_Free(r);
}

RtfReader* RtfSrc_Open(OBJ_Object* handle, const FLR_FileSpec* spec, int32_t budget, int32_t deleteFlag) {
    auto* r = static_cast<RtfReader*>(RMM_Calloc(1, sizeof(RtfReader)));
    if (!r) return nullptr;
    if (handle) {
        OBJ_AddReferenceTrace(handle, __FILE__, __LINE__);
    } else {
        FLR_FileSpec s = spec ? *spec : FLR_FileSpec{};
        if (!spec || FLR_OpenFile(&s, FLR_READ | FLR_BUFFERED, &handle) != 0 || !handle) {
            RMM_Free(r);
            return nullptr;
        }
    }
    r->file = handle;
    r->letters = ETX_FontQueryUniscribeEnabled() == 1 ? 1 : 0;
    if (spec) r->hasSpec = 1, r->fileSpec = *spec;
    r->flags = deleteFlag ? 1u : 0u;
    r->budget = budget;
    r->filePos = Position(handle);
    r->buffer = static_cast<uint8_t*>(RMM_Calloc(kRtfBufferSize + 1, 1));
    r->tokens = static_cast<EtxToken*>(RMM_Calloc(kRtfTokens, sizeof(EtxToken)));
    bool rtf = false;
    if (r->buffer && r->tokens) {
        const int32_t startPos = r->filePos;
        if (MakeToken(r) == kMade && r->tokens[1].id == ETX_TOKEN_GROUP_START && MakeToken(r) == kMade &&
            r->tokens[2].id == kRtfId)
            rtf = true;
        r->bufFill = r->bufPos = 0;
        r->filePos = startPos;
        r->budget = budget;
        r->binPending = r->count = r->propertyText = r->starPending = 0;
        r->wideBinPending = 0;
        r->fallback = {};
        r->binDropped = 0;
    }
    if (!rtf) {
        RtfSrc_Close(r);
        return nullptr;
    }
    return r;
}

int32_t RtfSrc_NextBatch(void* state, const EtxToken** tokens, int16_t* count) {
    auto* r = static_cast<RtfReader*>(state);
    if (!tokens) {
        RtfSrc_Close(r);
        return 0;
    }
    r->count = count ? *count : 0;
    while (r->count < kRtfBatch) {
        const Step s = MakeToken(r);
        if (s == kMade) continue;
        // A token taken back first in the batch is made again from the refilled buffer.
        if (s == kTakenBack && r->count == 0) continue;
        break;
    }
    if (r->count == 0) return -1;
    *tokens = r->tokens + 1;
    *count = int16_t(r->count);
    return 0;
}

}  // namespace txt

extern "C" VX_EXPORT int32_t iTXT_RtfSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* handle, int32_t deleteFlag) {
    if (!source) return -1;
    ETX_SrcSetDelayActive(source);
    txt::RtfReader* r = txt::RtfSrc_Open(handle, spec, 0x7FFFFFFF, deleteFlag);
    if (!r) return -1;
    return txt::RunBatches(source, r, txt::RtfSrc_NextBatch, txt::RtfSrc_Close, true);
}

namespace {

constexpr uint32_t kRtfFormat = FMT_RTF, kFormattedTextKind = FMT_EDT;
constexpr int32_t kNoPage = -6405;

// Message 943 with the format's label in its one "%s"; the language file's text is never
// used as a printf format.
void ShowReading() {
    const char* label = FMT_GetFormatLabel(kRtfFormat);
    if (!label || !*label) return;
    char text[256] = {};
    if (!MSG_LoadStringEx(0, 943, text, sizeof text) || !text[0] || std::strcmp(text, "[string not available]") == 0)
        std::snprintf(text, sizeof text, "Reading %%s");
    std::string line(text);
    if (const size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, label);
    if (line.size() > 79) line.resize(79);
    COM_ModalStatusMsg(line.c_str());
}

}  // namespace

// Places the RTF as one formatted-text element on the layer, the first page laid out.
extern "C" VX_EXPORT int32_t iTXT_ReadRTFFile(OBJ_Object* layer, int32_t, OBJ_Object* handle, FLR_FileSpec* spec,
                                              void* documentSpec) {
    if (!layer) return kNoPage;
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    EEL_EDTDESC* desc = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, 0);
    ShowReading();
    void* source = ETX_SrcCreate(documentSpec, int32_t(kRtfFormat));
    if (source && iTXT_RtfSrcRead(source, spec, handle, spec ? 1 : 0) != 0) {
        ETX_SrcDestroy(source);
        source = nullptr;
    }
    // The formatted document takes the source over, laid out or not.
    auto* element = static_cast<EEL_OBJECT*>(
        ETX_FmtDocCreateEGF(documentSpec, int32_t(ISL_GetProperty(layer, DOC_PROP_PAGE_INDEX)), source, layer));
    if (!element) return kNoPage;
    if (!desc || !desc->root) {
        EEL_DestroyObject(element);
        return kNoPage;
    }
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, reinterpret_cast<VXLPARAM>(ETX_FmtPageGetPalette(element->u.ftext.textObject)));
    EEL_AppendObject(desc->root, element);
    EEL_MER mer;
    if (EEL_GetObjectMer(element, &mer, nullptr) == 0) EEL_ExpandMer(&desc->root->u.group.mer, &mer);
    desc->formatId = kRtfFormat;
    ISL_SetProperty(layer, DOC_PROP_FORMAT, VXLPARAM(kRtfFormat));
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(kFormattedTextKind));
    if (view)
        if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) EEL_GetElementMer(view, extent);
    return 0;
}
