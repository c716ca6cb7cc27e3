// PCX run-length coding of lines and its decoding, with the 256-colour palette trailer.
#include "vx/rmm.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

#include "trl_internal.h"

namespace {

constexpr int32_t kMaxLine = 128000;
// The count shares its byte with the two marker bits 0xC0, so six bits are left for it and 63 is
// the longest run.
constexpr int32_t kMaxRun = 63;
constexpr uint8_t kPaletteMarker = 12;
constexpr int32_t kPaletteBytes = 768;

struct PcxCoderContext {
    int32_t codedBytes;
};

struct PcxDecoderContext {
    int32_t lineBytes; // bytes per line x planes
    int32_t lastLine;
    int32_t line;
    int32_t pos;        // bytes of the current line gathered
    int32_t runLeft;    // copies of runByte still owed (a run carried past a line end)
    // Means something while runLeft is above 0.
    uint8_t runByte;
    bool countPending;  // a count byte came last; its data byte is in the next message
    // Holds 0 to 63. A count of 0 still uses up its data byte and then pays out nothing.
    int32_t pendingCount;
    bool imageDone;
    bool markerFound;
    int32_t paletteHave;
    uint8_t palette[kPaletteBytes];
    // Belongs to the caller and is written when the palette is complete, so it must outlive the
    // pipeline.
    SEL_CLOR* colours;
    uint8_t* lineBuffer;
};

// n must lie in 1 to 63, as a larger value would spill into the marker bits. A run of 5 bytes 0xFF
// becomes C5 FF.
inline uint8_t* PutRun(uint8_t* o, int32_t n, uint8_t b) {
    *o++ = uint8_t(0xC0 | n);
    *o++ = b;
    return o;
}

// One message is one line, and no run crosses into the next. The bytes 07 07 07 C1 05 come out as
// C3 07 C1 C1 05.
int32_t PcxCoderProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PcxCoderContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (message != ICL_MSG_DATA) {
        out->length = 0;
        return ICL_SendMsg(p, message);
    }
    Msg* in = vx::trl::FirstIn(p);
    // Input beyond the coded length is cut. With no input n is 0, and the whole line is made of
    // the 0xFF fill below.
    int32_t n = in && in->data ? int32_t(std::min<uint32_t>(in->length, uint32_t(c->codedBytes))) : 0;
    const uint8_t* s = n ? in->data : nullptr;
    uint8_t* o = out->data;
    int32_t i = 0;
    while (i < n) {
        uint8_t b = s[i];
        int32_t run = 1;
        while (i + run < n && run < kMaxRun && s[i + run] == b) ++run;
        // A lone byte of 0xC0 or more would read back as a count, so it is written as a run of
        // one: C8 becomes C1 C8.
        if (run == 1 && b < 0xC0)
            *o++ = b;
        else
            o = PutRun(o, run, b);
        i += run;
    }
    // A short line is filled out with 0xFF to the coded length.
    for (int32_t left = c->codedBytes - n; left > 0;) {
        // The fill is split at the run limit: 100 missing bytes become runs of 63 and 37.
        int32_t run = std::min(left, kMaxRun);
        o = PutRun(o, run, 0xFF);
        left -= run;
    }
    out->length = uint32_t(o - out->data);
    return ICL_SendMsg(p, message);
}

void TakePalette(PcxDecoderContext* c) {
    SEL_CLOR* m = c->colours;
    if (!m || !m->entries) return;
    for (int i = 0; i < 256; ++i) {
        m->entries[i].red = c->palette[3 * i];
        m->entries[i].green = c->palette[3 * i + 1];
        m->entries[i].blue = c->palette[3 * i + 2];
    }
    m->changed = 1;
}

// Bytes after the image: look for the marker, then gather the palette. True when done.
bool PaletteBytes(PcxDecoderContext* c, const uint8_t* s, uint32_t n, uint32_t& i) {
    while (i < n) {
        // Any number of bytes before the marker is skipped. The marker itself is not part of the
        // palette.
        if (!c->markerFound) {
            if (s[i++] == kPaletteMarker) c->markerFound = true;
            continue;
        }
        // The palette may be spread over several messages, so paletteHave remembers how much has
        // arrived and limits each copy to what still fits.
        uint32_t take = std::min<uint32_t>(n - i, uint32_t(kPaletteBytes - c->paletteHave));
        memcpy(c->palette + c->paletteHave, s + i, take);
        c->paletteHave += int32_t(take);
        i += take;
        if (c->paletteHave == kPaletteBytes) {
            TakePalette(c);
            return true;
        }
    }
    return false;
}

bool WantsPalette(const PcxDecoderContext* c) { return c->colours && c->colours->bits == 8; }

