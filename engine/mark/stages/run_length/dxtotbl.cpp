// DX lines into run tables: one byte a run, alternately white and black, line n taking the
// number of bytes the caller's table gives; a 0 after the line's first byte lengthens the
// run before it.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// In bytes, so 64,000 entries. An int16_t count allows at most 32,767 bytes a line, each adding at
// most one entry, and closing adds five at most, so a line's table fits.
constexpr int32_t kMessage = 256000;

struct DxState {
    int32_t width;
    int32_t lines;
    const int16_t* counts;
    int32_t line;       // being decoded
    int32_t bytesLeft;
    int32_t position;
    int32_t entries;
    int32_t lastZero;
};

// A negative count is taken as 0, and so is a line past the table's end, which keeps the index
// inside the caller's array.
int32_t CountOf(const DxState* c, int32_t line) { return line < c->lines ? std::max<int32_t>(c->counts[line], 0) : 0; }

// Table entries are the 1-based positions where the colour changes, white first: bytes 5, 3 give
// 6, 9. Line, position and bytes left live in the context, so input messages may break a line
// anywhere.
int32_t DxProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<DxState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    auto* t = reinterpret_cast<int32_t*>(out->data);
    const int32_t end = c->width + 1;
    // Closes the line and sends it; lines of no bytes follow at once.
    auto close = [&]() -> int32_t {
        do {
            if (c->line >= c->lines) return ICL_END;
            // A line ending in a 0 byte has had its last change taken off; it is put back here.
            // Bytes 5, 3, 0 leave only 6, and 9 is added again.
            if (c->lastZero) t[c->entries++] = c->position;
            // An odd count means the line ends in a white run, whose end needs no entry of its
            // own: 6, 9, 13 becomes 6, 9 before the four end marks.
            if (c->entries & 1) --c->entries;
            for (int k = 0; k < 4; ++k) t[c->entries++] = end;
            out->length = uint32_t(c->entries) * 4;
            c->entries = 0;
            c->position = 1;
            c->lastZero = 0;
            if (int32_t r = Send(p, self)) return r;
            if (++c->line >= c->lines) return ICL_END;
            c->bytesLeft = CountOf(c, c->line);
        } while (c->bytesLeft == 0);
        return 0;
    };
    if (c->line >= c->lines) return ICL_END;
    // A first line with no bytes must be closed before a byte is taken, or that byte would be
    // counted against it.
    if (c->bytesLeft == 0)
        if (int32_t r = close()) return r;
    int32_t i = 0;
    while (i < n) {
        const uint8_t b = s[i++];
        // The run of no length joins its two neighbours, so the change between them goes: 5, 3, 0,
        // 4 gives 6, 9, then 6, then 6, 13. At position 1 a 0 is stored instead, and the line
        // starts black.
        if (b == 0 && c->position >= 2 && c->entries > 0) {
            --c->entries;
            c->lastZero = 1;
        } else {
            // Runs past the right edge stop at width + 1, the value of the end marks.
            c->position = std::min(c->position + b, end);
            t[c->entries++] = c->position;
            c->lastZero = 0;
        }
        if (--c->bytesLeft == 0)
            if (int32_t r = close()) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenDXtoTBL(PipeLine* p, int32_t pixels, int32_t lines, const void* lineBytes) {
    // INT32_MAX is refused because width + 1 must still fit.
    if (pixels <= 0 || pixels == INT32_MAX || lines <= 0 || !lineBytes) return -1;
    auto* c = NewContext<DxState>("dxtotbl");
    if (!c) return -1;
    c->width = pixels;
    c->lines = lines;
    // Only the pointer is kept: the caller's table needs an entry for each line and must outlive
    // the pipe.
    c->counts = static_cast<const int16_t*>(lineBytes);
    c->position = 1;
    c->bytesLeft = CountOf(c, 0);
    return AddNode(p, DxProc, c, kMessage, ICL_KIND_FILTER, TRL_TBL);
}
