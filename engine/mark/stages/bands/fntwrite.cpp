// The FileNet image file writer: G4 bands of 1024-pixel columns gathered into tiles of
// 1024 x 1024 pixels, each tile written once it is whole behind a directory of tile offsets
// and sizes. A band whose code is larger than its pixels is kept raw; its lines are decoded
// and written in the place kept for them when the pipeline closes.
#include <algorithm>
#include <new>
#include <vector>

#include "bandstages.h"
#include "mark_stages.h"
#include "stage_util.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

using namespace vx::mark;

namespace {

constexpr uint32_t kTileMark = 0x33323349u;
constexpr int32_t kTile = 1024;
constexpr int32_t kReservedRecords = 80;
constexpr int32_t kMsgFailed = 2462;
constexpr int32_t kMsgWriteFailed = 2471;

struct Band {
    std::vector<uint8_t> data; // the G4 code, length rounded up to 4
    int32_t width = 0;         // the column's width
    int32_t width8 = 0;        // rounded up to whole bytes
    int32_t lines = 0;
    int32_t type = 6;
    int64_t at = 0;            // where a raw band's lines go
};

struct Column {
    std::vector<Band> bands; // of the current tile
    int32_t width = 0;
    int32_t tilesDone = 0;   // tiles of this column written
    int32_t bandsSeen = 0;   // bands of this column so far, over every tile
};

struct FntWrite {
    OBJ_Object* file = nullptr;
    Header* header = nullptr;
    std::vector<uint8_t> directory;
    std::vector<Column> columns;
    std::vector<Band> raw;
    int32_t across = 0, down = 0, bandsPerTile = 0, bandLines = 0;
    int32_t width = 0, length = 0, tileLength = 0;
    int64_t imageStart = 0, recordAt = 0, directoryAt = 0;
    bool single = false, finished = false;
    int32_t savedMode = 0;
    bool muted = false;
};

void PutBe32(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
}

using vx::mark::Tell;

using vx::mark::SeekTo;

bool EndOf(OBJ_Object* f) {
    int32_t high = 0;
    FLR_Seek(f, 0, &high, FLR_SEEK_END);
    return high >= 0;
}

// A write failure is shown once; the display stays off until the pipeline closes.
int32_t WriteFailed(FntWrite* c) {
    if (!c->muted) {
        c->savedMode = MSG_GetCurMode();
        MSG_DispError(0, -3, kMsgWriteFailed, 0, 0);
        MSG_ChangeMode(c->savedMode & ~MSG_MODE_SHOW);
        c->muted = true;
    }
    return -3;
}

bool Write(OBJ_Object* f, const uint8_t* data, size_t n) {
    while (n > 0) {
        const int32_t part = int32_t(std::min<size_t>(n, 1 << 20));
        if (FLR_Write(f, data, part) != part) return false;
        data += part, n -= size_t(part);
    }
    return true;
}

bool WriteZeros(OBJ_Object* f, size_t n) {
    static const uint8_t kZero[4096] = {};
    while (n > 0) {
        const size_t part = std::min(n, sizeof kZero);
        if (!Write(f, kZero, part)) return false;
        n -= part;
    }
    return true;
}

int32_t RawSize(const Band& b) { return b.width8 / 8 * b.lines; }

// Writes the column's tile behind everything written so far and enters it in the directory.
int32_t WriteTile(FntWrite* c, int32_t index) {
    Column& col = c->columns[size_t(index)];
    if (col.bands.empty()) return 0;
    const int32_t row = col.tilesDone;
    if (row >= c->down) return -2;
    if (!EndOf(c->file)) return WriteFailed(c);
    const int64_t start = Tell(c->file);
    if (start < c->imageStart) return WriteFailed(c);
    std::vector<uint8_t> head(8 + 4 * col.bands.size());
    PutBe32(head.data(), kTileMark);
    PutBe32(head.data() + 4, uint32_t(col.bands.size()));
    for (size_t i = 0; i < col.bands.size(); ++i) {
        const Band& b = col.bands[i];
        const uint32_t count = b.type == 1 ? uint32_t(RawSize(b)) : uint32_t(b.data.size());
        uint8_t* r = head.data() + 8 + 4 * i;
        r[0] = uint8_t(b.type), r[1] = uint8_t(b.lines), r[2] = uint8_t(count >> 8), r[3] = uint8_t(count);
    }
    if (!Write(c->file, head.data(), head.size())) return WriteFailed(c);
    for (Band& b : col.bands) {
        if (b.type == 6) {
            if (!Write(c->file, b.data.data(), b.data.size())) return WriteFailed(c);
            continue;
        }
        // The place of the lines, exactly as many bytes as the band record counts, so that
        // a reader stepping by the counts stays on the bands.
        b.at = Tell(c->file);
        if (b.at < 0 || !WriteZeros(c->file, size_t(RawSize(b)))) return WriteFailed(c);
        c->raw.push_back(std::move(b));
    }
    const int64_t end = Tell(c->file);
    if (end < start) return WriteFailed(c);
    const size_t entry = size_t(row) * size_t(c->across) + size_t(index);
    PutBe32(c->directory.data() + 8 * entry, uint32_t(start - c->imageStart));
    PutBe32(c->directory.data() + 8 * entry + 4, uint32_t(end - start));
    col.bands.clear();
    ++col.tilesDone;
    return 0;
}

int32_t Start(FntWrite* c) {
    uint8_t lead[8] = {0x03, 0, 0, 0};
    PutBe32(lead + 4, c->single ? 2 : 1);
    if (!Write(c->file, lead, sizeof lead)) return WriteFailed(c);
    const int64_t afterLead = Tell(c->file);
    if (afterLead < 0) return WriteFailed(c);
    if (c->single) {
        // The record lies 12 bytes on; the image header starts behind it, never under it.
        c->recordAt = afterLead + 12;
        if (!EndOf(c->file) || Tell(c->file) > c->recordAt + 12) return WriteFailed(c);
        if (!WriteZeros(c->file, size_t(c->recordAt + 12 - Tell(c->file)))) return WriteFailed(c);
    } else {
        c->recordAt = afterLead;
        if (!WriteZeros(c->file, kReservedRecords * 12)) return WriteFailed(c);
    }
    c->imageStart = Tell(c->file);
    if (c->imageStart < 0) return WriteFailed(c);
    // The tiles are laid with their remainders last, as for an unturned image; a turn in the
    // file would make a reader place them first. The caller's record keeps its turn.
    const int32_t turn = c->header->rotation;
    c->header->rotation = 0;
    const int32_t written = HEL_WriteHeader(c->header, c->file);
    c->header->rotation = turn;
    if (written != 0) return -4;
    c->directoryAt = Tell(c->file);
    if (c->directoryAt < 0 || !WriteZeros(c->file, c->directory.size())) return -2;
    return 0;
}

int32_t Data(PipeLine* p, FntWrite* c) {
    std::vector<Msg*> in(size_t(c->across) + 1, nullptr);
    const int32_t n = Inputs(p, in.data(), c->across);
    if (n < c->across) return -5;
    for (int32_t i = 0; i < c->across; ++i) {
        Column& col = c->columns[size_t(i)];
        const Msg* m = in[size_t(i)];
        const uint32_t bytes = Length(m);
        Band b;
        b.width = col.width;
        b.width8 = (col.width + 7) / 8 * 8;
        const int64_t first = int64_t(col.bandsSeen) * c->bandLines;
        if (first >= c->length) return -2; // more bands than the image has lines
        b.lines = int32_t(std::min<int64_t>(c->bandLines, c->length - first));
        b.data.assign((size_t(bytes) + 3) / 4 * 4, 0);
        if (bytes) memcpy(b.data.data(), m->data, bytes);
        if (int64_t(b.data.size()) > RawSize(b)) {
            b.type = 1;
        } else {
            // The coder reverses every byte; the file holds the code first bit first.
            icl_FlipBits(b.data.data(), int32_t(b.data.size()));
            b.type = 6;
        }
        col.bands.push_back(std::move(b));
        ++col.bandsSeen;
        if (int32_t(col.bands.size()) == c->bandsPerTile)
            if (int32_t r = WriteTile(c, i)) return r;
    }
    return 0;
}

int32_t End(FntWrite* c) {
    if (!c->finished) {
        for (int32_t i = 0; i < c->across; ++i)
            if (int32_t r = WriteTile(c, i)) return r;
        c->finished = true;
    }
    if (!EndOf(c->file)) return WriteFailed(c);
    const int64_t end = Tell(c->file);
    uint8_t record[12];
    PutBe32(record, c->single ? 0 : 1);
    PutBe32(record + 4, uint32_t(c->imageStart));
    PutBe32(record + 8, uint32_t(end - c->imageStart));
    if (!SeekTo(c->file, c->recordAt) || !Write(c->file, record, sizeof record)) return WriteFailed(c);
    if (!SeekTo(c->file, c->directoryAt) || !Write(c->file, c->directory.data(), c->directory.size()))
        return WriteFailed(c);
    return EndOf(c->file) ? 0 : WriteFailed(c);
}

// Decodes a raw band's code into its lines and writes them in their place.
int32_t WriteRaw(FntWrite* c, const Band& b) {
    std::vector<uint8_t> lines(size_t(RawSize(b)));
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -1;
    int32_t r = data2pl_OpenSource(p, b.data.data(), int32_t(b.data.size()));
    r |= TRL_OpenFlipBits(p, 0);
    r |= TRL_OpenG4G3toTBL(p, b.width, b.lines, 0, 0, TRL_G4, nullptr);
    r |= TRL_OpenTBLtoMSB(p, b.width);
    r |= band_OpenLines(p, lines.data(), b.lines, b.width8 / 8);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (r != 0) return -1;
    if (!SeekTo(c->file, b.at) || !Write(c->file, lines.data(), lines.size())) return WriteFailed(c);
    return 0;
}

int32_t FntWriteProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<FntWrite*>(context);
    try {
        int32_t r = 0;
        switch (message) {
        case ICL_MSG_START:
            r = Start(c);
            break;
        case ICL_MSG_DATA:
            r = Data(p, c);
            break;
        case ICL_MSG_END:
            r = End(c);
            break;
        case ICL_MSG_CLOSE: {
            int32_t result = 0;
            for (const Band& b : c->raw)
                if (WriteRaw(c, b) != 0) result = -1;
            if (!c->raw.empty()) EndOf(c->file);
            if (c->muted) MSG_ChangeMode(c->savedMode);
            delete c;
            return result;
        }
        default:
            return 0;
        }
        if (r == 0) return 0;
        MSG_LogMsg(0, kMsgFailed, VXLPARAM(r), 0);
        return ICL_BRANCH_DONE;
    } catch (const std::bad_alloc&) {
        MSG_LogMsg(0, kMsgFailed, VXLPARAM(-1), 0);
        return ICL_BRANCH_DONE;
    }
}

} // namespace

