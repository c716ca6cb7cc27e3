// The last stage of the interlaced PNG reader's private pipeline: the rows of the seven
// Adam7 passes arrive in file order; the even rows (passes 1 to 6) are gathered into a
// window of at most 1 MB, and every row of the image leaves in order, through the reader's
// own pipeline, as pass 7 brings the odd rows. The window holds 1 MB, or more where memory
// allows (an eighth of what is available, up to 512 MB), so that a large image is not
// decoded once per MB; an image whose even rows do not fit is delivered in several runs,
// each filling the next window.
#include <algorithm>

#include "bandstages.h"
#include "stage_util.h"
#include "vx/com.h"

namespace vx::mark {

namespace {

constexpr const char* kModule = "a7deintr";
constexpr int64_t kWindowBytes = 1048576;
constexpr int64_t kMaxWindowBytes = int64_t(512) << 20;

int64_t WindowLimit() {
    const int64_t memory = int64_t(COM_GetPhysicalMemoryKB()) * 1024;
    return std::max(kWindowBytes, std::min(memory / 8, kMaxWindowBytes));
}

struct PassShape {
    int32_t row, rowStep, col, colStep;
};
constexpr PassShape kPass[8] = {
    {0, 1, 0, 1}, {0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4}, {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1},
};

struct DeInterlace {
    PipeLine* outer;
    Trans* outerNode;      // the reader's node: rows leave as its messages
    int32_t* done;
    int32_t* counter;      // 1 + rows sent
    int32_t startCounter;  // at the open: a run that sends nothing ends the reading
    int32_t lines, pixels;
    int32_t bytesPerPixel;
    int64_t lineBytes;
    int32_t evenRows;      // (H + 1) / 2
    int32_t first, windowRows; // the window, in even rows
    int32_t pass;          // 1..7; 8 when all are through
    int32_t passRows, passCols, row;
    int32_t stopped;       // this stage ended the run; the data after it is not read
    uint8_t* buffer;
};

int32_t RowsOf(int32_t total, int32_t start, int32_t step) { return total > start ? (total - start + step - 1) / step : 0; }

// The next pass that has pixels, from `from` on; pass 7 always counts.
void EnterPass(DeInterlace& s, int32_t from) {
    for (s.pass = from; s.pass <= 7; ++s.pass) {
        const PassShape& k = kPass[s.pass];
        s.passRows = RowsOf(s.lines, k.row, k.rowStep);
        s.passCols = RowsOf(s.pixels, k.col, k.colStep);
        s.row = 0;
        if ((s.passRows && s.passCols) || s.pass == 7) return;
    }
}

bool InWindow(const DeInterlace& s, int64_t even) { return even >= s.first && even < int64_t(s.first) + s.windowRows; }

// One row into the reader's pipeline; the send's result, 3 once the image is complete.
int32_t Out(DeInterlace& s, const uint8_t* data, uint32_t n) {
    Trans* before = ICL_GetCurTrans(s.outer);
    ICL_SetCurTrans(s.outer, s.outerNode);
    ICL_StartOutList(s.outer);
    Msg* out = ICL_GetNextOutMsg(s.outer);
    int32_t r = -1;
    if (out) {
        out->owns = 0;
        out->data = const_cast<uint8_t*>(data);
        out->length = n;
        r = ICL_SendMsg(s.outer, ICL_MSG_DATA);
    }
    ICL_SetCurTrans(s.outer, before);
    if (r != 0) {
        // The reader's pipeline refused the row or has ended: the reading stops with it.
        *s.done = r == ICL_END ? ICL_END : r;
        return ICL_END;
    }
    ++*s.counter;
    return *s.counter >= s.lines + 1 ? ICL_END : 0;
}

const uint8_t* EvenRow(const DeInterlace& s, int32_t even) { return s.buffer + int64_t(even - s.first) * s.lineBytes; }

int32_t PassRow(DeInterlace& s, const uint8_t* d, uint32_t n) {
    const PassShape& k = kPass[s.pass];
    const int32_t r = k.row + s.row * k.rowStep;
    const int32_t even = r / 2;
    if (InWindow(s, even)) {
        const int32_t bpp = s.bytesPerPixel;
        uint8_t* line = s.buffer + int64_t(even - s.first) * s.lineBytes;
        // Passes 1, 3 and 5 are the first to reach their rows: what no pixel fills stays 0.
        if (s.pass == 1 || s.pass == 3 || s.pass == 5) memset(line, 0, size_t(s.lineBytes));
        const int64_t count = std::min<int64_t>(n / uint32_t(bpp), s.passCols);
        uint8_t* to = line + int64_t(k.col) * bpp;
        const int64_t step = int64_t(k.colStep) * bpp;
        // Grey and colour pixels without a call per pixel.
        if (bpp == 1)
            for (int64_t j = 0; j < count; ++j) to[j * step] = d[j];
        else if (bpp == 3)
            for (int64_t j = 0; j < count; ++j) memcpy(to + j * step, d + j * 3, 3);
        else
            for (int64_t j = 0; j < count; ++j) memcpy(to + j * step, d + j * bpp, size_t(bpp));
    }
    if (++s.row >= s.passRows) EnterPass(s, s.pass + 1);
    return 0;
}

int32_t OddRow(DeInterlace& s, const uint8_t* d, uint32_t n) {
    if (s.row >= s.passRows) return ICL_END;
    const int32_t odd = s.row++;
    // Rows an earlier run has sent.
    if (odd < s.first) return 0;
    if (!InWindow(s, odd)) return ICL_END;
    if (int32_t r = Out(s, EvenRow(s, odd), uint32_t(s.lineBytes))) return r;
    // A short row is sent padded to the full line.
    const uint32_t full = uint32_t(s.lineBytes);
    if (n < full) {
        uint8_t* pad = s.buffer + int64_t(s.windowRows) * s.lineBytes;
        if (n) memcpy(pad, d, n);
        memset(pad + n, 0, full - n);
        d = pad;
    }
    if (int32_t r = Out(s, d, full)) return r;
    // An odd height ends with an even row and no odd row below it.
    if (*s.counter == s.lines && InWindow(s, s.evenRows - 1)) return Out(s, EvenRow(s, s.evenRows - 1), full);
    return 0;
}

int32_t DeInterlaceProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<DeInterlace*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(s->buffer);
        RMM_Free(s);
        return 0;
    }
    if (message == ICL_MSG_END) {
        // Bad data counts up to where the rows were taken: a stage before this one that is
        // stopped early must not make a complete band look damaged.
        if (!s->stopped && p->dataError) s->outer->dataError = 1;
        // The last even row when no odd row follows it (one row, or a window that ended
        // right before it); only after every pass that fills it has come.
        if (*s->counter == s->lines && s->pass == 7 && s->row >= s->passRows && InWindow(*s, s->evenRows - 1))
            Out(*s, EvenRow(*s, s->evenRows - 1), uint32_t(s->lineBytes));
        const bool whole = int64_t(s->first) + s->windowRows >= s->evenRows;
        if (*s->done == 0 && (*s->counter >= s->lines + 1 || whole || *s->counter == s->startCounter)) *s->done = ICL_END;
        return 0;
    }
    if (message != ICL_MSG_DATA) return 0;
    Msg* in = FirstIn(p);
    const uint32_t n = Length(in);
    if (!n || *s->done) return *s->done ? ICL_END : 0;
    int32_t r = ICL_END;
    if (s->pass < 7)
        r = PassRow(*s, in->data, n);
    else if (s->pass == 7)
        r = OddRow(*s, in->data, n);
    if (r != 0 && !s->stopped) {
        s->stopped = 1;
        if (p->dataError) s->outer->dataError = 1;
    }
    return r;
}

} // namespace

