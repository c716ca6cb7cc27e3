// Lines painted straight into a window while they arrive, a band at a time: the
// progressive display of a slow load and the live view of a scan. A load whose first half
// comes within a second is left to the normal paint.
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "mark_colour.h"
#include "os/clock.h"
#include "os/gdi.h"
#include "os/window.h"
#include "stage_util.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr const char* kPaintdcModule = "paintdc";
constexpr uint32_t kWaitMs = 1000;

struct PaintDCState {
    int32_t layout, fill; // handed to the run-table painter; fill also the band's first bytes
    int32_t rowBytes;
    int32_t drawn;        // lines painted into the window
    int32_t width, height;
    int32_t band;
    int32_t waiting;      // lines in the band
    int32_t rows;         // rows of the band bitmap
    int32_t bandBytes;
    const COM_GUI* window;
    int32_t topDown;
    int32_t form;
    const SEL_CLOR* colours;
    int32_t scroll;
    int32_t waitPhase, started;
    uint32_t waitStart;
    int32_t finished;
    os::gdi::Rect target;
    os::gdi::HDC dc;
    os::gdi::HPALETTE palette, oldPalette;
    SEL_BMAP* bitmap;
    uint8_t* pixels;
    uint8_t* info;
    int32_t row;          // band row of the next line
    int32_t bandStart;    // band row of the first waiting line
    std::vector<int32_t>* runs;
};

int32_t FirstRow(const PaintDCState* c) { return c->topDown ? c->rows - 1 : 0; }

void Free(PaintDCState* c) {
    if (!c) return;
    if (c->dc) {
        if (c->palette) os::gdi::SelectPalette(c->dc, c->oldPalette, false);
        os::gdi::ReleaseDC(c->window->hwnd, c->dc);
    }
    if (c->palette) os::gdi::DeleteObject(c->palette);
    RMM_Free(c->info);
    SEL_BMAP_Free(c->bitmap);
    delete c->runs;
    RMM_Free(c);
}

// Draws the waiting lines below (top-down) or above (bottom-up) those already drawn,
// scrolling when the rectangle is full and the painter scrolls.
void DrawBand(PaintDCState* c) {
    int32_t k = c->waiting;
    if (k <= 0 || !c->dc) return;
    const int32_t low = c->topDown ? c->bandStart - k + 1 : c->bandStart; // from the band's bottom
    int32_t y;
    if (c->drawn + k > c->height) {
        if (c->scroll) {
            const int32_t by = std::min(k, c->drawn + k - c->height);
            const int32_t shift = std::min(by, c->height);
            os::gdi::ScrollDC(c->dc, 0, c->topDown ? -shift : shift, &c->target, &c->target, 0, nullptr);
            c->drawn = c->height - k;
        } else {
            k = c->height - c->drawn; // the lines that still fit
        }
    }
    if (k > 0) {
        const int32_t kk = std::min(k, c->height);
        y = c->topDown ? c->target.top + c->drawn : c->target.bottom - c->drawn - kk;
        // Top-down lines fill the band downwards, so the first lines are its upper rows.
        const int32_t sy = c->topDown ? low + (c->waiting - kk) : low;
        const size_t infoSize = c->form == TRL_PLANES ? SEL_BITINFO_SIZE_TRUECOLOUR : SEL_BITINFO_SIZE;
        os::gdi::SetDIBitsToDevice(c->dc, c->target.left, y, uint32_t(c->width), uint32_t(kk), 0, sy, 0,
                                   uint32_t(c->rows), c->pixels, size_t(c->bandBytes), c->info, infoSize,
                                   os::gdi::DIB_RGB_COLORS);
        c->drawn += kk;
    }
    c->waiting = 0;
    c->row = c->bandStart = FirstRow(c);
}

// The run table of a line cut to the rectangle and closed with its terminators.
const int32_t* CleanRuns(PaintDCState* c, const Msg* in) {
    std::vector<int32_t>& t = *c->runs;
    t.clear();
    const uint32_t n = Length(in) / 4;
    int32_t prev = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t v;
        memcpy(&v, in->data + 4 * i, 4);
        if (v <= prev || v > c->width) break;
        t.push_back(prev = v);
    }
    for (int i = 0; i < 4; ++i) t.push_back(c->width + 1);
    return t.data();
}

void PutLine(PaintDCState* c, Msg* const* in) {
    uint8_t* row = c->pixels + size_t(c->row) * size_t(c->rowBytes);
    memset(row, c->fill ? 0xFF : 0x00, size_t(c->rowBytes));
    if (c->form == TRL_TBL) {
        trl_paint0(CleanRuns(c, in[0]), row, c->layout, 0);
    } else if (c->form == TRL_8BIT) {
        trl_paint_8bits(in[0] ? in[0]->data : nullptr, row, 1,
                        int32_t(std::min<uint32_t>(Length(in[0]), uint32_t(c->width))));
    } else {
        const uint32_t n = std::min({Length(in[0]), Length(in[1]), Length(in[2]), uint32_t(c->width)});
        if (n) InterleavePlanes(in[0]->data, in[1]->data, in[2]->data, row, n);
    }
    ++c->waiting;
    c->row += c->topDown ? -1 : 1;
}