int32_t iTRL_OpenFileNetWrite(PipeLine* p, OBJ_Object* file, Header* header, int32_t bandLines) try {
    if (!p || !file || !header || bandLines < 1 || bandLines > 255) return -1;
    if (header->width <= 0 || header->length <= 0) return -1;
    auto* c = new (std::nothrow) FntWrite;
    if (!c) return -1;
    c->file = file;
    c->header = header;
    c->single = HEL_QueryPreviewType(header) == 1;
    c->bandLines = bandLines;
    c->width = header->width;
    c->length = header->length;
    // The file's tiles are 1024 x 1024; the header written says so to the reader.
    header->tileWidth = kTile;
    // A page for printing is one row of tiles as long as the page.
    header->tileLength = c->single ? uint32_t(std::max(c->length, kTile)) : uint32_t(kTile);
    c->tileLength = kTile;
    c->bandsPerTile = c->single ? int32_t((std::max(c->length, c->tileLength) + bandLines - 1) / bandLines)
                                : c->tileLength / bandLines;
    c->across = int32_t((int64_t(c->width) + kTile - 1) / kTile);
    c->down = c->single ? 1 : int32_t((int64_t(c->length) + kTile - 1) / kTile);
    const int32_t zero = 0;
    memcpy(header->formatArea, &zero, sizeof zero);
    try {
        c->directory.assign(size_t(c->across) * size_t(c->down) * 8, 0);
        c->columns.resize(size_t(c->across));
    } catch (const std::bad_alloc&) {
        delete c;
        return -1;
    }
    for (int32_t i = 0; i < c->across; ++i)
        c->columns[size_t(i)].width = i + 1 < c->across ? kTile : c->width - kTile * (c->across - 1);
    if (ICL_AddTransToPipe(p, FntWriteProc, c, 0, ICL_KIND_SINK, TRL_MSB) != 0) {
        delete c;
        return -1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    return -1;
}
