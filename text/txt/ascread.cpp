// The plain text reader: a line becomes runs and a paragraph end; a file that is not text
// becomes a hexadecimal dump in Courier New.
#include "ascread.h"

#include "txtframe.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace txt {
namespace {

// Turns a file into tokens for a text source, one batch for each AscSrc_NextBatch call.
// AscSrc_Open settles the start position and the mode flags; the first batch call makes the
// header, then text or dump lines follow, and a closing group end comes before the -1 that ends
// the stream. Text tokens point into the state's own buffer and line, so these must not be
// overwritten while tokens are pending. That is why Refill and HexLine stop at a nonzero count,
// and why a batch is good only until the next call.
constexpr int32_t kQuorelAscii = 657, kPage = 453, kRtf = 594, kDeff = 192, kFontTable = 303, kFont = 273,
                  kFontModern = 297, kFontSize = 319;
constexpr int32_t kTextTestBytes = 2048, kRunBytes = 100, kLineChars = 75;
const char kCourier[] = "Courier New;";

// A full array goes to the source at once, so callers can add several tokens without checking for
// room: with 300 held, the next one lands at index 0. The text is not copied and must outlive the
// batch.
void Put(AscReader* a, int32_t id, const void* text = nullptr, int32_t length = 0, int16_t number = -1) {
    if (a->count == kAscTokens) {
        AppendMidBatch(a->source, a->tokens, a->count);
        a->count = 0;
    }
    EtxToken& t = a->tokens[a->count++];
    t = EtxToken{};
    t.id = id;
    t.text = text;
    t.length = length;
    t.number = number;
}

// The file is text unless a control byte other than tab, line feed, form feed and carriage
// return comes before the first Ctrl-Z; an empty file is not text, a read error is.
bool LooksLikeText(OBJ_Object* file, int32_t pos) {
    uint8_t b[kTextTestBytes];
    int32_t p = pos;
    const int32_t n = ReadAt(file, &p, b, kTextTestBytes);
    // The test read through a copy of the position; this puts the handle back there too.
    FLR_Seek(file, pos, nullptr, FLR_SEEK_SET);
    if (n < 0) return true;
    if (n == 0) return false;
    for (int32_t i = 0; i < n && b[i] != 26; ++i)
        if (b[i] < 32 && b[i] != 9 && b[i] != 10 && b[i] != 12 && b[i] != 13) return false;
    return true;
}

void PlainHeader(AscReader* a) {
    Put(a, ETX_TOKEN_GROUP_START);
    Put(a, kRtf, nullptr, 0, 1);
}

// The template's batches go out whole; its closing group end is dropped, so the text goes
// on inside its outermost group with its fonts and settings.
bool TemplateHeader(AscReader* a) {
    // Pending tokens go out first, or the template's batches would overtake them.
    if (a->count > 0) {
        AppendMidBatch(a->source, a->tokens, a->count);
        a->count = 0;
    }
    // The depth carries over from batch to batch, since a group may open in one and close in
    // another.
    int32_t depth = 0;
    bool any = false, closed = false;
    for (;;) {
        const EtxToken* t = nullptr;
        int16_t n = 0;
        if (RtfSrc_NextBatch(a->templ, &t, &n) != 0 || n <= 0) break;
        any = true;
        // Once the outermost group has closed, further batches are still fetched but not sent.
        if (closed) continue;
        for (int16_t i = 0; i < n; ++i) {
            if (t[i].id == ETX_TOKEN_GROUP_START) ++depth;
            // For start, word, text, end, the depth returns to 0 at index 3, so n becomes 3 and
            // the end stays behind.
            if (t[i].id == ETX_TOKEN_GROUP_END && --depth == 0) {
                n = i;
                closed = true;
                break;
            }
        }
        if (n > 0) AppendMidBatch(a->source, t, n);
    }
    return any;
}

// Font 1 is both the default and the only table entry. RTF counts sizes in half-points, so 18
// means 9 points. The outer group stays open for the dump.
void HexHeader(AscReader* a) {
    Put(a, ETX_TOKEN_GROUP_START);
    Put(a, kRtf, nullptr, 0, 1);
    Put(a, kDeff, nullptr, 0, 1);
    Put(a, ETX_TOKEN_GROUP_START);
    Put(a, kFontTable);
    Put(a, kFont, nullptr, 0, 1);
    Put(a, kFontModern);
    Put(a, ETX_TOKEN_TEXT, kCourier, int32_t(sizeof kCourier - 1));
    Put(a, ETX_TOKEN_GROUP_END);
    Put(a, kFontSize, nullptr, 0, 18);
}

bool Refill(AscReader* a) {
    if (a->bufPos < a->bufFill) return true;
    // Pending tokens may point into the buffer; the batch must be handed out before the next read.
    if (a->count > 0) return false;
    int32_t n = ReadAt(a->file, &a->filePos, a->buffer, kAscBufferSize);
    if (n > a->budget) n = a->budget;
    a->bufPos = 0;
    if (a->flags & 2) n &= ~1;  // a lone last byte is half a unit
    if (n < 1) {
        a->budget = 0;
        a->bufFill = 0;
        return false;
    }
    // The buffer has two bytes beyond kAscBufferSize for these zeros, so a full read of 4096 still
    // fits.
    a->buffer[n] = a->buffer[n + 1] = 0;
    a->budget -= n;
    a->bufFill = int16_t(n);
    // Swapped in place to little-endian, the order in which TextStep reads units and hands them
    // on.
    if (a->format == kFormatUnicodeBE)
        for (int32_t i = 0; i + 1 < n; i += 2) std::swap(a->buffer[i], a->buffer[i + 1]);
    return true;
}

bool TextStep(AscReader* a) {
    if (!Refill(a)) return false;
    const bool wide = a->flags & 2;
    const int32_t unitSize = wide ? 2 : 1;
    auto unit = [a, wide](int32_t at) {
        return wide ? uint32_t(a->buffer[at] | a->buffer[at + 1] << 8) : uint32_t(a->buffer[at]);
    };
    Put(a, kQuorelAscii);
    const uint32_t u = unit(a->bufPos);
    // A control character without a token of its own is skipped, so a carriage return and line
    // feed pair makes one paragraph end.
    if (u < 32) {
        if (u == 9) Put(a, ETX_TOKEN_TAB);
        else if (u == 10) Put(a, ETX_TOKEN_PAR);
        else if (u == 12) Put(a, kPage);
        a->bufPos = int16_t(a->bufPos + unitSize);
        return true;
    }
    // A run stops at a control character, the buffer's end or 100 bytes: 250 plain bytes give runs
    // of 100, 100 and 50. In 16-bit text that limit is 50 units, and the token's length counts
    // units.
    const int32_t start = a->bufPos;
    int32_t end = start;
    while (end < a->bufFill && end - start < kRunBytes && unit(end) >= 32) end += unitSize;
    Put(a, wide ? ETX_TOKEN_UNICODE : ETX_TOKEN_TEXT, a->buffer + start, (end - start) / unitSize);
    a->bufPos = int16_t(end);
    return true;
}

bool HexLine(AscReader* a) {
    // There is one line buffer, so each batch carries a single dump line.
    if (a->count > 0) return false;
    uint8_t b[16];
    int32_t pos = a->filePos;
    int32_t n = ReadAt(a->file, &pos, b, 16);
    if (n > a->budget) n = a->budget;
    if (n < 1) {
        a->budget = 0;
        return false;
    }
    if (n > 16) n = 16;
    a->budget -= n;
    std::memset(a->line, ' ', sizeof a->line);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%8.8X", unsigned(a->lineNo * 16));
    std::memcpy(a->line, digits, 8);
    a->line[8] = ':';
    // Byte i takes columns 10 + 3i and 11 + 3i, and its character column 59 + i. The sixteenth
    // ends at columns 56 and 74, which makes the 75 of kLineChars.
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%2.2X", unsigned(b[i]));
        a->line[10 + 3 * i] = digits[0];
        a->line[11 + 3 * i] = digits[1];
        a->line[59 + i] = b[i] >= 32 ? char(b[i]) : '.';
    }
    Put(a, ETX_TOKEN_TEXT, a->line, kLineChars);
    Put(a, ETX_TOKEN_PAR);
    ++a->lineNo;
    // Advances by 16 even after a short last line, so the next read starts beyond the end and
    // stops the dump.
    a->filePos += 16;
    return true;
}

}  // namespace

