// The raster transfer reader: its input window, values and escape table, the raster rows and
// their compression methods, colour, and how an open raster becomes a paste record.
#include "rtlread.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hpgl_parse.h"
#include "rtlchar.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace {

constexpr int32_t kEsc = 27, kCr = 13, kLf = 10;
// The starting size of the window; need() doubles it when one sequence carries more data.
constexpr size_t kWindow = 10240;
// Widths from the data are clamped to this before they are converted to integers and size the row
// buffers.
constexpr int32_t kMaxRowPixels = 65536;

// ---- the input window ----

struct Window {
    // File data fills the buffer only up to size() - 5, which leaves room for the five bytes of
    // the end marker.
    std::vector<uint8_t> buf;
    // pos is the next byte to read and valid the end of the bytes held, so valid - pos bytes are
    // waiting, the end marker included once it is in.
    size_t pos = 0, valid = 0;
    int64_t dropped = 0;  // bytes moved out of the front since the start
    bool ended = false;
    void* file = nullptr;

    // Bytes of the file left in the window (the end marker not counted).
    size_t real() const { return (ended ? valid - 5 : valid) - std::min(pos, ended ? valid - 5 : valid); }
    // Counted from the place where reading began, whatever fill() has moved: 10000 bytes dropped
    // and pos 25 give 10025.
    int64_t offset() const { return dropped + int64_t(pos); }

    // Moves the unread bytes to the front and reads until the window is full or the data ends.
    // Pointers into buf taken before this call no longer point to the same bytes.
    void fill() {
        if (ended) return;
        if (pos > 0) {
            std::memmove(buf.data(), buf.data() + pos, valid - pos);
            dropped += int64_t(pos);
            valid -= pos;
            pos = 0;
        }
        const HpglInputOps* in = HpglState().Input;
        while (valid < buf.size() - 5) {
            // The request is capped at 2^30 bytes so that it fits the 32-bit count of read().
            const int32_t want = int32_t(std::min<size_t>(buf.size() - 5 - valid, 1 << 30));
            const int32_t got = in && file ? in->read(file, buf.data() + valid, want) : 0;
            // Zero, a negative count and a count larger than the request all end the data. Without
            // input functions or a file got is 0, so the marker is written at once.
            if (got <= 0 || got > want) {
                // The end of the data reads as a return to HP-GL/2.
                static const uint8_t end[5] = {kEsc, '%', '0', 'B', 0};
                std::memcpy(buf.data() + valid, end, 5);
                valid += 5;
                ended = true;
                return;
            }
            valid += size_t(got);
        }
    }
    // Whether n bytes from pos are in the window; it grows by doubling for a large count.
    bool need(size_t n) {
        // Callers must still look at real() or the result: at the end of the data fewer than n
        // bytes may be there, and this test counts the marker's bytes too.
        if (valid - pos >= n) return true;
        while (!ended && valid - pos < n) {
            if (n + 5 > buf.size() - pos) {
                // An empty window of 10240 bytes asked for 30000 goes to 20480 and then 40960; the
                // five marker bytes are added on top.
                size_t size = buf.size() - 5;
                while (size + 5 < n + 5 + (valid - pos) && size < (size_t(1) << 31)) size *= 2;
                // This call may itself reach the end of the data, hence the second test of ended
                // before the buffer grows.
                if (pos > 0) fill();  // compacts first
                if (!ended && size + 5 > buf.size()) buf.resize(size + 5);
            }
            const size_t before = valid - pos;
            fill();
            // Ends the loop when the window has stopped growing and a fill brings nothing new.
            if (valid - pos == before && !ended) break;
        }
        return valid - pos >= n;
    }
    // The end marker is handed out like file data, so -1 comes only after its last byte has been
    // read.
    int32_t peek() {
        if (pos >= valid && !need(1)) return -1;
        return buf[pos];
    }
    int32_t get() {
        const int32_t c = peek();
        if (c >= 0) pos++;
        return c;
    }
    // Passes over n bytes of data, never beyond the data's end.
    void skip(int64_t n) {
        while (n > 0) {
            if (real() == 0 && !need(1)) return;
            // Only the end marker is left. It has to stay unread, so that the main loop still
            // meets its ESC % 0 B after a count that runs past the file.
            if (real() == 0) return;
            const size_t k = size_t(std::min<int64_t>(n, int64_t(real())));
            pos += k;
            n -= int64_t(k);
            // Long data passes through the window piece by piece, without making it larger as
            // need() would.
            if (n > 0 && !ended) fill();
            else if (n > 0) return;
        }
    }
};

// ---- the RTL context ----

struct Slot {
    int32_t encoding, bits, rop;
};

// One global instance lasts from one RtlRead() call to the next, so the cursor, sizes, encoding
// and downloaded characters carry over between the raster sections of a file. RtlRead() replaces
// it whole when RtlStarted is not set.
struct Context {
    // The cursor is in units of 1/1016 inch and may be fractional; rowWidth is in pixels.
    double curX = 0, curY = 0, rowWidth = 0;
    // The source sizes are pixels and the destination sizes 1/720 inch; each Plu member holds the
    // same size in 1/1016 inch and has to be renewed with it.
    double srcW = 0, srcWPlu = 0, srcH = 0, srcHPlu = 0;
    double dstW = 0, dstWPlu = 0, dstH = 0, dstHPlu = 0;
    // sizeFlags collects what the data has given: 1 source height, 2 source width, 4 destination
    // height, 8 destination width, 16 a downloaded character block. lineForm is 4 for packed
    // pixels of one or two bits, 5 for one index byte a pixel and 15 for three bytes a pixel.
    int32_t compression = 0, encoding = 0, bits = 1, lineForm = 4, sizeFlags = 0;
    uint32_t linesAdded = 0;
    // readValue() sets relPlus and relMinus when it meets a sign; cursorMove() reads them to tell
    // a relative move from an absolute one and then clears them.
    int32_t scaleToDest = 0, relPlus = 0, relMinus = 0, simpleColour = 0, paletteValid = 0;
    uint32_t foreground = 0;
    // The first ESC * b # Y is kept as an offset that place() uses; those after it add blank rows.
    int32_t firstYOffset = 0, firstYSeen = 0;
    int32_t depth = 0;
    Slot stack[10] = {};
    RtlCharState chars;
    // One call's state.
    int32_t startMode = 0;
    // pasteFailed stops a raster from trying to open its paste again at every row;
    // RtlFinishRaster() clears it for the next one.
    bool started = false, seedMade = false, pasteFailed = false;
    void* paste = nullptr;
    int32_t pasteWidth = 0;  // pixels of the open paste's rows
    // row is the row being built and seed the one before it, as delta rows need it. plane holds
    // the packed bits of one plane, accum the planes spread to one byte a pixel.
    std::vector<uint8_t> row, seed, accum, plane;
    std::vector<std::vector<uint8_t>> planeSeeds;
    // Planes received for the row in progress. While it is above zero, the next ESC * b # W is
    // taken as the row's last plane.
    int32_t planes = 0;
    int32_t compA = 0, compB = 0, compC = 0;
    // The last element is the record under construction, the ones before it are finished. An
    // element is null when its allocation failed.
    std::vector<EEL_PASTE*> records;
};

// The helpers below reach the read through these three globals, so only one read can run at a
// time.
Context g_ctx;
Window* g_win = nullptr;
HpglReadRecord* g_state = nullptr;

HpglPageState& S() { return HpglState().S; }

// The vector must not be empty, and the reference goes stale when appendRecord() adds an element.
EEL_PASTE*& current() { return g_ctx.records.back(); }

// Zero or less counts as 300, so callers can divide by the result.
int32_t resolution() { return g_state->RtlResolution > 0 ? g_state->RtlResolution : 300; }

// ---- palettes ----

void setEntry(SEL_CLOR* m, int32_t i, uint32_t c) {
    // A null map is passed over, so callers can hand on the result of newMap() without testing it.
    if (!m || !m->entries || i < 0 || i >= 256) return;
    m->entries[i] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
}

