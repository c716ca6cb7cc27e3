// Sources over uncompressed images left in the file of a file-backed store: one strip read
// in blocks of lines or in line pieces, and strips or tiles assembled column by column.
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds a pipeline with the lines of a wanted rectangle, reading the file as lines are asked for.
// The open calls check the store's header values, widen the rectangle to whole bytes, open the
// raster and hand a context to the pipe; from then on the stage procedure owns that context and
// frees it on the close message. One data message yields one line: a single strip goes through
// DemandProc, several strips or tiles through TiledProc, which keeps one tile row in memory. A
// running line counter gives the file position, so lines leave from top to bottom.
constexpr int64_t kBlockBytes = 2097152;

// State of the single-strip source. A null block means that line pieces are read straight into the
// output message; otherwise block holds up to linesPerBlock whole file lines. The file object
// comes from handle and is not released separately.
struct DemandContext {
    RSL_Con* handle;
    OBJ_Object* file;
    int64_t image;      // file position of the image
    int32_t bits;
    int64_t lineBytes;  // bytes per file line
    RSL_Rect rect;      // widened
    int64_t firstByte;  // of the rectangle within a line
    int32_t wantedBytes;
    int64_t counter;    // lines sent
    uint8_t* block;
    int32_t linesPerBlock;
    int64_t loaded;     // block in the buffer, -1 none
};

// State of the strip and tile source. The buffers hold one tile row, one buffer per column from
// firstColumn to lastColumn, indexed by col - firstColumn.
struct TiledContext {
    RSL_Con* handle;
    OBJ_Object* file;
    RSL_Rect rect;
    int32_t bits;
    int32_t tileWidth, tileLength;
    int64_t tileLineBytes;
    int32_t firstColumn, lastColumn;
    int64_t firstByte; // within the first column's tile line
    int64_t endByte;   // one past the last byte within the last column's tile line
    // Borrowed from the store's Rast, like byteCounts: FreeTiled leaves both alone, so they must
    // stay valid until the stage is closed.
    const int64_t* offsets;
    const uint32_t* byteCounts;
    int32_t tiles, across;
    int32_t imageLength;
    int64_t counter;
    int64_t loadedRow;
    bool failed;
    uint8_t** buffers;
};

