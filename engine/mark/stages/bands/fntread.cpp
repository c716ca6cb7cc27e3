// The FileNet image file's source: tiles of 1024 x 1024 pixels behind a directory of tile
// offsets and sizes, each tile a mark, a band count, band records and the bands. Every data
// call hands on one band of each tile column as Group 4 (bit-reversed bytes), whatever the
// band's type; a tile missing from the file comes out white and marks the data.
#include <algorithm>
#include <new>
#include <vector>

#include "bandstages.h"
#include "fnband.h"
#include "mark_stages.h"
#include "stage_util.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

using namespace vx::mark;

namespace {

constexpr uint32_t kTileMark = 0x33323349u;
constexpr int32_t kTile = 1024;
constexpr int32_t kWhiteLines = 64;
constexpr int32_t kImageHeader = 40;
constexpr int32_t kMsgBandFile = 2462;
constexpr int32_t kMsgNotGroup4 = 34198;
constexpr int32_t kBadTile = -4;
// A tile of 1024 one-line bands of the largest count, with its records: anything larger is
// no tile.
constexpr int64_t kMaxTileBytes = 8 + int64_t(kTile) * (4 + 0xFFFF);

uint32_t Be32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

struct Band {
    int32_t type, lines, count;
};

struct Column {
    std::vector<uint8_t> tile;  // the current tile's bytes
    std::vector<Band> bands;
    size_t offset = 0;          // of the next band's data in the tile
    size_t next = 0;            // band index
    int32_t row = -1;           // tile row loaded, -1 before the first
    int32_t width = 0;
};

struct FntRead {
    OBJ_Object* file = nullptr;
    std::vector<uint32_t> directory;  // offset and size per tile, row order
    std::vector<Column> columns;
    int32_t tiles = 0, down = 0, across = 0;
    bool allRead = false;
    int64_t imageStart = 0, fileSize = 0, live = 0;
    int32_t width = 0, length = 0, rotation = 0;
    bool shortRead = false;
    int32_t mode = 0;  // the message mode at the open, put back at the close
};

int64_t SizeOf(OBJ_Object* f) {
    const int64_t here = Tell(f);
    int32_t high = 0;
    const int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_END);
    const int64_t end = high < 0 ? -1 : int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
    if (here < 0 || !SeekTo(f, here)) return -1;
    return end;
}

// The remainders lie in the last column and row, or in the first where the rotation puts
// them there.
int32_t Extent(int32_t total, int32_t count, int32_t index, bool remainderFirst) {
    const int32_t rest = total % kTile ? total % kTile : kTile;
    if (count == 1) return total;
    return index == (remainderFirst ? 0 : count - 1) ? rest : kTile;
}

int32_t Rows(const FntRead* c, int32_t row) {
    return Extent(c->length, c->down, row, c->rotation == 180 || c->rotation == 270);
}

// A tile of white bands for one that cannot be read whole.
void WhiteTile(Column& col, int32_t rows) {
    col.tile.clear();
    col.bands.clear();
    for (int32_t left = rows; left > 0; left -= kWhiteLines)
        col.bands.push_back({kBandWhite, std::min(left, kWhiteLines), 0});
    col.offset = 0;
}

// Loads the column's next tile: 0, 1 when the column has none left, or a failure.
int32_t LoadTile(PipeLine* p, FntRead* c, int32_t index) {
    Column& col = c->columns[size_t(index)];
    c->live -= int64_t(col.tile.size());
    col.tile.clear();
    col.tile.shrink_to_fit();
    col.bands.clear();
    col.next = 0;
    if (col.row + 1 >= c->down) return 1;
    ++col.row;
    const size_t tile = size_t(col.row) * size_t(c->across) + size_t(index);
    const uint32_t offset = c->directory[2 * tile], size = c->directory[2 * tile + 1];
    const int64_t at = c->imageStart + offset;
    const int32_t rows = Rows(c, col.row);
    if (at + int64_t(size) > c->fileSize) {
        // Cut off by the end of the file.
        c->shortRead = true;
        p->dataError = 1;
        WhiteTile(col, rows);
        return 0;
    }
    // The tiles of one row lie side by side in the file: together they never need more
    // memory than the file has bytes.
    if (size < 8 || int64_t(size) > kMaxTileBytes || c->live + int64_t(size) > c->fileSize) return kBadTile;
    col.tile.resize(size);
    c->live += int64_t(size);
    if (!SeekTo(c->file, at) || FLR_HugeRead(c->file, col.tile.data(), int32_t(size)) != int32_t(size)) {
        c->live -= int64_t(size);
        c->shortRead = true;
        p->dataError = 1;
        WhiteTile(col, rows);
        return 0;
    }
    const uint8_t* t = col.tile.data();
    if (Be32(t) != kTileMark) return kBadTile;
    const uint32_t count = Be32(t + 4);
    if (count == 0 || count > (size - 8) / 4) return kBadTile;
    col.bands.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = t + 8 + 4 * i;
        col.bands.push_back({r[0], r[1], r[2] << 8 | r[3]});
    }
    col.offset = 8 + 4 * size_t(count);
    return 0;
}