// Emits a finished line; a non-zero result ends the call.
int32_t LineDone(PipeLine* p, PcxDecoderContext* c, Trans* self) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    memcpy(out->data, c->lineBuffer, size_t(c->lineBytes));
    out->length = uint32_t(c->lineBytes);
    // The line state moves on before the send, so it already describes the next line when the send
    // returns an error.
    c->pos = 0;
    ++c->line;
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    // The send runs other stages, so this stage is made current again before it asks for another
    // output message.
    ICL_SetCurTrans(p, self);
    if (r != 0) return r;
    if (c->line > c->lastLine) {
        c->imageDone = true;
        // Whatever a run still owes after the last line is dropped, so that it cannot start a line
        // past the image.
        c->runLeft = 0;
        if (!WantsPalette(c)) return ICL_END;
    }
    return 0;
}

// Pays out what is owed of a run, across line ends.
int32_t PayRun(PipeLine* p, PcxDecoderContext* c, Trans* self) {
    // With 10 bytes per line, pos 8 and a run of 5, two bytes finish this line and three open the
    // next.
    while (c->runLeft > 0 && !c->imageDone) {
        int32_t k = std::min(c->runLeft, c->lineBytes - c->pos);
        memset(c->lineBuffer + c->pos, c->runByte, size_t(k));
        c->pos += k;
        c->runLeft -= k;
        if (c->pos == c->lineBytes) {
            if (int32_t r = LineDone(p, c, self)) return r;
        }
    }
    return 0;
}

// All decoding state lives in the context, so a message may end anywhere: inside a line, between a
// count and its data byte, or inside the palette.
int32_t PcxDecoderProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PcxDecoderContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->lineBuffer);
        RMM_Free(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) {
        ICL_StartOutList(p);
        if (Msg* out = ICL_GetNextOutMsg(p)) out->length = 0;
        return ICL_SendMsg(p, message);
    }
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        const uint8_t* s = in->data;
        uint32_t n = s ? in->length : 0;
        uint32_t i = 0;
        while (i < n) {
            if (c->imageDone) {
                // A false result means the message is used up, so the break goes on to the next
                // one with the palette state kept.
                if (PaletteBytes(c, s, n, i)) return ICL_END;
                break;
            }
            uint8_t b = s[i++];
            // This test must come before the one for 0xC0, because the data byte of a run may
            // itself be 0xC0 or more.
            if (c->countPending) {
                c->countPending = false;
                c->runLeft = c->pendingCount;
                c->runByte = b;
            } else if (b >= 0xC0) {
                c->countPending = true;
                c->pendingCount = b & 0x3F;
                continue;
            } else {
                c->runLeft = 1;
                c->runByte = b;
            }
            if (int32_t r = PayRun(p, c, self)) return r;
            ICL_SetCurTrans(p, self);
        }
    }
    return 0;
}

// A value of 1 to 4 in reserved is taken as the number of planes. Otherwise 24-bit colour has
// three and everything else one.
int32_t Planes(const SEL_CLOR* m) {
    if (!m) return 1;
    if (m->reserved >= 1 && m->reserved <= 4) return m->reserved;
    return m->bits == 24 ? 3 : 1;
}

} // namespace

int32_t TRL_OpenMSBtoPCX(PipeLine* p, int32_t pixels, int32_t bits) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24) return -1;
    if (pixels <= 0) return -1;
    int64_t coded = (int64_t(pixels) * bits + 7) / 8;
    // Coded lines have an even length: 1000 one-bit pixels take 125 bytes and are coded as 126.
    coded += coded & 1;
    if (coded > kMaxLine) return -1;
    auto* c = static_cast<PcxCoderContext*>(RMM_CallocName(1, sizeof(PcxCoderContext), VX_HERE));
    if (!c) return -1;
    c->codedBytes = int32_t(coded);
    // Every byte may cost two in the worst case.
    int32_t size = std::max<int32_t>(kMaxLine, int32_t(coded * 2));
    if (ICL_AddTransToPipe(p, PcxCoderProc, c, size, ICL_KIND_FILTER, TRL_MSB) != 0) {
        RMM_Free(c);
        return -1;
    }
    return 0;
}

int32_t TRL_OpenPCXtoMSB(PipeLine* p, int32_t lines, int32_t bytesPerLine, SEL_CLOR* colours) {
    if (bytesPerLine <= 0 || bytesPerLine > kMaxLine || lines <= 0) return -1;
    auto* c = static_cast<PcxDecoderContext*>(RMM_CallocName(1, sizeof(PcxDecoderContext), VX_HERE));
    if (!c) return -1;
    // The decoder treats the planes of a line as one long line, so each message it sends holds all
    // of them.
    c->lineBytes = bytesPerLine * Planes(colours);
    c->lastLine = lines - 1;
    c->colours = colours;
    c->lineBuffer = static_cast<uint8_t*>(RMM_AllocName(size_t(c->lineBytes), 1, VX_HERE));
    if (!c->lineBuffer ||
        ICL_AddTransToPipe(p, PcxDecoderProc, c, c->lineBytes + 256, ICL_KIND_FILTER, TRL_MSB) != 0) {
        // The stage did not join the pipe, so its close will not free these and they are released
        // here.
        RMM_Free(c->lineBuffer);
        RMM_Free(c);
        return -1;
    }
    return 0;
}