uint32_t entryColour(const SEL_CLOR* m, int32_t i) {
    if (!m || !m->entries || i < 0 || i >= 256) return 0;
    const SEL_CLOR_Entry& e = m->entries[i];
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

SEL_CLOR* palette() { return static_cast<SEL_CLOR*>(g_state->RtlPalette); }

SEL_CLOR* newMap(int32_t count, int32_t kind) {
    SEL_CLOR* m = SEL_CLOR_Alloc(count);
    if (!m) return nullptr;
    SEL_CLOR_SetDefault(m, kind);
    m->coloursUsed = count;
    return m;
}

// Takes ownership of m and frees the palette before it. A null m leaves the read without a
// palette.
void replacePalette(SEL_CLOR* m) {
    if (palette()) SEL_CLOR_Free(palette());
    g_state->RtlPalette = m;
}

// Colours are 0xRRGGBB. Bit 0 of the index adds red, bit 1 green and bit 2 blue, so index 3 is
// yellow.
constexpr uint32_t kEight[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

void defaultColours(SEL_CLOR* m, int32_t bits) {
    // With one bit, index 0 is the white paper and 1 the black ink; the larger sets start with
    // black at 0 instead.
    if (bits <= 1) {
        setEntry(m, 0, 0xFFFFFF);
        setEntry(m, 1, 0x000000);
    } else if (bits == 2) {
        const uint32_t c[4] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF};
        for (int i = 0; i < 4; i++) setEntry(m, i, c[i]);
    } else {
        for (int i = 0; i < 8; i++) setEntry(m, i, kEight[i]);
    }
}

// Without a palette this test and the next are both false, so neither can cause a row to be
// inverted.
bool entry0Black() {
    const SEL_CLOR* m = palette();
    return m && entryColour(m, 0) == 0;
}
bool entry0White() {
    const SEL_CLOR* m = palette();
    return m && entryColour(m, 0) == 0xFFFFFF;
}

// ---- records and placement ----

EEL_PASTE* newRecord() {
    auto* r = static_cast<EEL_PASTE*>(RMM_CallocName(1, sizeof(EEL_PASTE), VX_HERE));
    if (!r) return nullptr;
    r->colour = 0xFFFFFF;
    r->colour2 = 0xFFFFFF;
    // These two carry the resolution; ESC * t # R writes the new value over them.
    r->open3 = r->open4 = 300;
    return r;
}

// A record owns its colour table and its raster, so neither may be shared with another record or
// with the palette.
void freeRecord(EEL_PASTE* r) {
    if (!r) return;
    if (r->colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(r->colourTable));
    if (r->raster) OBJ_DestroyObjectTrace(r->raster, VX_HERE);
    RMM_Free(r);
}

// Records hold units of 1/4096 of a 1/1016 inch: 2.5 becomes 10240.
int32_t ewu(double plu) { return HpglLow32(plu * 4096.0); }

// The start modes: origin and size of the current record.
void placeStart(int32_t mode) {
    // The rectangle leaves here as an origin in x1, y1 and a size in x2, y2; place() later turns
    // it into corners. Modes 1 and 3 start at the cursor, 0 and 2 at zero.
    Context& c = g_ctx;
    EEL_PASTE* r = current();
    if (!r) return;
    // The destination size counts only in modes 2 and 3 and when all four sizes have been given, 1
    // + 2 + 4 + 8 = 15.
    const bool dest = (mode == 2 || mode == 3) && c.sizeFlags == 15;
    const double w = dest ? c.dstWPlu : c.srcWPlu, h = dest ? c.dstHPlu : c.srcHPlu;
    c.scaleToDest = dest ? 1 : 0;
    double y = c.curY;
    // The cursor itself is changed along with the origin, so the step after the raster starts from
    // 1 too.
    if (mode == 1 && y == 0) y = c.curY = 1.0;
    r->rect.x1 = (mode == 1 || mode == 3) ? ewu(c.curX) : 0;
    r->rect.x2 = ewu(w);
    r->rect.y1 = (mode == 1 || mode == 3) ? ewu(y) : 0;
    r->rect.y2 = ewu(h);
    c.startMode = mode;
}

int32_t orientationCode() {
    const HpglReadRecord& s = *g_state;
    // One bit for each axis that runs backwards: 8 for P1 to P2 in x, 4 in y, 2 for the user range
    // in x, 1 in y. P1 = (0, 1000) and P2 = (2000, 0) with rising user ranges give 4. Equal ends
    // count as backwards.
    return (s.P2x <= s.P1x ? 8 : 0) + (s.P2y <= s.P1y ? 4 : 0) + (s.UserXMax <= s.UserXMin ? 2 : 0) + (s.UserYMax <= s.UserYMin ? 1 : 0);
}

double factor(double userMin, double userMax, double p1, double p2) {
    const int32_t res = resolution();
    // A result of 0 means that nothing is scaled, and callers test for it before they divide.
    // Without a usable range 300 dots to the inch gives 0 and 600 gives 1016 / 600, about 1.69.
    if (userMax - userMin == 0 || p2 - p1 == 0) return g_state->RtlResolution == 300 ? 0.0 : 1016.0 / res;
    // A distance of 10160 between P1 and P2 makes q 10. A user range of 6000 then makes d 600, and
    // at a resolution of 300 the factor is 2. A distance below 1016 makes q 0 and returns before
    // the division.
    const int64_t q = int64_t(std::trunc(std::trunc(p2 - p1) / 1016.0));
    if (q == 0) return 0.0;
    const int64_t d = std::llabs(int64_t(std::trunc(userMax - userMin)) / q);
    // User units that already match 1016 or the resolution need no factor.
    if (d == 1016 || d == res) return 0.0;
    return double(d) / res;
}
double xFactor() { return factor(g_state->UserXMin, g_state->UserXMax, g_state->P1x, g_state->P2x); }
double yFactor() { return factor(g_state->UserYMin, g_state->UserYMax, g_state->P1y, g_state->P2y); }

int32_t fl(double v) { return HpglLow32(std::floor(v)); }

// The placement works in 64 bits; the record keeps the low 32 bits of each word.
struct Box {
    int64_t r0, r1, r2, r3;
};

// Turns origin and size into two corners and flips y: y1 = 100 with a height of 40 becomes -100
// and -60. r2 is negated first because r3 is built on it.
void corners(Box& q) {
    q.r2 = -q.r2;
    q.r1 = q.r1 + q.r0;
    q.r3 = q.r3 + q.r2;
}

// The record's placement in the picture by plot shape, rotation and orientation code.
void place(EEL_PASTE* p) {
    // The plot's shape and rotation choose the branch and the orientation code the correction
    // inside it. The rectangle comes in as origin and size, so a branch has to make its corners
    // before it shifts both ends.
    Context& c = g_ctx;
    const HpglReadRecord& s = *g_state;
    Box q{p->rect.x1, p->rect.x2, p->rect.y1, p->rect.y2};
    int64_t &r0 = q.r0, &r1 = q.r1, &r2 = q.r2, &r3 = q.r3;
    const int64_t W = HpglLow32(s.PlotWidth), H = HpglLow32(s.PlotHeight), P1x = HpglLow32(s.P1x), P1y = HpglLow32(s.P1y);
    const int32_t code = orientationCode();
    const double fx = xFactor(), fy = yFactor();
    const int32_t offset = fl(s.PlotWidth - c.firstYOffset * s.RasterScaleY * 4096.0);
    const bool ev0 = s.EscapeValue == 0;
    auto scaleX = [&](bool allowed) {
        if (!allowed || fx == 0) return;
        // Multiplies by 1 - 1/fx. With fx = 2 a box from 1000 to 3000 first moves to 500 to 2500,
        // then its width of 2000 is halved, giving 500 to 1500. A raster scaled to a destination
        // size keeps its width and only moves.
        const int64_t o0 = r0, o1 = r1, t = fl(double(r0) / fx);
        r0 -= t;
        r1 -= t;
        if (!c.scaleToDest) r1 -= fl(double(o1 - o0) / fx);
    };
    auto scaleY = [&](bool allowed) {
        if (!allowed || fy == 0) return;
        const int64_t o2 = r2, o3 = r3, t = fl(double(r2) / fy);
        r2 -= t;
        r3 -= t;
        if (!c.scaleToDest) r3 -= fl(double(o3 - o2) / fy);
    };
    // A negative origin here becomes a positive one when corners() negates it.
    if (s.RtlYDown) r2 = -std::llabs(r2);
    const int16_t rot = s.Rotation;
    if (W >= H && rot == 90) {
        corners(q);
        if (code == 0) {
            if (ev0) r2 -= offset, r3 -= offset;
        } else if (code == 1) {
            if (resolution() == 300) {
                // Moves the box to the other side of the axis and keeps its height: -100 to -60
                // becomes 100 to 140. The old r2 is kept because r3 is corrected by twice its
                // value.
                const int64_t o2 = r2;
                r2 = -r2;
                r3 -= 2 * o2;
            }
        } else if (code == 2) {
            r0 -= H, r1 -= H, r2 -= W, r3 -= W;
        } else if (code == 4) {
            if (s.RelativeFromPen == 1 && c.startMode != 3) {
                // cursorMove() applies the factor to relative moves in this same case; here only
                // the size is scaled and the origin stays.
                if (fx != 0 && s.NegativeMotionAllowed) r1 -= fl(double(r1 - r0) / fx);
                if (fy != 0 && s.NegativeMotionAllowed) r3 -= fl(double(r3 - r2) / fy);
            } else if (s.RelativeFromPen == 0 && s.HpglModeValue != 0 && s.RtlYDown) {
                scaleX(s.NegativeMotionAllowed && !s.CursorFromPen);
                scaleY(s.NegativeMotionAllowed && !s.CursorFromPen);
            }
        } else if (code == 7) {
            if (s.RtlTurnedFrame || s.RtlYDown) {
                const int64_t h = r3 - r2;
                r2 = -r2;
                r3 = r2 + h;
            }
        }
    } else if (W >= H && rot == 0) {
        const int64_t o2 = -r2;
        r2 = -r2;
        if (!(S().WindowSet != 1 && code == 3 && fx != 0)) r1 += r0;
        r3 += r2;
        p->rotation += 900;
        if (code == 0) {
            if (ev0) {
                const int64_t k = fl(c.firstYOffset * s.RasterScaleY * 4096.0);
                r0 += k, r1 += k;
            }
        } else if (code == 1) {
            // Takes back the 900 added above for this shape and rotation.
            p->rotation -= 900;
            r0 += P1x, r1 += P1x;
            const int64_t old2 = r2;
            r2 = -r2 - P1y;
            r3 -= P1y + 2 * old2;
        } else if (code == 2) {
            if (fx != 0) {
                // Width and height are saved first, because the origin is then rebuilt from the
                // cursor with x and y exchanged.
                const int64_t w = r1 - r0, h = r3 - r2;
                r2 = fl(-4096.0 * c.curX);
                r3 = r2 + h;
                r0 = -W - fl(-4096.0 * c.curY);
                r1 = r0 + w;
            }
        } else if (code == 3) {
            if (S().WindowSet != 1) {
                if (s.CursorFromPen && c.startMode != 3) {
                    // This exchanges the context's own cursor, so the step in RtlFinishRaster()
                    // and later rasters start from the exchanged values.
                    std::swap(c.curX, c.curY);
                    r0 = fl(4096.0 * c.curX);
                    r2 = fl(4096.0 * c.curY);
                    r1 += r0;
                    r3 += r2;
                }
                scaleX(true);
                scaleY(true);
                if (S().ContentBeforeRtl != 1) p->rotation -= 900;
            }
        }
        (void)o2;
    } else if (W >= H && rot == 180) {
        corners(q);
        if (code == 0) {
            r0 += W, r1 += W, r2 -= H, r3 -= H;
            p->rotation -= 900;
        } else if (code == 2) {
            r0 += H / 2, r1 += H / 2, r2 -= H, r3 -= H;
            p->rotation -= 900;
        } else {
            p->rotation += 900;
        }
    } else if (W >= H && rot == 270) {
        corners(q);
        p->rotation += 1800;
    } else if (W < H && rot == 90) {
        // The sign is changed before corners() so that the width still runs to the right: x1 = 100
        // with a width of 40 becomes -100 to -60.
        if (ev0) r0 = -r0;
        corners(q);
        p->rotation += 2700;
        if (code == 0) {
            p->rotation += 1800;
        } else if (code == 2) {
            p->rotation += 1800;
            if (ev0) r0 -= offset, r1 -= offset;
        } else if (code == 3) {
            p->rotation += 1800;
            if (fx != 0 && s.NegativeMotionAllowed) {
                const int64_t sv = r0;
                r0 -= fl(sv - 4096.0 * c.curY), r1 -= fl(sv - 4096.0 * c.curY);
                r2 += fl(sv + 4096.0 * c.curY), r3 += fl(sv + 4096.0 * c.curY);
            }
        }
    } else if (W < H && rot == 0) {
        if (ev0) r0 = -r0;
        corners(q);
        p->rotation += 1800;
        if (code == 0 && ev0) r0 += H, r1 += H;
    } else if (W < H && rot == 180) {
        if (ev0) r0 = -r0;
        corners(q);
        if (code == 0 && ev0) {
            r2 -= W, r3 -= W;
        } else if (code == 2) {
            r0 -= W, r1 -= W, r2 -= W, r3 -= W;
        } else if (code == 4) {
            scaleX(s.NegativeMotionAllowed && !s.CursorFromPen);
            scaleY(s.NegativeMotionAllowed != 0);
            if (!s.CursorFromPen && s.P2y < s.P1y && s.P2y > 0) {
                const int64_t h = r3 - r2;
                r2 = -r2;
                r3 = r2 + h;
                r2 -= W, r3 -= W;
                if (r2 >= 0 && r3 > 0) r2 -= W, r3 -= W;
            }
        }
    } else if (W < H && rot == 270) {
        if (ev0) r0 = -r0;
        corners(q);
        p->rotation += 2700;
        if (code == 0) r0 += W, r1 += W, r2 -= H, r3 -= H;
        else if (code == 2) r2 -= H, r3 -= H;
    } else {
        // Rotations other than 0, 90, 180 and 270 get their corners and no further correction.
        corners(q);
    }
    p->rect = {HpglLow32(double(r0)), HpglLow32(double(r1)), HpglLow32(double(r2)), HpglLow32(double(r3))};
}

// A colour map for a record: the palette when valid, else the defaults for the bits.
SEL_CLOR* recordMap() {
    // The copy gives the record a map of its own: freeRecord() frees it, and a later sequence may
    // replace the palette while the record lives on.
    if (palette() && g_ctx.paletteValid == 1) return SEL_CLOR_Copy(palette());
    return g_ctx.bits == 1 ? newMap(2, SEL_CLOR_DEFAULT_STANDARD8) : newMap(256, SEL_CLOR_DEFAULT_STOCK_CUBE);
}

void appendRecord() {
    // The new record gets a zero origin and the present source size at once, so rows that come
    // without ESC * r # A already have a rectangle.
    g_ctx.records.push_back(newRecord());
    placeStart(0);
}

}  // namespace

