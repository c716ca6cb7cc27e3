// Run tables into CMP text: each line in groups of 6 pixels, combined with the line above by
// exclusive or, written as printable characters and cut into 80-byte records '?', 77
// characters, '?', line feed, between a leading "?\n" and a closing "?>".
#include <algorithm>
#include <string>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kMessage = 4096;
constexpr int32_t kPayload = 77;

// previous and current hold one byte a group, the lowest bit being the leftmost pixel, and change
// places after each line. text keeps the characters not sent yet, fewer than 77 of them between
// lines.
struct CmpState {
    int32_t width;
    int32_t groups;
    uint8_t* previous;
    uint8_t* current;
    uint8_t* difference;
    char* text;
    int32_t textLength;
};

// The characters of one line's difference patterns.
int32_t WriteLine(const uint8_t* d, int32_t groups, char* o) {
    char* const start = o;
    // Zeros are only counted until another pattern follows, so those at the end of a line are not
    // written: a line equal to the one above gives just ','.
    int32_t zeros = 0;
    auto flushZeros = [&]() {
        int32_t n = zeros;
        zeros = 0;
        for (; n >= 105; n -= 105) {
            *o++ = '@';
            *o++ = 'z';
        }
        // The second character is n + 17: 78 gives '_' and 104 gives 'y', one below the 'z' that
        // stands for 105.
        if (n > 77) {
            *o++ = '@';
            *o++ = char(n + 17);
            return;
        }
        // Counts 74 to 77 would give '[', '\', ']' and '^'; they are split into 73, written "@Z",
        // and a rest of 1 to 4 in one character.
        if (n >= 73) {
            *o++ = '@';
            *o++ = 'Z';
            n -= 73;
        }
        if (n == 46) {
            // 46 + 17 would be the record frame '?'.
            *o++ = '@';
            *o++ = '>';
            *o++ = '.';
        } else if (n >= 16) {
            *o++ = '@';
            *o++ = char(n + 17);
        } else if (n > 0) {
            *o++ = char(n + 45);
        }
    };
    for (int32_t g = 0; g < groups;) {
        const uint8_t v = d[g];
        if (v == 0) {
            ++zeros;
            ++g;
            continue;
        }
        flushZeros();
        if (v == 63) {
            int32_t n = 0;
            while (g < groups && d[g] == 63) ++n, ++g;
            // Dividing n - 1 leaves a rest of 1 to 132, never 0, so a closing count always
            // follows: 264 gives one pair here and a rest of 132, which comes out as "++" too.
            if (n >= 133) {
                const int32_t pairs = (n - 1) / 132;
                for (int32_t k = 0; k < pairs; ++k) {
                    *o++ = '+';
                    *o++ = '+';
                }
                n -= 132 * pairs;
            }
            // A run of 25 gives 24 / 11 = 2 and 24 % 11 = 2, so the characters '"' and '#'.
            if (n <= 11) {
                *o++ = char(n + 32);
            } else {
                *o++ = char((n - 1) / 11 + 32);
                *o++ = char((n - 1) % 11 + 33);
            }
            continue;
        }
        // v is 1 to 62 here, so ch lies between 'A' and '~' and cannot meet the '?' of the frame
        // or the '@' of a zero run.
        const char ch = char(0x40 + v);
        if (ch == ']') {
            *o++ = '=';
        } else {
            if (ch == '^') *o++ = ' ';
            *o++ = ch;
        }
        ++g;
    }
    *o++ = ',';
    return int32_t(o - start);
}

int32_t SendRecord(PipeLine* p, Trans* self, Msg* out, const char* text, int32_t n, bool last) {
    uint8_t* o = out->data;
    *o++ = '?';
    memcpy(o, text, size_t(n));
    o += n;
    *o++ = '?';
    *o++ = '\n';
    if (last) {
        *o++ = '?';
        *o++ = '>';
    }
    out->length = uint32_t(o - out->data);
    return Send(p, self);
}

