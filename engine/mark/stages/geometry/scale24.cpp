// Nearest-sample scaling of 8-bit and colour-plane lines by a map's rational factors,
// cropped to a display rectangle. Reductions prefer ink: the first pixel that is not the
// background, the palette entry farthest from the background, or the darkest by a
// luminance sum, so thin dark lines on a light page survive.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "mark_colour.h"
#include "stage_util.h"
#include "vx/cfg.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr const char* kModule = "scale24";
constexpr int32_t kUndefined = 500000;

struct ScaleState {
    Msg* out[3];
    int32_t a, b, c, d;
    int32_t period;
    uint16_t* step;
    uint32_t* source; // the first source pixel of each output pixel of the image part
    uint16_t* span;   // merging: how many source pixels it covers
    int32_t sourceCount;
    int32_t openHeight;
    int32_t phase, skip;
    int32_t leftFill, rightEnd, outWidth;
    int64_t inLines;
    int64_t outTotal;
    int64_t topGap;
    int32_t gapDone;
    int64_t absorb;    // input lines that still get one extra output line
    int64_t remaining; // output lines still to send (INT64_MAX: open height)
    int32_t threshold;
    int32_t planes;
    uint8_t background[3];
    int32_t copy;
    int32_t rankMode;
    int32_t rank[256];
    int32_t lumMode;
    int32_t* lum;
    int32_t lineSent;
    int32_t full; // plain merge: every output pixel of the line holds ink, so no later source line can change it
};

void Free(ScaleState* c) {
    if (!c) return;
    RMM_Free(c->step);
    RMM_Free(c->source);
    RMM_Free(c->span);
    RMM_Free(c->lum);
    RMM_Free(c);
}

void FillBackground(ScaleState* c) {
    c->full = 0;
    for (int32_t i = 0; i < c->planes; ++i) memset(c->out[i]->data, c->background[i], size_t(c->outWidth));
}

// Copy mode: the source pixel under each output pixel of the image part. The positions
// are the same for every line, so they are walked through the step table once at opening.
void CopyLine(ScaleState* c, Msg* const* in) {
    const int32_t left = std::min(c->leftFill, c->outWidth);
    const uint32_t* src = c->source;
    // Output pixels whose source lies on the line (positions never fall).
    auto covered = [&](uint32_t n) {
        return int32_t(std::lower_bound(src, src + c->sourceCount, n) - src);
    };
    uint32_t n[3] = {};
    for (int32_t pl = 0; pl < c->planes; ++pl) n[pl] = Length(in[pl]);
    uint8_t* o[3] = {};
    for (int32_t pl = 0; pl < c->planes; ++pl) o[pl] = c->out[pl]->data + left;
    if (c->planes == 3 && n[0] == n[1] && n[0] == n[2]) {
        // The three planes in one pass over the positions.
        const int32_t m = covered(n[0]);
        const uint8_t *s0 = in[0]->data, *s1 = in[1]->data, *s2 = in[2]->data;
        uint8_t *o0 = o[0], *o1 = o[1], *o2 = o[2];
        // Four pixels a plane go out in one store.
        int32_t j = 0;
        for (; j + 4 <= m; j += 4) {
            const uint32_t i0 = src[j], i1 = src[j + 1], i2 = src[j + 2], i3 = src[j + 3];
            const uint32_t w0 = uint32_t(s0[i0]) | uint32_t(s0[i1]) << 8 | uint32_t(s0[i2]) << 16 | uint32_t(s0[i3]) << 24;
            const uint32_t w1 = uint32_t(s1[i0]) | uint32_t(s1[i1]) << 8 | uint32_t(s1[i2]) << 16 | uint32_t(s1[i3]) << 24;
            const uint32_t w2 = uint32_t(s2[i0]) | uint32_t(s2[i1]) << 8 | uint32_t(s2[i2]) << 16 | uint32_t(s2[i3]) << 24;
            StoreLE32(o0 + j, w0);
            StoreLE32(o1 + j, w1);
            StoreLE32(o2 + j, w2);
        }
        for (; j < m; ++j) {
            const uint32_t i = src[j];
            o0[j] = s0[i], o1[j] = s1[i], o2[j] = s2[i];
        }
        for (int32_t pl = 0; pl < 3; ++pl) {
            memset(c->out[pl]->data, c->background[pl], size_t(left));
            memset(o[pl] + m, c->background[pl], size_t(c->outWidth - left - m));
        }
        return;
    }
    for (int32_t pl = 0; pl < c->planes; ++pl) {
        const int32_t m = n[pl] ? covered(n[pl]) : 0;
        const uint8_t* s = in[pl]->data;
        uint8_t* op = o[pl];
        int32_t j = 0;
        for (; j + 4 <= m; j += 4)
            StoreLE32(op + j, uint32_t(s[src[j]]) | uint32_t(s[src[j + 1]]) << 8 | uint32_t(s[src[j + 2]]) << 16 |
                                  uint32_t(s[src[j + 3]]) << 24);
        for (; j < m; ++j) op[j] = s[src[j]];
        memset(c->out[pl]->data, c->background[pl], size_t(left));
        memset(op + m, c->background[pl], size_t(c->outWidth - left - m));
    }
}