// ---- opening and finishing ----

int32_t RtlOpenPaste(int32_t width, int32_t height, int32_t form) {
    Context& c = g_ctx;
    // A paste that is open stays as it is, even when the size asked for differs.
    if (c.paste) return 0;
    c.paste = width > 0 && height > 0 ? PIL_BuildPaste_Open(width, height, form) : nullptr;
    c.pasteWidth = c.paste ? width : 0;
    if (!c.paste) {
        c.pasteFailed = true;
        return -1;
    }
    return 0;
}

// Closes the paste into the current record, places it, moves the cursor past it and begins the
// next record. The order matters: the placement reads the cursor and the start mode as they were
// for this raster, so they may change only after it.
void RtlFinishRaster(bool character) {
    Context& c = g_ctx;
    const HpglReadRecord& s = *g_state;
    EEL_PASTE* r = current();
    const int32_t res = resolution();
    if (!r) return;
    OBJ_Object* raster = nullptr;
    if (c.paste) raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(c.paste));
    c.paste = nullptr;
    // Without a given height the paste was opened with the largest row count, so the raster is cut
    // to the rows that arrived. The size in y2 must be set before place() makes a corner of it:
    // 150 rows at 300 to the inch are 508 units, stored as 2080768.
    if (raster && !(c.sizeFlags & 1) && !character && c.linesAdded > 0) {
        if (auto* store = static_cast<Rast*>(OBJ_PrivateDataTrace(raster, VX_HERE))) {
            RSL_SetLength(store, int32_t(c.linesAdded));
            RSL_SetTLength(store, int32_t(c.linesAdded));
            store->imageLength = int32_t(c.linesAdded);
        }
        r->rect.y2 = fl(c.linesAdded * 1016.0 / res * 4096.0);
    }
    if (character) RtlPlaceChar(r, c.chars, s, res);
    else place(r);
    // The next raster's delta rows must not refer to rows of this one.
    std::fill(c.seed.begin(), c.seed.end(), 0);
    for (auto& p : c.planeSeeds) std::fill(p.begin(), p.end(), 0);
    // A character leaves the cursor where it was; only a raster moves it on by its height.
    if (!character) {
        const double fy = yFactor();
        const int32_t code = orientationCode();
        if (c.srcH == 0) {
            c.curY += c.srcHPlu;
        } else if (s.RtlTurnedFrame) {
            if (c.scaleToDest) c.curY += c.dstHPlu;
            else c.curY += c.curY <= 0 ? -c.srcHPlu : c.srcHPlu;
        } else if (!c.scaleToDest) {
            if (code != 1 && code != 2) {
                c.curY -= fy != 0 ? c.srcHPlu / fy : c.srcHPlu;
            } else if (s.PlotWidth <= s.PlotHeight && s.Rotation == 90) {
                c.curX -= c.srcHPlu;
            } else {
                // A given height counts in full even when fewer rows came; otherwise the rows
                // themselves are measured.
                c.curY += (c.sizeFlags & 1) ? c.srcHPlu : c.linesAdded * 1016.0 / res;
            }
        } else if (s.P1y <= s.P2y) {
            c.curY -= c.dstHPlu;
        } else if (s.RelativeFromPen == 1 && s.PlotWidth >= s.PlotHeight && s.Rotation == 90 && code == 4) {
            c.curY -= fy != 0 ? c.linesAdded * 1016.0 / res : c.dstHPlu;
        } else {
            c.curY -= s.CursorFromPen == 1 ? c.dstHPlu : c.dstHPlu * 720.0 / res;
        }
        // Modes 0 and 2 started at the left edge, so the cursor goes back there.
        if (c.startMode == 0 || c.startMode == 2) c.curX = 0;
    }
    const int32_t rop = s.MergeRop;
    // These two operations leave no picture. No record is appended either, so the current one
    // stays under construction for the next raster.
    if (raster && (rop == 0xAA || rop == 0x33)) {
        OBJ_DestroyObjectTrace(raster, VX_HERE);
    } else {
        r->raster = raster;
        if (r->colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(r->colourTable));
        SEL_CLOR* map = recordMap();
        // Three bytes a pixel are colours and not indexes, so the map is marked as 24 bits with
        // 2^24 colours.
        if (map && c.lineForm == 15) {
            map->bits = map->allocBits = 24;
            map->coloursUsed = 16777216;
        }
        r->colourTable = map;
        if (c.bits == 1 && palette() && c.paletteValid == 1 && !c.simpleColour && entryColour(palette(), 1) != 0)
            r->colour = entryColour(palette(), 1);
        if (rop == 0xEE) {
            // The three low bits are cleared before the 1 is set, and the other bits keep their
            // value.
            r->rop2 = (r->rop2 & ~7u) | 1u;
            r->colour = 0xFEFEFE;
        } else if (rop == 0x88 || rop == 0xE2 || rop == 0xFC) {
            r->rop2 = (r->rop2 & ~7u) | 1u;
        }
        // Comes after the choices above, so a foreground picked with ESC * v # S wins over them.
        // Zero means that none was picked.
        if (c.foreground != 0) r->colour = c.foreground;
        appendRecord();
    }
    // What belongs to one raster starts again here. The sizes, bits, encoding and palette stay for
    // the next one.
    c.compression = 0;
    c.lineForm = c.bits == 1 ? 4 : 15;
    c.linesAdded = 0;
    c.sizeFlags &= ~16;
    c.started = false;
    c.seedMade = false;
    c.pasteFailed = false;
    c.planes = 0;
}