// Reads exactly count bytes at a 64-bit position; a short read counts as failure.
bool ReadAt(OBJ_Object* file, int64_t at, void* buffer, int64_t count) {
    if (at < 0 || count < 0 || count > INT32_MAX) return false;
    int32_t high = int32_t(at >> 32);
    int32_t low = FLR_Seek(file, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    // A low half of -1 can belong to a legal position such as 0xFFFFFFFF, so failure is taken only
    // from both halves being -1.
    if (low == -1 && high == -1) return false;
    if (count == 0) return true;
    return FLR_HugeRead(file, buffer, int32_t(count)) == int32_t(count);
}

// Widens a rectangle to byte boundaries within the image; false when nothing is left.
bool Widen(RSL_Rect& r, int32_t width, int32_t length, int32_t bits) {
    // Clipping comes before widening, so lastPixel may end in the padding of the line's last byte:
    // a 1-bit image 10 pixels wide gives lastPixel 9, then 15. Callers compare the resulting byte
    // range with the line size.
    r.firstPixel = std::max(r.firstPixel, 0);
    r.firstLine = std::max(r.firstLine, 0);
    r.lastPixel = std::min(r.lastPixel, width - 1);
    r.lastLine = std::min(r.lastLine, length - 1);
    if (r.firstPixel > r.lastPixel || r.firstLine > r.lastLine) return false;
    while ((int64_t(r.firstPixel) * bits) % 8) --r.firstPixel;
    while ((int64_t(r.lastPixel + 1) * bits) % 8) ++r.lastPixel;
    return true;
}

// Returns the Rast of a file-backed store whose header can be worked with, else null. The callers
// rely on these tests when they index offsets[0] and divide by bytesPerLine.
Rast* FileStore(OBJ_Object* store) {
    if (!store || OBJ_GetTypeTrace(store, VX_HERE) != OBJ_TYPE_RASTSTORE) return nullptr;
    auto* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    if (r->kind != RSL_KIND_FILE || !r->offsets || !r->byteCounts || r->fileStrips < 1) return nullptr;
    if (r->bitsPerSample <= 0 || r->bytesPerLine <= 0) return nullptr;
    return r;
}

// Bytes in the store's file; -1 when it cannot be told.
int64_t FileSize(RSL_Con* h) {
    FLR_StatusRecord st{};
    if (!h || !h->file || FLR_Stat(h->file, &st) != 0) return -1;
    return int64_t(st.size);
}

// The sources pass the file's bytes on unchanged, so the sample depth alone decides which form the
// next stage is told.
int32_t FormFor(int32_t bits) { return bits == 8 ? TRL_8BIT : bits == 1 ? TRL_FILERAW : TRL_MSB; }

// Serves the close message and the failed opens alike. The context is allocated zeroed, so members
// not reached yet are null here.
void FreeDemand(DemandContext* c) {
    RSL_CloseRast(c->handle);
    RMM_Free(c->block);
    RMM_Free(c);
}

// Ends the source the way a finished one ends; dataError is what tells the two apart.
int32_t Fail(PipeLine* p) {
    p->dataError = 1;
    return ICL_END;
}

int32_t DemandProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<DemandContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        FreeDemand(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    int64_t line = c->rect.firstLine + c->counter;
    if (line > c->rect.lastLine) return ICL_END;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (c->block) {
        int64_t index = c->counter / c->linesPerBlock;
        int64_t start = c->rect.firstLine + index * c->linesPerBlock;
        if (index != c->loaded) {
            int64_t n = std::min<int64_t>(c->linesPerBlock, c->rect.lastLine - start + 1);
            // Cleared before the read, which may fail after overwriting part of the buffer; the
            // old block must not pass as loaded then.
            c->loaded = -1;
            if (!ReadAt(c->file, c->image + start * c->lineBytes, c->block, n * c->lineBytes))
                return Fail(p);
            c->loaded = index;
        }
        memcpy(out->data, c->block + (line - start) * c->lineBytes + c->firstByte, size_t(c->wantedBytes));
    } else if (!ReadAt(c->file, c->image + line * c->lineBytes + c->firstByte, out->data, c->wantedBytes)) {
        return Fail(p);
    }
    out->length = uint32_t(c->wantedBytes);
    ++c->counter;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// The column range must be set before this runs, as it gives the number of buffers. The pointer
// array is zeroed, so entries not allocated yet are null.
void FreeTiled(TiledContext* c) {
    RSL_CloseRast(c->handle);
    if (c->buffers) {
        for (int32_t i = 0; i <= c->lastColumn - c->firstColumn; ++i) RMM_Free(c->buffers[i]);
        RMM_Free(c->buffers);
    }
    RMM_Free(c);
}

bool LoadRow(TiledContext* c, int64_t line) {
    int64_t row = line / c->tileLength;
    int64_t within = line - row * c->tileLength;
    // The last tile row may be cut short by the image's end; lines past it are neither needed nor
    // required to be in the file.
    int64_t rowEnd = std::min<int64_t>((row + 1) * c->tileLength, c->imageLength);
    int64_t rows = rowEnd - line;
    for (int32_t col = c->firstColumn; col <= c->lastColumn; ++col) {
        int64_t tile = row * c->across + col;
        if (tile >= c->tiles) return false;
        int64_t from = within * c->tileLineBytes;
        int64_t count = rows * c->tileLineBytes;
        // The tile must hold what we read of it.
        if (from + count > int64_t(c->byteCounts[tile])) return false;
        if (!ReadAt(c->file, c->offsets[tile] + from, c->buffers[col - c->firstColumn], count))
            return false;
    }
    c->loadedRow = row;
    return true;
}

int32_t TiledProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TiledContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        FreeTiled(c);
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    // After a failed load further data messages get -1 instead of another try at the file.
    if (c->failed) return -1;
    int64_t line = c->rect.firstLine + c->counter;
    if (line > c->rect.lastLine) return ICL_END;
    int64_t row = line / c->tileLength;
    if (row != c->loadedRow) {
        c->loadedRow = -1;
        if (!LoadRow(c, line)) {
            c->failed = true;
            return Fail(p);
        }
    }
    // Rows of the loaded tile row start at the line where it was loaded.
    int64_t rowStart = std::max<int64_t>(row * c->tileLength, c->rect.firstLine);
    // LoadRow puts its starting line at offset 0. That is the top of the tile row, except in the
    // first row, where it is the rectangle's first line.
    int64_t at = (line - rowStart) * c->tileLineBytes;
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    uint8_t* o = out->data;
    // Joins the columns' slices into one line. For 8-bit tiles 256 wide and pixels 100 to 599, the
    // three columns give 156, 256 and 88 bytes, 500 together.
    for (int32_t col = c->firstColumn; col <= c->lastColumn; ++col) {
        int64_t a = col == c->firstColumn ? c->firstByte : 0;
        int64_t b = col == c->lastColumn ? c->endByte : c->tileLineBytes;
        memcpy(o, c->buffers[col - c->firstColumn] + at + a, size_t(b - a));
        o += b - a;
    }
    out->length = uint32_t(o - out->data);
    ++c->counter;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

// The open calls store through these pointers without further tests, so none may be null.
bool Outputs(RSL_Rect* rect, int32_t* lines, int32_t* width, OBJ_Object* store, RSL_Con** handle) {
    return rect && lines && width && store && handle;
}

} // namespace

// Opens the source for one strip and leaves several strips to the tiled variant. The caller's
// rectangle, now widened, and the other results are written only on success. The returned handle
// stays the stage's own and is closed with it.
int32_t TRL_OpenDemandLoad(PipeLine* p, RSL_Rect* rect, int32_t* lines, int32_t* width,
                           OBJ_Object* store, RSL_Con** handle) {
    if (!Outputs(rect, lines, width, store, handle)) return -1;
    Rast* r = FileStore(store);
    if (!r) return -1;
    if (r->fileStrips > 1) return TRL_OpenDemandLoadTiled(p, rect, lines, width, store, handle);
    RSL_Rect want = *rect;
    if (!Widen(want, r->width, r->length, r->bitsPerSample)) return -1;
    int64_t firstByte = int64_t(want.firstPixel) * r->bitsPerSample / 8;
    int64_t wanted = int64_t(want.lastPixel - want.firstPixel + 1) * r->bitsPerSample / 8;
    // The wanted bytes must lie within a file line.
    if (wanted <= 0 || firstByte + wanted > r->bytesPerLine) return -1;
    auto* c = static_cast<DemandContext*>(RMM_CallocName(1, sizeof(DemandContext), VX_HERE));
    if (!c) return -1;
    // The open call gets a copy, so nothing it may write there can change the rectangle already
    // checked.
    RSL_Rect opened = want;
    c->handle = RSL_OpenRast(store, &opened, RSL_OPEN_READ);
    if (!c->handle || !c->handle->file) {
        FreeDemand(c);
        return -1;
    }
    c->file = c->handle->file;
    // A file line larger than the whole file comes from a bad header: no buffer for it.
    if (r->bytesPerLine > FileSize(c->handle)) {
        FreeDemand(c);
        return -1;
    }
    c->image = r->offsets[0];
    c->bits = r->bitsPerSample;
    c->lineBytes = r->bytesPerLine;
    c->rect = want;
    c->firstByte = firstByte;
    c->wantedBytes = int32_t(wanted);
    c->loaded = -1;
    int64_t rows = int64_t(want.lastLine) - want.firstLine + 1;
    // Whole lines are buffered when more than nine tenths of a line is wanted, since little is
    // then read in vain. With 1000-byte lines, 901 wanted bytes take the block path and 900 are
    // read line by line.
    if (wanted * 10 > c->lineBytes * 9) {
        int64_t per = kBlockBytes / c->lineBytes;
        if (per > 4 * rows) per = rows / 4;
        // The steps above can give 0, for instance for a file line longer than kBlockBytes;
        // DemandProc divides by this count.
        per = std::max<int64_t>(per, 1);
        c->linesPerBlock = int32_t(per);
        c->block = static_cast<uint8_t*>(RMM_AllocName(size_t(per * c->lineBytes), 1, VX_HERE));
        if (!c->block) {
            FreeDemand(c);
            return -1;
        }
    }
    // The pipe takes over the context only when this succeeds; until then it has to be freed here.
    if (ICL_AddTransToPipe(p, DemandProc, c, c->wantedBytes, ICL_KIND_SOURCE, FormFor(c->bits)) != 0) {
        FreeDemand(c);
        return -1;
    }
    *rect = want;
    *lines = int32_t(rows);
    *width = want.lastPixel - want.firstPixel + 1;
    *handle = c->handle;
    return 0;
}

// Also works for plain strips, which are tiles in a single column. Results are written only on
// success, and the handle is closed by the stage.
int32_t TRL_OpenDemandLoadTiled(PipeLine* p, RSL_Rect* rect, int32_t* lines, int32_t* width,
                                OBJ_Object* store, RSL_Con** handle) {
    if (!Outputs(rect, lines, width, store, handle)) return -1;
    Rast* r = FileStore(store);
    if (!r || r->tileWidth <= 0 || r->tileLength <= 0) return -1;
    RSL_Rect want = *rect;
    if (!Widen(want, r->width, r->length, r->bitsPerSample)) return -1;
    const int32_t bits = r->bitsPerSample;
    int64_t tileLineBytes = r->bytesPerLine;
    if (tileLineBytes < (int64_t(r->tileWidth) * bits + 7) / 8) return -1;
    auto* c = static_cast<TiledContext*>(RMM_CallocName(1, sizeof(TiledContext), VX_HERE));
    if (!c) return -1;
    c->rect = want;
    c->bits = bits;
    c->tileWidth = r->tileWidth;
    c->tileLength = r->tileLength;
    c->tileLineBytes = tileLineBytes;
    c->firstColumn = want.firstPixel / r->tileWidth;
    // Widening can push lastPixel past the image. In 1-bit strips 20 pixels wide it becomes 23,
    // and 23 / 20 would name a column 1 that does not exist; clamped to 19 it gives column 0, with
    // endByte 3.
    c->lastColumn = std::min(want.lastPixel, r->width - 1) / r->tileWidth;
    c->firstByte = int64_t(want.firstPixel - c->firstColumn * r->tileWidth) * bits / 8;
    c->endByte = int64_t(want.lastPixel + 1 - c->lastColumn * r->tileWidth) * bits / 8;
    c->offsets = r->offsets;
    c->byteCounts = r->byteCounts;
    c->tiles = r->fileStrips;
    // With 0 across, LoadRow would find the same tiles for every tile row.
    c->across = std::max(r->fileStripsAcross, 1);
    c->imageLength = r->length;
    c->loadedRow = -1;
    int32_t columns = c->lastColumn - c->firstColumn + 1;
    // Keeps the last column's slice inside its tile line and a whole tile within the 32-bit count
    // that ReadAt accepts. Nothing but the context is owned yet, so a plain free is enough.
    if (c->endByte > tileLineBytes || int64_t(r->tileLength) * tileLineBytes > INT32_MAX) {
        RMM_Free(c);
        return -1;
    }
    RSL_Rect opened = want;
    c->handle = RSL_OpenRast(store, &opened, RSL_OPEN_READ);
    // The tile row of the wanted columns must fit in the file, or the header that made the store
    // is wrong: its buffers are not allocated.
    int64_t rowBytes = int64_t(std::min(r->tileLength, r->length)) * tileLineBytes;
    bool ok = c->handle && c->handle->file && rowBytes * columns <= FileSize(c->handle);
    if (ok) {
        c->buffers = static_cast<uint8_t**>(RMM_CallocName(size_t(columns), sizeof(uint8_t*), VX_HERE));
        ok = c->buffers != nullptr;
    }
    // Stops at the first failed allocation; FreeTiled then releases what was obtained.
    for (int32_t i = 0; ok && i < columns; ++i) {
        c->buffers[i] = static_cast<uint8_t*>(RMM_AllocName(size_t(rowBytes), 1, VX_HERE));
        ok = c->buffers[i] != nullptr;
    }
    if (!ok) {
        FreeTiled(c);
        return -1;
    }
    c->file = c->handle->file;
    int64_t bytes = int64_t(want.lastPixel - want.firstPixel + 1) * bits / 8;
    if (ICL_AddTransToPipe(p, TiledProc, c, int32_t(bytes), ICL_KIND_SOURCE, FormFor(bits)) != 0) {
        FreeTiled(c);
        return -1;
    }
    *rect = want;
    *lines = want.lastLine - want.firstLine + 1;
    *width = want.lastPixel - want.firstPixel + 1;
    *handle = c->handle;
    return 0;
}