void ResetMerge(ScaleState* c) {
    FillBackground(c);
    if (c->lum)
        for (int32_t i = 0; i < c->outWidth; ++i) c->lum[i] = 7 * c->background[0];
    c->lineSent = 0;
}

void MergeLine(ScaleState* c, Msg* const* in) {
    if (c->lineSent) ResetMerge(c);
    if (c->full) return;
    int64_t n = Length(in[0]);
    for (int32_t pl = 1; pl < c->planes; ++pl) n = std::min<int64_t>(n, Length(in[pl]));
    if (n == 0) return;
    const int32_t start = std::max(c->leftFill, 0);
    if (c->lumMode) {
        const bool light = c->background[0] > 254;
        int64_t pos = c->skip;
        int32_t k = c->phase;
        uint8_t *r = c->out[0]->data, *g = c->out[1]->data, *b = c->out[2]->data;
        for (int32_t x = start; x < c->rightEnd && pos < n; ++x) {
            const int64_t end = std::min<int64_t>(pos + c->step[k], n);
            for (int64_t i = pos; i < end; ++i) {
                const uint8_t sr = in[0]->data[i], sg = in[1]->data[i], sb = in[2]->data[i];
                const int32_t L = 2 * sr + 4 * sg + sb;
                if (light ? L < c->lum[x] : L > c->lum[x]) {
                    c->lum[x] = L;
                    r[x] = sr, g[x] = sg, b[x] = sb;
                }
            }
            pos += c->step[k];
            if (++k == c->period) k = 0;
        }
        return;
    }
    if (!c->rankMode) {
        // Plain merge through the positions worked out at opening: an output pixel that
        // already holds ink is passed over without reading its sources.
        const uint32_t* src = c->source;
        const uint16_t* span = c->span;
        const int32_t m = int32_t(std::lower_bound(src, src + c->sourceCount, uint64_t(n) > UINT32_MAX ? UINT32_MAX : uint32_t(n)) - src);
        for (int32_t pl = 0; pl < c->planes; ++pl) {
            uint8_t* o = c->out[pl]->data + start;
            const uint8_t* s = in[pl]->data;
            const uint8_t bg = c->background[pl];
            const uint64_t bgWord = 0x0101010101010101ull * bg;
            auto one = [&](int32_t j) {
                if (o[j] != bg) return;
                const int64_t pos = src[j];
                uint8_t v = s[pos];
                if (v == bg) {
                    const int64_t end = std::min<int64_t>(pos + span[j], n);
                    for (int64_t i = pos + 1; i < end; ++i)
                        if (s[i] != bg) {
                            v = s[i];
                            break;
                        }
                }
                o[j] = v;
            };
            // Eight background output pixels whose sources (one run of the line) are all
            // background stay as they are: such runs are passed over a word at a time.
            int32_t j = 0;
            for (; j + 8 <= m; j += 8) {
                uint64_t word;
                memcpy(&word, o + j, 8);
                if (word == bgWord) {
                    const int64_t a = src[j], b = int64_t(src[j + 7]) + span[j + 7];
                    if (b <= n) {
                        int64_t i = a;
                        for (; i + 8 <= b; i += 8) {
                            memcpy(&word, s + i, 8);
                            if (word != bgWord) break;
                        }
                        if (i + 8 > b) {
                            // The tail within the run's last eight bytes, read at once.
                            if (b - a >= 8) {
                                memcpy(&word, s + b - 8, 8);
                                if (word == bgWord) i = b;
                            }
                            while (i < b && s[i] == bg) ++i;
                            if (i == b) continue;
                        }
                    }
                }
                for (int32_t k = j; k < j + 8; ++k) one(k);
            }
            for (; j < m; ++j) one(j);
        }
        // A photograph fills the whole line from its first source line: the lines after it
        // are passed over.
        bool full = m == c->sourceCount;
        for (int32_t pl = 0; pl < c->planes && full; ++pl)
            full = !memchr(c->out[pl]->data + start, c->background[pl], size_t(m));
        c->full = full;
        return;
    }
    for (int32_t pl = 0; pl < c->planes; ++pl) {
        uint8_t* o = c->out[pl]->data;
        const uint8_t* s = in[pl]->data;
        const uint8_t bg = c->background[pl];
        int64_t pos = c->skip;
        int32_t k = c->phase;
        for (int32_t x = start; x < c->rightEnd && pos < n; ++x) {
            const int64_t end = std::min<int64_t>(pos + c->step[k], n);
            if (c->rankMode) {
                if (end - pos < 2 && o[x] == bg) {
                    o[x] = s[pos];
                } else {
                    for (int64_t i = pos; i < end; ++i)
                        if (c->rank[s[i]] > c->rank[o[x]]) o[x] = s[i];
                }
            } else if (o[x] == bg) {
                uint8_t v = s[pos];
                for (int64_t i = pos; i < end; ++i)
                    if (s[i] != bg) {
                        v = s[i];
                        break;
                    }
                o[x] = v;
            }
            pos += c->step[k];
            if (++k == c->period) k = 0;
        }
    }
}