namespace {

// ---- rows ----

int32_t rowPixels() { return int32_t(std::clamp(std::floor(g_ctx.srcW), 0.0, double(kMaxRowPixels))); }

// Buffers for the widest row any form can take; kept when large enough.
void ensureBuffers() {
    Context& c = g_ctx;
    const int32_t w = std::max<int32_t>({int32_t(std::clamp(std::floor(c.rowWidth), 0.0, double(kMaxRowPixels))), rowPixels(), 8});
    // Eight bytes a pixel and 16 to spare: a row of 100 pixels gets 816 bytes. accum is eight
    // times that, more than the eight planes of one byte a pixel need.
    const size_t bytes = size_t(w) * 8 + 16;
    if (c.row.size() < bytes) c.row.resize(bytes, 0);
    if (c.seed.size() < bytes) c.seed.resize(bytes, 0);
    if (c.plane.size() < bytes) c.plane.resize(bytes, 0);
    if (c.accum.size() < bytes * 8) c.accum.resize(bytes * 8, 0);
}

int32_t rowLimit() {
    Context& c = g_ctx;
    // The most bytes a decoder may write: rowWidth 100, srcW 80 and 3 bits give 300. The same
    // number is used to copy between row and seed, which works because ensureBuffers() keeps the
    // two at equal size.
    return int32_t(std::min<size_t>(size_t(std::max(c.rowWidth, c.srcW) * std::max(c.bits, 1)), c.row.size() - 8));
}

// With a given height, rows beyond it are dropped; without one only the general limit holds. Loops
// over row counts from the data test this so that they stop early.
bool roomForRow() {
    Context& c = g_ctx;
    if (c.linesAdded >= uint32_t(kRtlMaxRows)) return false;
    if ((c.sizeFlags & 1) && c.linesAdded >= uint32_t(std::max(c.srcH, 0.0))) return false;
    return true;
}

void addRow(const uint8_t* data) {
    Context& c = g_ctx;
    if (!roomForRow()) return;
    const int32_t w = rowPixels();
    // The source width may have changed since the paste was opened, hence the smaller of the two.
    // A row is counted even when no paste is open, so the height and the cursor step still include
    // it.
    if (c.paste) PIL_BuildPaste_AddDGN88Line(c.paste, 11, std::min(w, c.pasteWidth), data);
    c.linesAdded++;
}

void RtlStartRaster(int32_t mode) {
    Context& c = g_ctx;
    placeStart(mode);
    ensureBuffers();
    // One-bit rows are kept inverted when palette entry 0 is black, so an empty row is all ones
    // there, and a first delta row has to start from that.
    const uint8_t v = (c.bits == 1 && entry0Black()) ? 0xFF : 0;
    std::fill(c.row.begin(), c.row.end(), v);
    std::fill(c.seed.begin(), c.seed.end(), v);
    std::fill(c.accum.begin(), c.accum.end(), v);
    c.planeSeeds.clear();
    c.started = true;
    c.seedMade = true;
    c.planes = 0;
}

int32_t openHeight() {
    Context& c = g_ctx;
    // Without a given height the rows decide it when the raster ends.
    return (c.sizeFlags & 1) ? int32_t(std::clamp(std::floor(c.srcH), 0.0, double(kRtlMaxRows))) : kRtlMaxRows;
}

bool zeroRowSpecial(const uint8_t* d, int32_t n, int32_t got) {
    if (got <= 0) return false;
    n = std::min(n, got);
    // A row made of the character '0' and zero bytes does not open a paste; the row is still
    // decoded and counted.
    if (d[0] != '0') return false;
    for (int32_t i = 1; i < n; i++)
        if (d[i] != 0) return false;
    return true;
}

void invert(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; i++) p[i] = uint8_t(~p[i]);
}

// Gathers the bits of one pixel from up to three planes that follow one another in the data,
// rowBytes apart. Bits set in planes 0 and 2 give index 5.
void spreadPlanes(const uint8_t* in, int32_t w, int32_t rowBytes, int32_t planes, uint8_t* out) {
    for (int32_t i = 0; i < w; i++) {
        int32_t v = 0;
        for (int32_t p = 0; p < std::min(planes, 3); p++) {
            const int64_t at = int64_t(p) * rowBytes + i / 8;
            v |= ((in[at] >> (7 - i % 8)) & 1) << p;
        }
        out[i] = uint8_t(v);
    }
}

void RtlDecodeBlock(const uint8_t* d, int32_t n) {
    Context& c = g_ctx;
    if (n < 4) return;
    const uint32_t w = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
    // The block starts with its width in four bytes, high byte first. A width of 20 with 3 bits
    // takes 3 bytes a plane and 9 a row, so 94 bytes of data hold (94 - 4) / 9 = 10 rows.
    const int64_t per = (int64_t(w) + 7) / 8 * std::max(c.bits, 1);
    if (per <= 0) return;
    const int64_t rows = (n - 4) / per;
    // Set before the loop because roomForRow() compares with srcH when a height was given.
    c.srcH = double(rows);
    c.srcHPlu = rows * 1016.0 / resolution();
    const int32_t limit = rowLimit();
    for (int64_t k = 0; k < rows && roomForRow(); k++) {
        const uint8_t* src = d + 4 + k * per;
        std::fill(c.row.begin(), c.row.end(), 0);
        if (c.bits == 1) {
            std::memcpy(c.row.data(), src, size_t(std::min<int64_t>(per, limit)));
        } else {
            const int32_t pixels = int32_t(std::min<int64_t>(w, limit));
            spreadPlanes(src, pixels, int32_t((w + 7) / 8), c.bits, c.row.data());
        }
        addRow(c.row.data());
    }
}

// Each step has a command byte and a 16-bit count, high byte first. Commands 0 to 3 are followed
// by that many bytes for one row; for 4 and 5 the count is a number of rows without data, so 4, 0,
// 10 adds ten blank rows.
void RtlDecodeAdaptive(const uint8_t* d, int32_t n) {
    Context& c = g_ctx;
    const int32_t limit = rowLimit();
    int32_t i = 0;
    while (i + 3 <= n) {
        const int32_t cmd = d[i];
        const int32_t v = d[i + 1] << 8 | d[i + 2];
        i += 3;
        const uint8_t* data = d + i;
        // A count that runs past the block is cut to the bytes left.
        const int32_t avail = std::min(v, n - i);
        uint8_t* row = c.row.data();
        switch (cmd) {
        case 0:
            std::memcpy(row, data, size_t(std::min(avail, limit)));
            addRow(row);
            std::memcpy(c.seed.data(), row, size_t(limit));
            i += avail;
            break;
        case 1:
            RtlDecodeRunLength(data, avail, row, limit);
            addRow(row);
            if (v == 0) std::fill(c.seed.begin(), c.seed.end(), 0);
            else std::memcpy(c.seed.data(), row, size_t(limit));
            i += avail;
            break;
        case 2:
            std::fill(c.row.begin(), c.row.end(), 0);
            RtlDecodePackBits(data, avail, row, limit);
            if (c.encoding == 0 && entry0Black() && (entryColour(palette(), 1) & 0xFF) == 0xFF) invert(row, limit);
            addRow(row);
            if (v == 1) std::fill(c.seed.begin(), c.seed.end(), 0);
            else std::memcpy(c.seed.data(), row, size_t(limit));
            i += avail;
            break;
        case 3:
            // The row starts as a copy of the one before it, and the delta data replaces only the
            // bytes that changed.
            std::memcpy(row, c.seed.data(), size_t(limit));
            RtlDecodeDeltaRow(data, avail, row, limit, false);
            addRow(row);
            std::memcpy(c.seed.data(), row, size_t(limit));
            i += avail;
            break;
        case 4:
            std::fill(c.seed.begin(), c.seed.end(), 0);
            for (int32_t k = 0; k < v && roomForRow(); k++) addRow(c.seed.data());
            break;
        case 5:
            // Repeats the last row v times; a zero count clears the seed and adds nothing.
            if (v == 0) std::fill(c.seed.begin(), c.seed.end(), 0);
            for (int32_t k = 0; k < v && roomForRow(); k++) addRow(c.seed.data());
            break;
        default:
            break;
        }
    }
    // The rows counted replace the source height, which RtlFinishRaster() uses for the cursor
    // step.
    c.srcH = double(c.linesAdded);
    c.srcHPlu = c.linesAdded * 1016.0 / resolution();
}