int32_t DataLine(PipeLine* p, PaintDCState* c) {
    if (c->finished) return ICL_END;
    Msg* in[3] = {};
    Inputs(p, in, c->form == TRL_PLANES ? 3 : 1);
    if (!c->started) {
        c->started = 1;
        c->waitPhase = 1;
        c->waitStart = os::clock::GetTickCount();
    }
    // The band never holds more lines than its bitmap.
    if (c->row < 0 || c->row >= c->rows) DrawBand(c);
    PutLine(c, in);
    if (c->waitPhase) {
        if (c->waiting >= c->height / 2) {
            c->finished = 1;
            return ICL_END;
        }
        if (os::clock::GetTickCount() - c->waitStart > kWaitMs) {
            if (c->dc)
                os::gdi::BitBlt(c->dc, c->target.left, c->target.top, c->width, c->height, 0, 0, 0,
                                os::gdi::WHITENESS);
            c->waitPhase = 0;
        }
        if (c->waitPhase) return 0;
    }
    const bool full = c->drawn + c->waiting >= c->height;
    if (full && !c->scroll) {
        DrawBand(c);
        c->finished = 1;
        return ICL_END;
    }
    if (c->waiting >= std::min(c->band, c->rows)) DrawBand(c);
    return 0;
}

int32_t PaintDCProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<PaintDCState*>(context);
    switch (message) {
    case ICL_MSG_START:
        if (!c->dc) {
            c->dc = os::gdi::GetDC(c->window->hwnd);
            if (c->dc && c->palette) {
                c->oldPalette = os::gdi::SelectPalette(c->dc, c->palette, false);
                os::gdi::RealizePalette(c->dc);
            }
        }
        return 0;
    case ICL_MSG_DATA:
        return DataLine(p, c);
    case ICL_MSG_END:
        if (!c->finished) DrawBand(c);
        return 0;
    case ICL_MSG_CLOSE:
        Free(c);
        return 0;
    default:
        return 0;
    }
}

} // namespace

namespace vx::mark {

void PaintDCSetDirection(void* painter, int32_t direction) {
    auto* c = static_cast<PaintDCState*>(painter);
    const int32_t topDown = direction ? 1 : 0;
    if (!c || c->topDown == topDown) return;
    DrawBand(c);
    memset(c->pixels, c->fill ? 0xFF : 0x00, size_t(c->bandBytes));
    c->topDown = topDown;
    c->row = c->bandStart = topDown ? std::min(c->band, c->rows) - 1 : 0;
}

} // namespace vx::mark

extern "C" int32_t iTRL_OpenPaintDC(PipeLine* p, const MPL_Rect* rect, int32_t rotation, const COM_GUI* window,
                                    int32_t band, const SEL_CLOR* colours, int32_t form, int32_t scroll) {
    if (!p || !rect || !window || rotation != 0 || !os::window::IsWindow(window->hwnd)) return -1;
    if (form != TRL_TBL && form != TRL_8BIT && form != TRL_PLANES) return -1;
    const int64_t w = int64_t(rect->x2) - rect->x1 + 1, h = int64_t(rect->y2) - rect->y1 + 1;
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return -1;
    auto* c = NewContext<PaintDCState>(kPaintdcModule);
    if (!c) return -1;
    c->runs = new (std::nothrow) std::vector<int32_t>;
    c->layout = 1;
    c->fill = form == TRL_TBL ? 0 : 1;
    c->width = int32_t(w), c->height = int32_t(h);
    c->band = band < 8 ? 8 : band;
    c->rows = int32_t(h / 2 + 1);
    c->window = window;
    c->topDown = 1;
    c->form = form;
    c->colours = form == TRL_TBL ? nullptr : colours;
    c->scroll = scroll;
    c->target = {rect->x1, rect->y1, int32_t(rect->x1 + w), int32_t(rect->y1 + h)};
    const int32_t count = form == TRL_TBL ? 2 : (form == TRL_8BIT ? 256 : 16777216);
    c->bitmap = SEL_BMAP_Alloc(c->width, c->rows, 32, form == TRL_TBL ? 1 : 0, 0, count);
    bool ok = c->runs && c->bitmap;
    if (ok) {
        c->bitmap->rowOrder = SEL_BMAP_ROWS_BOTTOM_UP;
        if (form == TRL_TBL && c->bitmap->colours->entries) {
            // 0 white, 1 black, as the run-table painter writes them.
            SEL_CLOR_Entry* e = c->bitmap->colours->entries;
            e[0] = {255, 255, 255, 0};
            e[1] = {0, 0, 0, 0};
            c->bitmap->colours->coloursUsed = 2;
        } else if (c->colours && c->colours->entries) {
            SEL_BMAP_SetColours(c->colours, c->bitmap);
            c->palette = SEL_GetPaletteWIN(c->colours);
        } else if (form == TRL_8BIT && c->bitmap->colours->entries) {
            // Without a map the values are grey levels.
            c->bitmap->colours->coloursUsed = 256;
            c->bitmap->colours->greyKind = 1;
            SEL_CLOR_SetDefault(c->bitmap->colours, SEL_CLOR_DEFAULT_GREY);
        }
        c->pixels = c->bitmap->pixels;
        c->rowBytes = int32_t(c->bitmap->rowBytes);
        c->bandBytes = int32_t(int64_t(c->rowBytes) * c->rows);
        memset(c->pixels, c->fill ? 0xFF : 0x00, size_t(c->bandBytes));
        c->info = SEL_GetBitInfoWIN(c->bitmap);
        ok = c->info != nullptr;
    }
    c->row = c->bandStart = FirstRow(c);
    if (!ok || ICL_AddTransToPipe(p, PaintDCProc, c, 0, ICL_KIND_SINK, TRL_MSB) != 0) {
        Free(c);
        return -1;
    }
    return 0;
}