int32_t SendLines(PipeLine* p, ScaleState* c, int64_t times) {
    Trans* self = ICL_GetCurTrans(p);
    for (int64_t i = 0; i < times; ++i) {
        for (int32_t pl = 0; pl < c->planes; ++pl) c->out[pl]->length = uint32_t(c->outWidth);
        const int32_t r = Send(p, self);
        if (r != 0) return r;
    }
    if (times > 0) c->lineSent = 1;
    return 0;
}

int32_t DataLine(PipeLine* p, ScaleState* c) {
    Msg* in[3] = {};
    Inputs(p, in, c->planes);
    if (!c->gapDone) {
        c->gapDone = 1;
        if (c->topGap > c->threshold) {
            const int64_t lines = std::min(c->topGap, c->remaining);
            c->remaining -= lines;
            c->topGap = 0;
            FillBackground(c);
            const int32_t r = SendLines(p, c, lines);
            if (r != 0) return r;
        } else if (c->topGap > 0) {
            c->absorb = c->topGap;
            c->topGap = 0;
        }
    }
    if (c->remaining <= 0) return ICL_END;
    ++c->inLines;
    const int64_t total = int64_t(std::ceil(double(c->inLines) * c->c / c->d));
    int64_t share = total - c->outTotal;
    c->outTotal = total;
    if (c->absorb > 0) ++share, --c->absorb;
    if (c->topGap < 0) {
        const int64_t take = std::min(share, -c->topGap);
        c->topGap += take;
        share -= take;
        if (share <= 0) return 0;
    }
    share = std::min(share, c->remaining);
    if (c->remaining != INT64_MAX) c->remaining -= share;
    if (share <= 0 && c->copy) return 0;
    const bool empty = Length(in[0]) == 0;
    if (c->copy) {
        if (empty) FillBackground(c);
        else CopyLine(c, in);
    } else {
        MergeLine(c, in);
    }
    return SendLines(p, c, share);
}