// A whole row (no planes before it).
void RtlTransferRow(const uint8_t* d, int32_t n) {
    Context& c = g_ctx;
    // Rows sent without ESC * r # A begin a raster at the origin.
    if (!c.started) RtlStartRaster(0);
    ensureBuffers();
    if (!c.seedMade) {
        c.seedMade = true;
    }
    if (c.paletteValid == 0 && !palette()) {
        SEL_CLOR* m = newMap(2, SEL_CLOR_DEFAULT_STANDARD8);
        defaultColours(m, c.bits);
        replacePalette(m);
    }
    // The paste is opened only with the first data, because the size, bits and encoding may change
    // until then.
    if (!c.paste && !c.pasteFailed && !zeroRowSpecial(d, std::max(n, 1), n))
        RtlOpenPaste(rowPixels(), openHeight(), c.lineForm);
    const int32_t limit = rowLimit();
    uint8_t* row = c.row.data();
    const bool bilevel = c.bits == 1;
    const int32_t rop = g_state->MergeRop;
    switch (c.compression) {
    case 0:
        std::fill(c.row.begin(), c.row.end(), 0);
        std::memcpy(row, d, size_t(std::min(n, limit)));
        if (c.simpleColour && n == 1 && d[0] == '0') row[0] = 0;
        if (bilevel && c.encoding == 1 && rop == 0xE2 && entry0White()) invert(row, limit);
        addRow(row);
        break;
    case 1: {
        std::fill(c.row.begin(), c.row.end(), 0);
        // Encoding 3 has bits set to 3, so 100 pixels may take 300 bytes; other encodings are cut
        // at one byte a pixel.
        const int32_t cap = c.encoding == 3 ? std::min(limit, int32_t(c.bits * c.srcW)) : std::min(limit, rowPixels());
        RtlDecodeRunLength(d, n, row, std::max(cap, 0));
        if (bilevel && c.encoding == 1 && (rop == 0xEE || rop == 0xE2) && entry0White()) {
            invert(row, limit);
            addRow(row);
        } else {
            const uint32_t e1 = entryColour(palette(), 1);
            const uint32_t red = (e1 >> 16) & 0xFF, green = (e1 >> 8) & 0xFF, low = e1 & 0xFF;
            if (!bilevel || red == 0xFF || red == 0x80 || green == 9 || low == 9 || rop != 0xEE) addRow(row);
        }
        break;
    }
    case 2: {
        std::fill(c.row.begin(), c.row.end(), 0);
        const int32_t made = RtlDecodePackBits(d, n, row, std::min(limit, int32_t(std::min(c.srcW * c.bits, double(limit)))));
        if (bilevel && ((entry0Black() && !S().PenColourSet) || (c.encoding == 1 && rop == 0xEE && entry0White()) ||
                        (c.encoding == 1 && rop == 0xCC && entry0Black())))
            invert(row, limit);
        if (c.bits > 1 && c.lineForm == 15 && made > 0) {
            // A short row of three-byte pixels is filled with its last byte: with 6 bytes made and
            // 300 wanted, bytes 6 to 299 repeat byte 5.
            const int32_t want = std::min(limit, int32_t(c.bits * c.rowWidth));
            for (int32_t k = made; k < want; k++) row[k] = row[made - 1];
        }
        addRow(row);
        break;
    }
    case 3:
        std::memcpy(row, c.seed.data(), size_t(limit));
        // When entry 0 is black the seed is held inverted, so the replacing bytes must be inverted
        // as well.
        RtlDecodeDeltaRow(d, n, row, limit, bilevel && entry0Black());
        addRow(row);
        break;
    case 4:
        RtlDecodeBlock(d, n);
        break;
    case 5:
        RtlDecodeAdaptive(d, n);
        // The adaptive decoder keeps the seed itself, row by row, so the copy at the end is left
        // out.
        return;
    default:
        return;  // accepted, not decoded
    }
    // Kept after each of the other methods, so a delta row may follow a row that was sent in
    // another one.
    std::memcpy(c.seed.data(), row, size_t(limit));
}

// One plane; last is the W that ends the row.
void RtlTransferPlane(const uint8_t* d, int32_t n, bool last) {
    Context& c = g_ctx;
    if (!c.started) RtlStartRaster(0);
    if (c.planes == 0 && (c.bits == 1 || c.bits == 4) && !c.paste) {
        // Planes are put together as one index byte a pixel. The form must be changed before the
        // paste is opened with it below.
        c.bits = 8;
        c.lineForm = 5;
    }
    ensureBuffers();
    if (!c.paste && !c.pasteFailed) RtlOpenPaste(rowPixels(), openHeight(), c.lineForm);
    const int32_t w = rowPixels();
    const int32_t p = c.planes;
    const int32_t bytes = (w + 7) / 8;
    // Planes after the eighth, and methods above 3, are counted but not decoded.
    if (p < 8 && c.compression <= 3) {
        // Each plane keeps its own seed: delta rows refer to the same plane of the row before.
        if (int32_t(c.planeSeeds.size()) <= p) c.planeSeeds.resize(size_t(p) + 1, std::vector<uint8_t>(size_t(bytes) + 8, 0));
        std::vector<uint8_t>& seed = c.planeSeeds[size_t(p)];
        // The width may have grown since this plane's seed was made.
        if (seed.size() < size_t(bytes) + 8) seed.resize(size_t(bytes) + 8, 0);
        uint8_t* out = c.plane.data();
        std::fill(c.plane.begin(), c.plane.begin() + bytes + 8, 0);
        switch (c.compression) {
        case 0: std::memcpy(out, d, size_t(std::min(n, bytes))); break;
        case 1: RtlDecodeRunLength(d, n, out, bytes); break;
        case 2: RtlDecodePackBits(d, n, out, bytes); break;
        case 3:
            std::memcpy(out, seed.data(), size_t(bytes));
            RtlDecodeDeltaRow(d, n, out, bytes, false);
            break;
        }
        std::memcpy(seed.data(), out, size_t(bytes));
        uint8_t* row = c.row.data();
        if (c.lineForm == 15) {
            if (p < 3)
                for (int32_t i = 0; i < w; i++) {
                    const bool set = (out[i / 8] >> (7 - i % 8)) & 1;
                    // Here a plane is one of the three bytes of a pixel, so plane 1 of pixel 10
                    // goes to byte 31. Encoding 2 makes a set bit full strength, other encodings
                    // store it as 1.
                    row[size_t(i) * 3 + size_t(p)] = c.encoding == 2 ? (set ? 0xFF : 0) : (set ? 1 : 0);
                }
        } else {
            // One byte a pixel, each plane w bytes after the one before; the last plane's call
            // reads accum with the same spacing.
            uint8_t* slot = c.accum.data() + size_t(p) * size_t(w);
            for (int32_t i = 0; i < w; i++) slot[i] = (out[i / 8] >> (7 - i % 8)) & 1;
        }
    }
    c.planes++;
    if (!last) return;
    uint8_t* row = c.row.data();
    if (c.lineForm != 15) {
        const int32_t used = std::min(c.planes, 8);
        for (int32_t i = 0; i < w; i++) {
            int32_t v = 0;
            // Plane q supplies bit q of the index, so a pixel set in planes 0 and 2 becomes 5.
            for (int32_t q = 0; q < used; q++) v |= c.accum[size_t(q) * size_t(w) + size_t(i)] << q;
            // Index 255 is lowered to 254, so no row put together here contains 255.
            row[i] = uint8_t(v == 255 ? 254 : v);
        }
    }
    addRow(row);
    // Back to zero, so that the next W without planes before it is a whole row.
    c.planes = 0;
}

// ---- values ----

struct Value {
    int32_t v = 0;
    // Stays -1 when the data ran out before a letter.
    int32_t letter = -1;
    // An ESC came before the letter. It is still unread, for the main loop to take.
    bool esc = false;
};

// Reads one number and the letter that ends it: "-4U" gives -4 and U and sets relMinus. Digits
// after a point are dropped, so "12.75X" gives 12. No digits at all give 0.
Value readValue() {
    Context& c = g_ctx;
    Window& w = *g_win;
    char text[41];
    int32_t n = 0;
    bool fraction = false;
    Value out;
    for (;;) {
        const int32_t b = w.peek();
        if (b < 0) break;
        if ((b >= '0' && b <= '9') || b == '-') {
            if (b == '-') c.relMinus = 1;
            // Digits beyond the fortieth are passed over, which keeps room in text for the final
            // zero.
            if (!fraction && n < 40) text[n++] = char(b);
        } else if (b == '+') {
            c.relPlus = 1;
        } else if (b == '.') {
            fraction = true;
        } else if (b == kCr || b == kLf || b == 0) {
        } else if (b == kEsc) {
            out.esc = true;
            return out;
        } else {
            break;
        }
        w.pos++;
    }
    text[n] = 0;
    for (int32_t b = w.peek(); b == ';' || b == kCr || b == kLf || b == ',' || b == ' ' || b == 0; b = w.peek()) w.pos++;
    if (w.peek() == kEsc) {
        out.esc = true;
        return out;
    }
    out.letter = w.get();
    const long long v = std::strtoll(text, nullptr, 10);
    // strtoll() stops at the limits of its own type, and the clamp brings the value down to 32
    // bits.
    out.v = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return out;
}