int32_t CmpProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CmpState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->previous);
        RMM_Free(c->current);
        RMM_Free(c->difference);
        RMM_Free(c->text);
        return Close(p, c);
    }
    if (message == ICL_MSG_START) {
        Trans* self = ICL_GetCurTrans(p);
        // START goes on before the two opening bytes, and this stage is made current again before
        // it asks for an output message.
        if (int32_t r = ICL_SendMsg(p, ICL_MSG_START)) return r;
        ICL_SetCurTrans(p, self);
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        out->data[0] = '?';
        out->data[1] = '\n';
        out->length = 2;
        return Send(p, self);
    }
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (message == ICL_MSG_END) {
        // The data branch leaves at most 76 characters, so one record takes the whole rest.
        if (c->textLength > 0) {
            if (int32_t r = SendRecord(p, self, out, c->text, c->textLength, true)) return r;
        } else {
            out->data[0] = '?';
            out->data[1] = '>';
            out->length = 2;
            if (int32_t r = Send(p, self)) return r;
        }
        c->textLength = 0;
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    Msg* in = FirstIn(p);
    const int32_t entries = int32_t(Length(in) / 4);
    const auto* t = in ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
    const int32_t G = c->groups;
    // The 0x40 bit stands in both lines and is masked off below, so only the six pixel bits count.
    memset(c->current, 0x40, size_t(G));
    // Entries pair up as first black and next white position, counted from 1. With width 12 and
    // entries 3, 9, 13, pixels 2 to 7 turn black: 0x3C in group 0, 0x03 in group 1. Below a white
    // line that is written "|C,".
    for (int32_t i = 0; i + 1 <= entries && t[i] <= c->width; i += 2) {
        const int32_t from = std::max(t[i], 1) - 1;
        const int32_t to = std::min(i + 1 < entries ? t[i + 1] : c->width + 1, c->width + 1) - 1;
        for (int32_t x = from; x < to; ++x) c->current[x / 6] |= uint8_t(1 << x % 6);
    }
    for (int32_t g = 0; g < G; ++g) c->difference[g] = uint8_t((c->current[g] ^ c->previous[g]) & 63);
    std::swap(c->current, c->previous);
    c->textLength += WriteLine(c->difference, G, c->text + c->textLength);
    int32_t at = 0;
    // Records run across line ends: 70 characters kept and 20 new ones make one record and leave
    // 13.
    for (; c->textLength - at >= kPayload; at += kPayload)
        if (int32_t r = SendRecord(p, self, out, c->text + at, kPayload, false)) return r;
    memmove(c->text, c->text + at, size_t(c->textLength - at));
    c->textLength -= at;
    return 0;
}

} // namespace

int32_t iTRL_OpenTBLtoCMP(PipeLine* p, int32_t pixels) {
    if (pixels <= 0 || pixels > (INT32_MAX - 200) / 4) return -1;
    auto* c = NewContext<CmpState>("tbltocmp");
    if (!c) return -1;
    c->width = pixels;
    // One group more than the whole sixes, then made even: 12 pixels give 3, then 4.
    c->groups = pixels / 6 + 1;
    c->groups += c->groups & 1;
    const size_t G = size_t(c->groups);
    c->previous = static_cast<uint8_t*>(RMM_CallocName(1, G, "tbltocmp", 0));
    c->current = static_cast<uint8_t*>(RMM_CallocName(1, G, "tbltocmp", 0));
    c->difference = static_cast<uint8_t*>(RMM_CallocName(1, G, "tbltocmp", 0));
    // A group gives at most two characters (a space and '^'), the line one comma, and up to 76 may
    // be waiting, so 2 * G + 77 is the most needed.
    c->text = static_cast<char*>(RMM_CallocName(1, 2 * G + 180, "tbltocmp", 0));
    // Copies for the failure path: c is not read again once AddNode has failed.
    uint8_t* keep[3] = {c->previous, c->current, c->difference};
    char* text = c->text;
    if (keep[0] && keep[1] && keep[2] && text) {
        memset(c->previous, 0x40, G);
        if (AddNode(p, CmpProc, c, kMessage, ICL_KIND_FILTER, TRL_MSB) == 0) return 0;
        c = nullptr;
    }
    for (uint8_t* b : keep) RMM_Free(b);
    RMM_Free(text);
    RMM_Free(c);
    return -1;
}