int32_t EndImage(PipeLine* p, ScaleState* c) {
    if (c->openHeight) return 0;
    if (!c->lineSent && !c->copy && c->remaining > 0) {
        --c->remaining;
        const int32_t r = SendLines(p, c, 1);
        if (r != 0) return r;
    }
    if (c->remaining <= 0) return 0;
    // A short gap repeats the last line; a longer one is background.
    if (c->remaining > c->threshold) FillBackground(c);
    const int64_t lines = c->remaining;
    c->remaining = 0;
    return SendLines(p, c, lines);
}

int32_t ScaleProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ScaleState*>(context);
    switch (message) {
    case ICL_MSG_START: {
        ICL_StartOutList(p);
        for (int32_t i = 0; i < c->planes; ++i) {
            c->out[i] = ICL_GetNextOutMsg(p);
            if (!c->out[i] || !c->out[i]->data) return -1;
        }
        FillBackground(c);
        return ICL_SendMsg(p, message);
    }
    case ICL_MSG_DATA:
        if (!c->out[0]) return -1;
        return DataLine(p, c);
    case ICL_MSG_END: {
        if (c->out[0]) {
            const int32_t r = EndImage(p, c);
            if (r != 0) return r;
        }
        return ICL_SendMsg(p, message);
    }
    case ICL_MSG_CLOSE:
        Free(c);
        return ICL_SendMsg(p, message);
    default:
        return ICL_SendMsg(p, message);
    }
}

int32_t Side(int32_t v) { return v == INT_MAX ? kUndefined : v; }