// A lower-case letter means that another value of the same group follows: ESC * b 3 m 20 W sets
// method 3 and then sends 20 bytes.
bool continues(int32_t letter) { return letter >= 0x60 && letter <= 0x7E; }
int32_t upper(int32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

void pclFlag() { g_state->RasterFlags |= 8; S().RasterFlags |= 8; }

// Data of n bytes after a letter: a pointer to what the window holds of them.
const uint8_t* data(int64_t count, int32_t* got) {
    // The window is not moved on, so the caller has to pass over the same count afterwards. The
    // pointer holds only until the window is next filled, and got is smaller than the count when
    // the file ends early.
    Window& w = *g_win;
    const size_t want = size_t(std::clamp<int64_t>(count, 0, INT32_MAX));
    w.need(want);
    *got = int32_t(std::min(want, w.real()));
    return w.buf.data() + w.pos;
}

// A negative count passes over nothing.
void skipData(int64_t count) { g_win->skip(std::clamp<int64_t>(count, 0, INT32_MAX)); }

// ---- the escape table ----

void cursorMove(int32_t letter, int32_t value) {
    Context& c = g_ctx;
    HpglReadRecord& s = *g_state;
    const bool sign = c.relPlus || c.relMinus;
    // A signed move after the cursor was taken from the pen makes the position relative to the
    // pen; an unsigned move ends that tie.
    if (s.CursorFromPen == 0 || !sign) s.CursorFromPen = 0;
    else s.RelativeFromPen = 1;
    int32_t res = s.RtlResolution;
    const bool cond = s.RelativeFromPen == 1 && s.PlotWidth >= s.PlotHeight && s.Rotation == 90 && orientationCode() == 4;
    if (letter == 'X') {
        value = std::clamp(value, -32767, 32767);
        if (sign) {
            // Relative moves count in pixels of the present resolution: +150 at 300 to the inch
            // moves 508 units.
            double d = value * 1016.0 / (res ? res : 300);
            const double f = xFactor();
            if (cond && f != 0) d /= f;
            c.curX += d;
        } else {
            if (res == 0) res = s.RtlResolution = 300;
            // Absolute moves count 300 to the inch whatever the resolution, and the integer
            // division drops the fraction: 100 gives 338.
            c.curX = double((int64_t(value) * 1016) / 300);
        }
    } else {
        value = std::max(value, -32767);
        const double r = res ? res : 300;
        if (sign) {
            // The direction of the scaling points decides whether a positive relative value raises
            // or lowers y.
            if (s.P1y <= s.P2y) {
                c.curY += value * 1016.0 / r;
            } else {
                double d = value * 1016.0 / r;
                const double f = yFactor();
                if (cond && f != 0) d /= f;
                c.curY -= d;
            }
        } else if (s.RtlTurnedFrame) {
            c.curY = -(value * 1016.0 / r - s.PlotWidth / 4096.0);
        } else if (s.RtlYDown) {
            c.curY = -value * 1016.0 / r;
        } else {
            c.curY = double((int64_t(value) * 1016) / 300);
        }
    }
    // The signs belong to this move only; left set, they would make the next absolute move a
    // relative one.
    c.relPlus = c.relMinus = 0;
}

void RtlConfigureImageData(int32_t n) {
    Context& c = g_ctx;
    Window& w = *g_win;
    if (n != 6 && n != 18) return;  // the bytes are read as text
    w.need(size_t(n));
    if (w.real() < size_t(n)) return;
    const uint8_t* d = w.buf.data() + w.pos;
    const int32_t encoding = d[1];
    // Read as a signed byte, so values from 0x80 up are negative and fail the test below.
    const int32_t bits = int8_t(d[2]);
    // Bits per index outside 1..8 would size the rows negatively or hugely.
    if (encoding > 4 || (bits != 0 && (bits < 1 || bits > 8))) {
        w.pos += 1;
        return;
    }
    c.encoding = encoding;
    c.bits = bits == 0 ? 1 : bits;
    if (encoding == 2 || encoding == 3) {
        c.lineForm = 15;
        // Three colour components of a byte each: rowLimit() multiplies by this and so allows
        // three bytes a pixel.
        c.bits = 3;
        replacePalette(newMap(256, SEL_CLOR_DEFAULT_STOCK_CUBE));
    } else {
        // Up to two bits stay packed; more bits take one index byte a pixel.
        c.lineForm = c.bits > 2 ? 5 : 4;
        SEL_CLOR* m = c.bits <= 1 ? newMap(2, SEL_CLOR_DEFAULT_STANDARD8)
                      : c.bits == 2 ? newMap(4, SEL_CLOR_DEFAULT_STANDARD8)
                                    : newMap(256, SEL_CLOR_DEFAULT_STOCK_CUBE);
        defaultColours(m, c.bits);
        replacePalette(m);
        c.paletteValid = 1;
    }
    w.pos += size_t(n);
}

void RtlSimpleColour(int32_t v) {
    Context& c = g_ctx;
    c.encoding = 0;
    c.simpleColour = 1;
    // The value gives the number of planes, and the negative ones choose colours that are taken
    // away from white. Values not named here get 8 bits.
    c.bits = v == 1 ? 1 : v == -4 ? 4 : (v == 3 || v == -3) ? 3 : 8;
    SEL_CLOR* m;
    if (c.bits == 1) {
        c.lineForm = 4;
        m = newMap(2, SEL_CLOR_DEFAULT_STANDARD8);
    } else {
        c.lineForm = 5;
        m = newMap(256, SEL_CLOR_DEFAULT_STOCK_CUBE);
    }
    if (v == 1) {
        setEntry(m, 0, 0xFFFFFF);
        setEntry(m, 1, 0);
    } else if (v == -3) {
        // Each bit removes a colour from white: bit 0 red, bit 1 green, bit 2 blue. Index 1 is
        // cyan and 3 is blue.
        const uint32_t t[8] = {0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00, 0xFF0000, 0x000000};
        for (int i = 0; i < 8; i++) setEntry(m, i, t[i]);
    } else if (v == -4) {
        // Bit 0 is black here, so the odd entries are black, and bits 1 to 3 are cyan, magenta and
        // yellow: index 6 is cyan with magenta, which is blue.
        const uint32_t t[16] = {0xFFFFFF, 0, 0x00FFFF, 0, 0xFF00FF, 0, 0x0000FF, 0, 0xFFFF00, 0, 0x00FF00, 0, 0xFF0000, 0, 0, 0};
        for (int i = 0; i < 16; i++) setEntry(m, i, t[i]);
    } else {
        for (int i = 0; i < 8; i++) setEntry(m, i, kEight[i]);
    }
    replacePalette(m);
    c.paletteValid = 1;
}

int32_t paletteEntries() {
    const SEL_CLOR* m = palette();
    if (!m || !m->entries) return 0;
    // The number of entries that an index from the data may reach.
    return std::clamp(m->coloursUsed, 0, 256);
}

void RtlSetCompression(int32_t v) {
    Context& c = g_ctx;
    // Methods outside 0 to 8 fall back to uncoded rows.
    c.compression = (v < 0 || v > 8) ? 0 : v;
    c.lineForm = (c.encoding == 2 || c.encoding == 3) ? 15 : c.bits > 2 ? 5 : 4;
}

// Ten slots; a push beyond them and a pop from none do nothing.
void RtlPushPalette() {
    Context& c = g_ctx;
    // Saves the encoding, the bits and the raster operation; the colours themselves are not part
    // of a slot.
    if (c.depth < 10) c.stack[c.depth++] = {c.encoding, c.bits, g_state->MergeRop};
}

void RtlPopPalette() {
    Context& c = g_ctx;
    if (c.depth <= 0) return;
    const Slot& t = c.stack[--c.depth];
    c.encoding = t.encoding;
    c.bits = t.bits;
    g_state->MergeRop = t.rop;
}

// ESC & group: returns false when the bytes after it are text.
bool ampersand(int32_t g) {
    Context& c = g_ctx;
    HpglReadRecord& s = *g_state;
    // The group letter has already been read, so for these groups the main loop goes on with the
    // byte after it.
    if (g == 'e' || g == 'g' || g == 'h' || g == 'i' || g == 'j' || g == 'm' || g == 'q') return false;
    if (!strchr("abcdfklnoprstu", g)) return false;
    for (;;) {
        const Value v = readValue();
        // After an ESC the group still counts as handled, because the main loop has to read that
        // ESC as the start of the next sequence.
        if (v.esc || v.letter < 0) return true;
        const int32_t L = upper(v.letter);
        switch (g) {
        case 'a':
            if (L == 'H') {
                // The values count 720 to the inch: 360 moves 508 units.
                if (s.PlotHeight >= s.PlotWidth && s.Rotation == 90 && orientationCode() == 2) c.curY += v.v * 1016.0 / 720;
                else c.curX -= v.v * 1016.0 / 720;
            } else if (L == 'N') {
                // The sense is reversed: a value of 0 allows negative motion, other values forbid
                // it.
                s.NegativeMotionAllowed = v.v == 0 ? 1 : 0;
            } else if (strchr("CGMPRV", L)) {
                pclFlag();
            }
            break;
        case 'b': case 'n':
            pclFlag();
            if (L == 'W') skipData(v.v);
            break;
        case 'f':
            if (L == 'S' || L == 'X' || L == 'Y') pclFlag();
            break;
        default:
            pclFlag();
            break;
        }
        if (!continues(v.letter)) return true;
    }
}

bool star(int32_t g) {
    Context& c = g_ctx;
    HpglReadRecord& s = *g_state;
    if (!strchr("bcilmoprstv", g)) return false;
    for (;;) {
        const Value v = readValue();
        if (v.esc || v.letter < 0) return true;
        const int32_t L = upper(v.letter);
        const int32_t res = resolution();
        switch (g) {
        case 'b':
            if (L == 'M') {
                RtlSetCompression(v.v);
            } else if (L == 'W' || L == 'V') {
                const int64_t count = int64_t(uint32_t(v.v));
                int32_t got = 0;
                const uint8_t* d = data(count, &got);
                // The data may move when the window grows: copy what the decoders read.
                std::vector<uint8_t> copy(d, d + got);
                // The added zero keeps the copy from being empty, so its pointer can be used even
                // for a count of 0.
                copy.push_back(0);
                if (L == 'V') RtlTransferPlane(copy.data(), got, false);
                else if (c.planes > 0) RtlTransferPlane(copy.data(), got, true);
                else RtlTransferRow(copy.data(), got);
                // data() left the window at the start of the bytes, so they are passed over only
                // here, after decoding.
                skipData(std::min<int64_t>(count, INT32_MAX));
            } else if (L == 'Y') {
                if (!c.firstYSeen) {
                    c.firstYSeen = 1;
                    c.firstYOffset = v.v;
                } else {
                    // The blank row is as long as the row buffer, which must therefore have its
                    // size first.
                    ensureBuffers();
                    std::vector<uint8_t> zero(c.row.size(), 0);
                    for (int32_t k = 0; k < v.v && roomForRow(); k++) {
                        if (!c.started) RtlStartRaster(0);
                        addRow(zero.data());
                    }
                }
            }
            break;
        case 'c':
            if (L == 'D') {
                // One sequence sets both the font that new characters join and the font that text
                // is printed from.
                c.chars.fontId = c.chars.currentFontId = v.v;
                pclFlag();
            } else if (L == 'E') {
                RtlNewChar(c.chars, v.v);
                pclFlag();
            } else if (L == 'W') {
                skipData(v.v);
            } else if (strchr("ABFHKLPRSTVXY", L)) {
                pclFlag();
            }
            break;
        case 'i': case 'm':
            pclFlag();
            if (L == 'W') skipData(v.v);
            break;
        case 'l':
            if (L == 'O') s.MergeRop = v.v;
            else if (L == 'W') {
                pclFlag();
                skipData(v.v);
            }
            break;
        case 'o': pclFlag(); break;
        case 'p':
            if (L == 'P') {
                if (v.v == 0) RtlPushPalette();
                else if (v.v == 1) RtlPopPalette();
            } else if (L == 'X' || L == 'Y') {
                cursorMove(L, v.v);
            }
            break;
        case 'r':
            if (L == 'A') {
                RtlStartRaster(std::clamp(v.v, 0, 3));
            } else if (L == 'C' || L == 'B') {
                // An end with no raster begun (printers send one before their first) makes
                // no record: it would be a paste without a raster.
                if (c.started || c.paste) RtlFinishRaster(false);
            } else if (L == 'F') {
                pclFlag();
            } else if (L == 'S') {
                const int32_t wv = std::clamp(v.v, 0, 65535);
                // Zero would be divided by two lines further down.
                if (s.RtlResolution == 0) s.RtlResolution = 300;
                c.sizeFlags |= 2;
                c.srcW = c.rowWidth = wv;
                c.srcWPlu = wv * 1016.0 / s.RtlResolution;
                // The record under construction got its width when it was appended, so the new
                // width is written to it here as well.
                current()->rect.x2 = ewu(c.srcWPlu);
            } else if (L == 'T') {
                const int32_t hv = std::clamp(v.v, 0, 65535);
                c.sizeFlags |= 1;
                c.srcH = hv;
                c.srcHPlu = hv * 1016.0 / res;
            } else if (L == 'U') {
                RtlSimpleColour(v.v);
            }
            break;
        case 's': pclFlag(); break;
        case 't':
            if (L == 'H') {
                c.dstW = std::clamp(v.v, 0, 65535);
                c.sizeFlags |= 8;
                // 1440 is two inches, 2032 units.
                c.dstWPlu = c.dstW * 1016.0 / 720;
            } else if (L == 'V') {
                c.dstH = std::max(v.v, 0);
                c.sizeFlags |= 4;
                c.dstHPlu = c.dstH * 1016.0 / 720;
            } else if (L == 'I' || L == 'K') {
                pclFlag();
            } else if (L == 'R') {
                s.RtlResolution = std::clamp(v.v, 0, 32767);
                current()->open3 = current()->open4 = uint32_t(s.RtlResolution);
                // The resolution may come after the width, so the sizes in units are worked out
                // again: 600 pixels are 2032 units at 300 to the inch and 1016 at 600.
                if (c.sizeFlags & 2) {
                    const double r2 = resolution();
                    c.srcWPlu = c.srcW * 1016.0 / r2;
                    c.srcHPlu = c.srcH * 1016.0 / r2;
                }
            }
            break;
        case 'v':
            switch (L) {
            case 'A': c.compA = v.v; break;
            case 'B': c.compB = v.v; break;
            case 'C': c.compC = v.v; break;
            case 'I':
                if (v.v > 1) c.paletteValid = 1;
                if (v.v >= 0 && v.v < paletteEntries())
                    setEntry(palette(), v.v, uint32_t(c.compA & 255) << 16 | uint32_t(c.compB & 255) << 8 | uint32_t(c.compC & 255));
                break;
            case 'N': case 'O':
                if (v.v == 0) current()->rop = (current()->rop & ~7u) | 1u;
                else if (v.v == 1) current()->rop &= ~7u;
                break;
            case 'S':
                if (v.v >= 0 && v.v < paletteEntries()) c.foreground = entryColour(palette(), v.v);
                break;
            case 'W': RtlConfigureImageData(v.v); break;
            }
            break;
        }
        if (!continues(v.letter)) return true;
    }
}

void parenthesis(bool open) {
    Context& c = g_ctx;
    bool s = false, f = false;
    for (bool first = true;; first = false) {
        const Value v = readValue();
        if (v.esc || v.letter < 0) return;
        pclFlag();
        const int32_t L = v.letter;
        // ESC ( s 120 W arrives as two values, an empty number read as 0 with the letter s and
        // then 120 with W. The flag joins the two.
        if (first && v.v == 0 && L == 's') s = true;
        if (first && v.v == 0 && L == 'f') f = true;
        if (upper(L) == 'W' && s) {
            int32_t got = 0;
            const uint8_t* d = data(int64_t(uint32_t(v.v)), &got);
            std::vector<uint8_t> copy(d, d + got);
            copy.push_back(0);
            if (open) {
                // Characters are one-bit pictures, so the row form goes back to packed bits and
                // records use default colours again.
                c.chars.mode = 1;
                c.paletteValid = 0;
                c.lineForm = 4;
                c.sizeFlags |= 16;
                RtlCharDescriptor(c.chars, copy.data(), got);
            } else {
                RtlFontDescriptor(c.chars, copy.data(), got);
            }
            // The first font descriptor has only now made the store, so the pointer is passed on
            // after each block.
            g_state->SoftFontList = c.chars.store;
            skipData(int64_t(uint32_t(v.v)));
        } else if (upper(L) == 'W' && f) {
            skipData(v.v);
        }
        if (!continues(L)) return;
    }
}

void textByte(int32_t b) {
    Context& c = g_ctx;
    // Bytes without a downloaded character in the current font are passed over in silence.
    if (!c.chars.store || RtlFindChar(c.chars.store, c.chars.currentFontId, b) != 0) return;
    RtlPrintChar(c.chars, resolution());
}

}  // namespace