int32_t a7deintr_Open(PipeLine* inner, PipeLine* outer, int32_t lines, int32_t pixels, int32_t* counter,
                          int32_t bits, int32_t* done) {
    if (!inner || !outer || !counter || !done || lines <= 0 || pixels <= 0 || *counter < 1) return -1;
    switch (bits) {
    case 8: case 16: case 24: case 32: case 48: case 64: break;
    default: return -1;
    }
    auto* s = NewContext<DeInterlace>(kModule);
    if (!s) return -1;
    s->outer = outer;
    s->outerNode = ICL_GetCurTrans(outer);
    s->done = done;
    s->counter = counter;
    s->startCounter = *counter;
    s->lines = lines;
    s->pixels = pixels;
    s->bytesPerPixel = bits / 8;
    s->lineBytes = int64_t(s->bytesPerPixel) * pixels;
    s->evenRows = int32_t((int64_t(lines) + 1) / 2);
    s->first = std::min(*counter / 2, s->evenRows);
    // At least one row, whatever the width.
    const int64_t fit = std::max<int64_t>(1, WindowLimit() / s->lineBytes);
    s->windowRows = int32_t(std::min<int64_t>(fit, s->evenRows - s->first));
    // One more line holds a short odd row padded to full length.
    const int64_t size = (int64_t(s->windowRows) + 1) * s->lineBytes;
    // Not zeroed here: each row is cleared when its first pass reaches it.
    s->buffer = static_cast<uint8_t*>(RMM_AllocName(size_t(size), 1, kModule, 0));
    EnterPass(*s, 1);
    if (!s->buffer || !s->outerNode || ICL_AddTransToPipe(inner, DeInterlaceProc, s, 0, ICL_KIND_FILTER, CurrentForm(inner)) != 0) {
        RMM_Free(s->buffer);
        RMM_Free(s);
        return -1;
    }
    return 0;
}

} // namespace vx::mark