void AscSrc_Close(void* state) {
    auto* a = static_cast<AscReader*>(state);
    if (!a) return;
    if (a->templ) RtfSrc_Close(a->templ);
    if (a->file) FLR_Close(a->file);
    RMM_Free(a);
}

int32_t AscSrc_NextBatch(void* state, const EtxToken** tokens, int16_t* count) {
    auto* a = static_cast<AscReader*>(state);
    // A call without a token pointer closes the state, which must not be used afterwards.
    if (!tokens) {
        AscSrc_Close(a);
        return 0;
    }
    a->count = count ? *count : 0;
    if (!(a->flags & 4)) {
        a->flags |= 4;
        if (a->flags & 1) HexHeader(a);
        else if (!a->templ || !TemplateHeader(a)) PlainHeader(a);
    }
    if (a->flags & 1) {
        while (a->count + 1 < kAscTokens && HexLine(a)) {
        }
    } else {
        while (a->count < kAscTokens && TextStep(a)) {
        }
    }
    // Nothing was added, so the input is used up: the first such call closes the header's group,
    // the next returns -1.
    if (a->count == 0) {
        if (a->flags & 8) return -1;
        Put(a, ETX_TOKEN_GROUP_END);
        a->flags |= 8;
    }
    *tokens = a->tokens;
    *count = a->count;
    return 0;
}