// ---- what the character code reaches ----

void RtlCharRaster(const RtlChar& ch, double width, double height) {
    Context& c = g_ctx;
    c.chars.mode = 1;
    EEL_PASTE* r = current();
    if (!r) return;
    // A raster left open gets the character's rows; it is finished with them.
    r->rect.x1 = ewu(c.curX);
    r->rect.x2 = ewu(width);
    // As in the start modes, a cursor at 0 is placed at 1, but here the cursor itself stays.
    r->rect.y1 = ewu(c.curY == 0 ? 1.0 : c.curY);
    r->rect.y2 = ewu(height);
    c.startMode = 1;
    const int32_t w = int32_t(ch.width), h = int32_t(ch.height);
    if (!c.paste) RtlOpenPaste(w, h, 4);
    const int32_t rowBytes = w / 8;
    // A raster left open may be wider than the character: its rows are read whole.
    std::vector<uint8_t> row(size_t(std::max(rowBytes, c.pasteWidth * 3)) + 16, 0);
    for (int32_t y = 0; y < h; y++) {
        std::memcpy(row.data(), ch.bitmap + size_t(y) * size_t(rowBytes), size_t(rowBytes));
        if (c.paste) PIL_BuildPaste_AddDGN88Line(c.paste, 11, c.pasteWidth, row.data());
    }
    const int32_t bits = c.bits;
    const int32_t mode = c.startMode;
    // RtlFinishRaster() chooses the colour map and the row form by the bits, so they are 1 while
    // the character is finished and are put back after it.
    c.bits = 1;
    c.linesAdded = uint32_t(h);
    RtlFinishRaster(true);
    c.bits = bits;
    c.startMode = mode;
    c.chars.mode = 0;
}

// ---- the entry ----