int32_t Failed(int32_t r) {
    if (r == -7) MSG_LogMsg(0, kMsgNotGroup4, 0, 0);
    else MSG_LogMsg(0, kMsgBandFile, VXLPARAM(r), 0);
    return ICL_BRANCH_DONE;
}

int32_t Start(FntRead* c) {
    const int64_t here = Tell(c->file);
    c->fileSize = SizeOf(c->file);
    if (here < kImageHeader || c->fileSize < here) return -1;
    // The header reader has just read the image header, which the directory follows.
    c->imageStart = here - kImageHeader;
    const size_t bytes = size_t(c->tiles) * 8;
    if (int64_t(bytes) > c->fileSize - here) return -1;
    std::vector<uint8_t> raw(bytes);
    if (FLR_HugeRead(c->file, raw.data(), int32_t(bytes)) != int32_t(bytes)) return -1;
    c->directory.resize(size_t(c->tiles) * 2);
    for (size_t i = 0; i < c->directory.size(); ++i) c->directory[i] = Be32(raw.data() + 4 * i);
    return 0;
}

int32_t Data(PipeLine* p, FntRead* c) {
    if (c->allRead) return ICL_END;
    // Every column's tile used up and none left to load: the image is read.
    bool more = false;
    for (int32_t i = 0; i < c->across && !more; ++i) {
        const Column& col = c->columns[size_t(i)];
        more = col.next < col.bands.size() || col.row + 1 < c->down;
    }
    if (!more) {
        c->allRead = true;
        return ICL_END;
    }
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    for (int32_t i = 0; i < c->across; ++i) {
        Column& col = c->columns[size_t(i)];
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -3;
        out->length = 0;
        if (col.next >= col.bands.size()) {
            const int32_t r = LoadTile(p, c, i);
            if (r < 0) return Failed(r);
        }
        if (col.next >= col.bands.size()) continue;  // this column is done: white
        const Band b = col.bands[col.next++];
        int32_t type = b.type, count = b.count;
        if (type != kBandWhite && col.offset + size_t(count) > col.tile.size()) {
            // The band runs past its tile.
            c->shortRead = true;
            p->dataError = 1;
            type = kBandWhite, count = 0;
        }
        const bool inside = !col.tile.empty() && col.offset <= col.tile.size();
        const uint8_t* data = inside ? col.tile.data() + col.offset : nullptr;
        int32_t length = 0;
        const int32_t r = BandToG4(type, b.lines, col.width, data, count, out->data, int32_t(out->capacity), &length,
                                   100, false);
        if (r != 0) return Failed(r);
        out->length = uint32_t(length);
        col.offset += size_t(count);
    }
    return Send(p, self);
}

int32_t FntReadProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<FntRead*>(context);
    if (message == ICL_MSG_CLOSE) {
        MSG_ChangeMode(c->mode);
        delete c;
        return ICL_SendMsg(p, ICL_MSG_CLOSE);
    }
    try {
        if (message == ICL_MSG_START || message == ICL_MSG_END) {
            if (message == ICL_MSG_START && Start(c) != 0) return Failed(-1);
            if (c->shortRead) MSG_DispInfo(kMsgBandFile, 0, 0, 0);
            return ICL_SendMsg(p, message);
        }
        if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
        return Data(p, c);
    } catch (const std::bad_alloc&) {
        return Failed(-1);
    }
}

} // namespace

int32_t iTRL_OpenFileNetRead(PipeLine* p, OBJ_Object* file, Header* header) try {
    if (!p || !file || !header || header->width < 1 || header->length < 1) return -1;
    // The file's tiles are 1024 pixels wide; the loader decodes them so.
    if (header->tileWidth != uint32_t(kTile)) return -1;
    const int64_t across = (int64_t(header->width) + kTile - 1) / kTile;
    // A page written for printing is one row of tiles as long as the page.
    const bool oneRow = header->tileLength >= uint32_t(header->length);
    const int64_t down = oneRow ? 1 : (int64_t(header->length) + kTile - 1) / kTile;
    if (across * down > INT32_MAX / 8) return -1;
    auto* c = new (std::nothrow) FntRead;
    if (!c) return -1;
    c->file = file;
    c->width = header->width;
    c->length = header->length;
    c->across = int32_t(across);
    c->down = int32_t(down);
    c->tiles = int32_t(across * down);
    int32_t turn = 0;
    memcpy(&turn, header->formatArea, sizeof turn);
    c->rotation = ((turn % 360) + 360) % 360;
    c->mode = MSG_GetCurMode();
    try {
        c->columns.resize(size_t(across));
    } catch (const std::bad_alloc&) {
        delete c;
        return -1;
    }
    const bool widthFirst = c->rotation == 90 || c->rotation == 180;
    for (int32_t i = 0; i < c->across; ++i) c->columns[size_t(i)].width = Extent(c->width, c->across, i, widthFirst);
    if (ICL_AddTransToPipe(p, FntReadProc, c, kBandBlock, ICL_KIND_SOURCE, TRL_MSB) != 0) {
        delete c;
        return -1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    return -1;
}