AscReader* AscSrc_Open(void* source, uint32_t format, FLR_FileSpec* spec, OBJ_Object* handle) {
    FLR_FileSpec templ{};
    bool hasTemplate = false;
    if (auto* ft = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
        ft && ft->asciiTemplate[0]) {
        // The extra byte and the bounded format allow for a setting that fills its array without a
        // terminator.
        char path[sizeof ft->asciiTemplate + 1];
        std::snprintf(path, sizeof path, "%.*s", int(sizeof ft->asciiTemplate), ft->asciiTemplate);
        hasTemplate = FLR_SplitPath(path, templ.folder, templ.name) == 0 && templ.name[0];
    }
    // Zeroed memory leaves bufPos equal to bufFill, so the first Refill reads.
    auto* a = static_cast<AscReader*>(RMM_Calloc(1, sizeof(AscReader)));
    if (!a) return nullptr;
    a->format = format;
    a->source = source;
    a->budget = 0x7FFFFFFF;
    if (handle) {
        OBJ_AddReferenceTrace(handle, __FILE__, __LINE__);
    } else if (!spec || FLR_OpenFile(spec, FLR_READ | FLR_BUFFERED, &handle) != 0 || !handle) {
        RMM_Free(a);
        return nullptr;
    }
    a->file = handle;
    a->filePos = Position(handle);
    if (format == kFormatUnicodeLE || format == kFormatUnicodeBE) {
        // Only a byte-order mark is stepped over: a file without one starts with its text.
        uint8_t mark[2] = {};
        const int32_t start = a->filePos;
        const bool little = format == kFormatUnicodeLE;
        // Little-endian text starts with FF FE, big-endian with FE FF.
        if (ReadAt(handle, &a->filePos, mark, 2) == 2 && mark[little ? 0 : 1] == 0xFF && mark[little ? 1 : 0] == 0xFE) {
            a->budget -= 2;
        } else {
            a->filePos = start;
            FLR_Seek(handle, start, nullptr, FLR_SEEK_SET);
        }
        a->flags = 2;
    } else if (!LooksLikeText(handle, a->filePos)) {
        a->flags = 1;
    }
    if (hasTemplate) {
        OBJ_Object* th = nullptr;
        if (FLR_OpenFile(&templ, FLR_READ | FLR_BUFFERED, &th) == 0 && th) {
            // A template that does not open leaves templ null, and the plain header is used. A hex
            // dump ignores the template.
            a->templ = RtfSrc_Open(th, nullptr, 0x7FFFFFFF, 0);
            FLR_Close(th);
        }
    }
    return a;
}

}  // namespace txt

extern "C" VX_EXPORT int32_t iTXT_AscSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* handle) {
    if (!source) return -1;
    ETX_SrcSetDelayActive(source);
    txt::AscReader* a = txt::AscSrc_Open(source, uint32_t(ETX_SrcQuerySourceFormat(source)), spec, handle);
    if (!a) return -1;
    return txt::RunBatches(source, a, txt::AscSrc_NextBatch, txt::AscSrc_Close, true);
}