int32_t RtlRead(HpglReadRecord& state, void* file, double pen[2], RtlPieces* result) {
    // Reads from EscapeStart until ESC % # B or X. The list gets one slot more than count, for the
    // record that was still under construction. The return value is the number of bytes used,
    // negative when no record was finished.
    if (!result) return 0;
    *result = RtlPieces{};
    HpglPageState& ps = S();
    Context& c = g_ctx;
    g_state = &state;
    const double penIn[2] = {pen[0], pen[1]};
    // The pen comes in 1/4096 of a unit and the cursor works in whole units; penIn keeps the
    // original for a pen that is to stay where it was.
    pen[0] /= 4096.0;
    pen[1] /= 4096.0;
    if (!ps.RtlStarted) {
        // The context of a read.
        RtlCharFree(c.chars);
        // The characters are freed first, since this assignment would lose the only pointer the
        // context has to them.
        c = Context{};
        ps.RtlStarted = 1;
        state.RasterFlags |= 4;
        c.rowWidth = state.PlotWidth / 4096.0;
        state.RtlResolution = 300;
        state.NegativeMotionAllowed = 1;
        state.RtlYDown = state.P2y < state.P1y && state.P2y < 0;
        state.RtlTurnedFrame = state.Rotation == 90 && state.P1y == state.PlotWidth && state.PlotWidth != state.PlotHeight;
        if (ps.DrawnThisRead == 1) ps.ContentBeforeRtl = 1;
    }
    ps.RasterFlags |= state.RasterFlags;
    // The raster section starts from the pen's position, and later signed moves are measured from
    // it.
    if (state.EscapeValue == 1) {
        c.curX = pen[0];
        c.curY = pen[1];
        state.CursorFromPen = 1;
        state.RelativeFromPen = 0;
    }
    // Only the state of one raster starts afresh; the cursor, sizes and encoding of an earlier
    // call stay.
    c.linesAdded = 0;
    c.started = c.seedMade = c.pasteFailed = false;
    c.paste = nullptr;
    c.planes = 0;
    c.compA = c.compB = c.compC = 0;
    c.records.clear();
    const int32_t res = resolution();
    if (c.srcW == 0) {
        // Without a given size the raster covers the plot, its width along PlotHeight: ten inches
        // at 300 to the inch make 3000 pixels.
        c.srcW = std::floor(res * state.PlotHeight / (4096.0 * 1016.0));
        c.srcWPlu = state.PlotHeight / 4096.0;
    }
    if (c.srcH == 0) {
        // sizeFlags is left alone, so the height still counts as not given and the rows decide it.
        c.srcH = std::floor(res * state.PlotWidth / (4096.0 * 1016.0));
        c.srcHPlu = state.PlotWidth / 4096.0;
    }
    c.srcW = std::clamp(c.srcW, 0.0, double(kMaxRowPixels));
    c.srcH = std::clamp(c.srcH, 0.0, double(kRtlMaxRows));
    // Comes after the sizes because the record takes its width and height from them.
    appendRecord();

    Window w;
    w.file = file;
    w.buf.resize(kWindow + 5);
    g_win = &w;
    const HpglInputOps* in = HpglState().Input;
    // When the start cannot be reached, the window holds nothing but the end marker.
    if (in && file && in->seek(file, state.EscapeStart) != 0) w.ended = true;
    if (w.ended) {
        w.valid = 0;
        static const uint8_t end[5] = {kEsc, '%', '0', 'B', 0};
        std::memcpy(w.buf.data(), end, 5);
        w.valid = 5;
    } else {
        w.fill();
    }
    // With -99999 reading begins at the first byte; otherwise the four bytes at EscapeStart are
    // passed over.
    if (state.EscapeValue == -99999) state.EscapeValue = 0;
    else w.pos = std::min<size_t>(4, w.valid);

    int64_t endOffset = 0;  // from EscapeStart
    for (;;) {
        const int32_t b = w.get();
        if (b < 0) break;
        if (b != kEsc) {
            // Outside a sequence a byte is text and prints a downloaded character if there is one
            // for it.
            textByte(b);
            continue;
        }
        w.need(64);
        const int32_t c1 = w.peek();
        if (c1 == 'E') {
            w.pos++;
            state.RtlResolution = 300;
            current()->open3 = current()->open4 = 300;
            c.compression = 0;
            // A reset moves the cursor home and restores resolution and method; the palette, the
            // sizes and the characters stay.
            c.curX = c.curY = 0;
        } else if (c1 == '%') {
            w.pos++;
            const Value v = readValue();
            if (v.esc) continue;
            state.EscapeValue = v.v;
            if (v.letter == 'B' || v.letter == 'X') {
                // The raster has to be finished before leaving: one that is still open after the
                // loop is destroyed.
                if (c.started || c.paste) RtlFinishRaster(false);
                endOffset = w.offset() - 1;
                break;
            }
        } else if (c1 == '&') {
            w.pos++;
            const int32_t g = w.get();
            if (g >= 0 && !ampersand(g)) continue;
        } else if (c1 == '*') {
            w.pos++;
            const int32_t g = w.get();
            if (g >= 0 && !star(g)) continue;
        } else if (c1 == '(' || c1 == ')') {
            w.pos++;
            parenthesis(c1 == '(');
        } else {
            // The byte after this ESC is still unread and is treated as text in the next round.
            textByte(kEsc);
        }
    }

    // The record under construction: freed, or given a colour map.
    const int32_t finished = int32_t(c.records.size()) - 1;
    if (c.paste) {
        if (auto* r = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(c.paste))) OBJ_DestroyObjectTrace(r, VX_HERE);
        c.paste = nullptr;
    }
    EEL_PASTE*& open = c.records.back();
    // Once a record has been finished, the empty one after it is not needed and its slot becomes
    // null. When there is none, it is kept and gets a colour map, while count stays 0.
    if (open && !open->colourTable && finished > 0) {
        freeRecord(open);
        open = nullptr;
    } else if (open && !open->colourTable) {
        open->colourTable = palette() && c.paletteValid == 1 ? SEL_CLOR_Copy(palette())
                            : c.bits == 1 ? newMap(2, SEL_CLOR_DEFAULT_STANDARD8)
                                          : newMap(256, SEL_CLOR_DEFAULT_STOCK_CUBE);
        c.paletteValid = 1;
    }
    result->count = finished;
    result->list = static_cast<EEL_PASTE**>(RMM_CallocName(c.records.size(), sizeof(EEL_PASTE*), VX_HERE));
    if (result->list) {
        for (size_t i = 0; i < c.records.size(); i++) result->list[i] = c.records[i];
    } else {
        // Without a list nobody could free the records later, so they are freed here; freeRecord()
        // accepts the null slot.
        for (EEL_PASTE* r : c.records) freeRecord(r);
        result->count = 0;
    }
    c.records.clear();
    // The pen from the last ESC % value.
    if (state.EscapeValue == 0) {
        pen[0] = penIn[0];
        pen[1] = penIn[1];
    } else if (state.EscapeValue == 1) {
        // Undoes the scaling on the way back to the pen: curX 508 with a factor of 2 gives
        // 1040384.
        const double fx = xFactor(), fy = yFactor();
        pen[0] = c.curX * 4096.0 / (fx != 0 ? fx : 1.0);
        pen[1] = c.curY * 4096.0 / (fy != 0 ? fy : 1.0);
    } else {
        pen[0] = penIn[0];
        pen[1] = penIn[1];
    }
    c.row.clear();
    c.row.shrink_to_fit();
    c.seed.clear();
    c.seed.shrink_to_fit();
    c.accum.clear();
    c.accum.shrink_to_fit();
    c.plane.clear();
    c.plane.shrink_to_fit();
    c.planeSeeds.clear();
    // The window is a local of this call, so the global must not keep pointing to it.
    g_win = nullptr;
    // The count runs to the closing letter, less five: a letter at offset 104 gives 100. Very
    // short sections stop at 0.
    const int64_t consumed = std::clamp<int64_t>(endOffset + 1 - 5, 0, INT32_MAX);
    return result->count > 0 ? int32_t(consumed) : -int32_t(consumed);
}

void RtlFreePieces(RtlPieces* pieces) {
    if (!pieces || !pieces->list) return;
    // The loop includes count itself, because the list has one more slot for the record that was
    // under construction.
    for (int32_t i = 0; i <= pieces->count; i++) freeRecord(pieces->list[i]);
    RMM_Free(pieces->list);
    pieces->list = nullptr;
    pieces->count = 0;
}

// Answers, without reading any data, whether the escape table above would call pclFlag() for this
// sequence, so the two have to be changed together.
bool RtlPclOnly(int32_t kind, int32_t group, int32_t letter) {
    const int32_t L = upper(letter);
    // strchr() also finds the zero at the end of the set, so a character of 0 has to be turned
    // away first.
    const auto in = [](const char* set, int32_t ch) { return ch > 0 && std::strchr(set, ch) != nullptr; };
    switch (kind) {
    case '(': case ')': return true;
    case '&':
        if (!in("abcdfklnoprstu", group)) return false;
        if (group == 'a') return in("CGMPRV", L);
        if (group == 'f') return in("SXY", L);
        return true;
    case '*':
        switch (group) {
        case 'c': return in("ABDEFHKLPRSTVXY", L);
        case 'i': case 'm': case 'o': case 's': return true;
        case 'l': return L == 'W';
        case 'r': return L == 'F';
        case 't': return L == 'I' || L == 'K';
        default: return false;
        }
    default: return false;
    }
}

void RtlReleaseRead(HpglReadRecord& state) {
    if (state.RtlPalette) SEL_CLOR_Free(static_cast<SEL_CLOR*>(state.RtlPalette));
    state.RtlPalette = nullptr;
    RtlCharFree(g_ctx.chars);
    // It pointed to the store that RtlCharFree() has just released.
    state.SoftFontList = nullptr;
}

// ---- decoders ----

int32_t RtlDecodeRunLength(const uint8_t* in, int32_t count, uint8_t* out, int32_t limit) {
    // Pairs of a count less one and a byte: 02 FF 00 0F gives FF FF FF 0F. A single byte left at
    // the end is ignored.
    int32_t o = 0;
    for (int32_t i = 0; i + 1 < count && o < limit; i += 2)
        for (int32_t k = 0; k <= in[i] && o < limit; k++) out[o++] = in[i + 1];
    return o;
}

int32_t RtlDecodePackBits(const uint8_t* in, int32_t count, uint8_t* out, int32_t limit) {
    int32_t o = 0, i = 0;
    while (i < count && o < limit) {
        // Zero or more copies that many bytes plus one, a negative value repeats the next byte 1 -
        // c times: 02 11 22 33 FE 55 gives 11 22 33 55 55 55.
        const int32_t c = int8_t(in[i++]);
        if (i >= count) break;  // a control byte last ends the row
        if (c >= 0) {
            for (int32_t k = 0; k <= c && i < count; k++, i++)
                if (o < limit) out[o++] = in[i];
        } else {
            const uint8_t v = in[i++];
            for (int32_t k = 0; k < 1 - c && o < limit; k++) out[o++] = v;
        }
    }
    return o;
}

int32_t RtlDecodeDeltaRow(const uint8_t* in, int32_t count, uint8_t* out, int32_t limit, bool invert) {
    // out must already hold the row before, since only the changed bytes are written. The position
    // has 64 bits so that long chains of offset bytes cannot overflow it.
    int64_t o = 0;
    int32_t i = 0;
    while (i < count) {
        const int32_t k = in[i++];
        // The top three bits are the number of bytes to replace less one, the low five the
        // distance from the end of the last change. At the start of a row 0x22 replaces bytes 2
        // and 3.
        const int32_t n = (k >> 5) + 1;
        int64_t off = k & 31;
        // A distance of 31 goes on in the next bytes until one is not 255: 31, 255, 10 add up to
        // 296.
        if (off == 31) {
            while (i < count) {
                const int32_t b = in[i++];
                off += b;
                if (b != 255) break;
            }
        }
        o += off;
        // Bytes that fall beyond the row are read but not stored, so the next command is still
        // found in its place.
        for (int32_t j = 0; j < n && i < count; j++, i++, o++)
            if (o >= 0 && o < limit) out[o] = invert ? uint8_t(~in[i]) : in[i];
    }
    return limit;
}