int32_t Open(PipeLine* p, const MPL_Rect* comp, const MPL_Rect* disp, const MPL_Map* map, int32_t planes,
             const uint8_t* background, const SEL_CLOR* colours, int32_t copy) {
    if (!p || !comp || !disp || !map) return -1;
    const int32_t a = map->totalXNum, b = map->totalXDen, cn = map->totalYNum, dn = map->totalYDen;
    if (a <= 0 || b <= 0 || cn <= 0 || dn <= 0 || b > 64391) return -1;
    MPL_Rect C{Side(comp->x1), Side(comp->x2), Side(comp->y1), Side(comp->y2)};
    MPL_Rect D{Side(disp->x1), Side(disp->x2), Side(disp->y1), Side(disp->y2)};
    MPL_Rect scc, scd;
    MPL_GetSCC_SCD(&C, &D, &scc, &scd, map);
    const int64_t outWidth = int64_t(scd.x2) - scd.x1;
    if (outWidth >= 65535 || outWidth < 0) return -1;
    // The step table has `a` entries; enlargements beyond this many pixels per source pixel
    // are refused rather than allocated.
    if (a > 65535 * 64) return -1;
    auto* c = NewContext<ScaleState>(kModule);
    if (!c) return -1;
    c->a = a, c->b = b, c->c = cn, c->d = dn;
    c->period = a;
    c->step = static_cast<uint16_t*>(RMM_AllocName(size_t(a), sizeof(uint16_t), kModule, 0));
    if (!c->step) {
        Free(c);
        return -1;
    }
    for (int64_t k = 0; k < a; ++k) c->step[k] = uint16_t((k + 1) * b / a - k * b / a);
    c->openHeight = comp->y2 == INT_MAX;
    c->copy = copy || a >= b;
    const int64_t offset = int64_t(scc.x1) - scd.x1;
    if (offset < 0) {
        c->skip = int32_t(std::min<int64_t>(INT32_MAX, (int64_t(b) * -offset) / a));
        c->phase = int32_t((-offset) % a);
    }
    c->leftFill = int32_t(std::clamp<int64_t>(offset, 0, outWidth));
    c->rightEnd = int32_t(std::clamp<int64_t>(int64_t(std::min(scd.x2, scc.x2)) - scd.x1, 0, outWidth));
    c->outWidth = int32_t(outWidth);
    // Copied lines: a short gap past the source's end repeats its last pixel, as a short gap
    // below repeats the last line (the source's scaled width rounds down where the display's
    // rounds to the nearest pixel, which left a background column inside the paste).
    if (c->copy && scc.x2 < scd.x2 && outWidth - c->rightEnd <= 3 + std::clamp(0.75 * map->totalX, 0.0, 1e9))
        c->rightEnd = int32_t(outWidth);
    const int64_t last = std::max<int64_t>(0, int64_t(C.x2) - C.x1);
    c->inLines = C.y1;
    c->outTotal = int64_t(C.y1) * cn / dn;
    c->topGap = int64_t(scc.y1) - scd.y1;
    c->remaining = c->openHeight ? INT64_MAX : std::max<int64_t>(0, int64_t(scd.y2) - scd.y1);
    c->threshold = 3 + int32_t(std::clamp(0.75 * map->totalY, 0.0, 1e9));
    c->planes = planes;
    memcpy(c->background, background, size_t(planes));
    {
        // The positions are the same for every line: walked through the step table once.
        c->sourceCount = std::max(c->rightEnd - c->leftFill, 0);
        const size_t count = size_t(std::max(c->sourceCount, 1));
        c->source = static_cast<uint32_t*>(RMM_AllocName(count, sizeof(uint32_t), kModule, 0));
        c->span = c->copy ? nullptr : static_cast<uint16_t*>(RMM_AllocName(count, sizeof(uint16_t), kModule, 0));
        if (!c->source || (!c->copy && !c->span)) {
            Free(c);
            return -1;
        }
        int64_t pos = c->skip;
        int32_t k = c->phase;
        for (int32_t j = 0; j < c->sourceCount; ++j) {
            c->source[j] = uint32_t(std::min<int64_t>(c->copy ? std::min(pos, last) : pos, UINT32_MAX));
            if (c->span) c->span[j] = c->step[k];
            pos += c->step[k];
            if (++k == c->period) k = 0;
        }
    }
    if (planes == 1 && !c->copy && colours && colours->entries && colours->coloursUsed <= 256) {
        c->rankMode = 1;
        const SEL_CLOR_Entry& g = colours->entries[background[0]];
        for (int32_t i = 0; i < 256; ++i) {
            const SEL_CLOR_Entry& e = colours->entries[i];
            const int32_t dr = e.red - g.red, dg = e.green - g.green, db = e.blue - g.blue;
            c->rank[i] = dr * dr + dg * dg + db * db;
        }
    }
    if (planes == 3 && !c->copy) {
        const int32_t first = p->head ? p->head->outputForm : TRL_NONE;
        const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        if ((first == TRL_JPEG || first == TRL_JPEGSTRIP) && file && file->disableJpegOptimization) {
            c->lumMode = 1;
            c->lum = static_cast<int32_t*>(RMM_CallocName(size_t(std::max<int64_t>(outWidth, 1)), sizeof(int32_t), kModule, 0));
            if (!c->lum) {
                Free(c);
                return -1;
            }
        }
    }
    c->lineSent = 1;
    const int32_t form = CurrentForm(p);
    const int32_t size = int32_t(a / b + outWidth + 10);
    if (ICL_AddTransToPipe(p, ScaleProc, c, size, ICL_KIND_INPLACE, form) != 0) {
        Free(c);
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

int32_t iTRL_OpenScale8Bit(PipeLine* p, const MPL_Rect* comp, const MPL_Rect* disp, const MPL_Map* map,
                           const SEL_CLOR* colours, int32_t background, int32_t copy) {
    const uint8_t bg = uint8_t(background);
    return Open(p, comp, disp, map, 1, &bg, colours, copy);
}

int32_t iTRL_OpenScale24Bit(PipeLine* p, const MPL_Rect* comp, const MPL_Rect* disp, const MPL_Map* map,
                            uint32_t background, int32_t copy) {
    const uint8_t bg[3] = {uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background)};
    return Open(p, comp, disp, map, 3, bg, nullptr, copy);
}

} // extern "C"
