// The raster portion of a paste element in the engine's vector and drawing files: a bare G4
// stream (version 2, read only) or a whole raster file (version 3, TIFF or JFIF written).
#include <algorithm>
#include <cstring>
#include <vector>

#include "pil_paste.h"
#include "pil_pageops.h"
#include "stage_util.h"
#include "vx/eel.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/trl.h"

using namespace vx::mark;

namespace {

constexpr MSGID kNoPipeline = 34149;
constexpr MSGID kNoTranslator = 34150;
// Stays in place when recognition finds no format, and is then looked up like any other id.
constexpr int32_t kNoFormat = 0x10101;
constexpr int32_t kRecogBytes = 4096;

void LogFailure(MSGID id, const char* what = nullptr) {
    MSG_LogMsg_Named(0, id, VXLPARAM(what), 0, "pilfpast", 0);
}

using vx::mark::SeekTo;
using vx::mark::Tell;

void SeekEnd(OBJ_Object* f) {
    int32_t high = 0;
    FLR_Seek(f, 0, &high, FLR_SEEK_END);
}

void Destroy(OBJ_Object*& o) {
    if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
    o = nullptr;
}

// Adds one for each data message, so the comparison in ReadsWhole counts on the reader sending one
// line per message.
int32_t CountProc(PipeLine*, void* context, int32_t message) {
    if (message == ICL_MSG_DATA) ++*static_cast<int32_t*>(context);
    return 0;
}

// Whether the store reads back whole: its coded data cover every line it claims.
bool ReadsWhole(OBJ_Object* store) {
    // A null store fails here, so iPIL_PasteV2Read can pass on whatever the writer left.
    Rast* r = pil_Store(store);
    if (!r || r->length <= 0 || r->width <= 0) return false;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return false;
    // In this mode a run can finish over damaged data, so the return code alone proves nothing and
    // dataError is tested as well.
    p->mode = ICL_MODE_TOLERANT;
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    int32_t lineCount = 0;
    int32_t e = TRL_OpenRSLRead(p, &form, &whole, &lines, &pixels, 0, store, nullptr);
    if (e == 0) e = ICL_AddTransToPipe(p, CountProc, &lineCount, 0, ICL_KIND_SINK, form);
    if (e == 0) e = ICL_PoolCopy(p);
    // Read before the close, after which p is no longer valid.
    const bool bad = p->dataError != 0;
    ICL_ClosePipeLine(p);
    return e == 0 && !bad && lineCount == r->length;
}

// The element's fields from a version 3 header: whole resolutions, the quarter turns of
// the header's rotation, its mirror, a copy of its colours.
void FillElement(EEL_PASTE* paste, const Header* h) {
    paste->open3 = h->xres > 0 ? uint32_t(h->xres) : 0;
    paste->open4 = h->yres > 0 ? uint32_t(h->yres) : 0;
    // Starts from the element's present code, so a rotation that is not one of the four cases,
    // such as 45, leaves the turn as it was.
    uint8_t code = paste->orientation;
    switch (h->rotation) {
    case 0: code = 0; break;
    case 90: code = 1; break;
    case 180: code = 2; break;
    case 270: code = 3; break;
    default: break;
    }
    // Mirroring is bit 2 above the two turn bits: 270 degrees mirrored gives 3 | 4 = 7.
    if (h->mirror) code |= 4;
    paste->orientation = code;
    if (paste->colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(paste->colourTable));
    // A copy, because ReadV3 destroys the header, with its own colours, right after this.
    paste->colourTable = h->colours ? SEL_CLOR_Copy(h->colours) : nullptr;
}

// Loads the raster under a header read at `start`; the element gets it on success.
int32_t LoadInto(OBJ_Object* handle, OBJ_Object* header, int64_t start, EEL_PASTE* paste) {
    Header* h = HEL_Data(header);
    HEL_SetPreviewType(h, 0);
    // The handle goes back to the start only when the header gives a strip offset. Otherwise it
    // stays where the header reader left it, and the loader goes on from there.
    if (h->stripOffsets && h->stripCount > 0 && h->stripOffsets[0] != 0 && !SeekTo(handle, start)) return -1;
    int16_t code = 0;
    OBJ_Object* raster = PIL_RasterLoad(handle, header, nullptr, &code);
    if (!raster) return -1;
    // Filled only once the raster has loaded, so a failed load keeps the element's resolution,
    // orientation and colours.
    FillElement(paste, h);
    paste->raster = raster;
    return 0;
}

// A version 3 read after the header reader `read` ran at the handle's position.
template <typename Read>
int32_t ReadV3(OBJ_Object* handle, EEL_PASTE* paste, Read read) {
    if (!handle || !paste) return -1;
    // Cleared before anything can fail: after an error the element holds no raster.
    paste->raster = nullptr;
    const int64_t start = Tell(handle);
    OBJ_Object* header = HEL_AllocateHeader();
    if (start < 0 || !header || read(header) != 0) {
        Destroy(header);
        return -1;
    }
    const int32_t r = LoadInto(handle, header, start, paste);
    Destroy(header);
    return r;
}

// The whole base store as plane lines, red, green, blue per line.
struct Planes {
    int32_t width = 0, lines = 0;
    std::vector<uint8_t> data; // lines x 3 planes x width
    int32_t got = 0;
};

// Sink that copies each line's three planes into Planes. Once the expected number of lines is
// stored, it ends the run instead of writing past the buffer.
int32_t CollectProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Planes*>(context);
    if (message != ICL_MSG_DATA) return 0;
    if (c->got >= c->lines) return ICL_END;
    ICL_StartInList(p);
    uint8_t* row = c->data.data() + size_t(c->got) * 3 * size_t(c->width);
    for (int k = 0; k < 3; ++k) {
        Msg* in = ICL_GetNextInMsg(p);
        if (!in || !in->data) return -1;
        // A plane shorter than the width leaves the rest of its row at the 255 the buffer was
        // filled with; a longer one is cut.
        memcpy(row + size_t(k) * size_t(c->width), in->data, std::min<size_t>(in->length, size_t(c->width)));
    }
    ++c->got;
    return 0;
}

struct Emit {
    const Planes* planes;
    int32_t next = 0;
};

// Source that answers each data request with the next line's three planes, and ends the run after
// the last.
int32_t EmitProc(PipeLine* p, void* context, int32_t message) {
    auto* e = static_cast<Emit*>(context);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (e->next >= e->planes->lines) return ICL_END;
    const size_t w = size_t(e->planes->width);
    uint8_t* row = const_cast<uint8_t*>(e->planes->data.data()) + size_t(e->next++) * 3 * w;
    ICL_StartOutList(p);
    for (int k = 0; k < 3; ++k) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        // The message only points into the Planes buffer and must not free it, so that buffer has
        // to outlive the run.
        out->owns = 0;
        out->data = row + size_t(k) * w;
        out->length = uint32_t(w);
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

} // namespace

namespace vx::mark {

// Gives a new raster with the header's turn and mirror applied to the pixels. Null means none was
// made: the raster is already upright, the angle is no quarter turn, the data are not planes, or a
// step failed. WritePaste then saves the original.
OBJ_Object* pil_BakePasteOrientation(OBJ_Object* raster, Header* header) {
    Rast* r = pil_Store(raster);
    if (!r || !header) return nullptr;
    // Brings any multiple of 90 into 0 to 3: -90 becomes 270 and so 3, and 450 becomes 90 and so
    // 1.
    const int32_t turn = ((header->rotation % 360) + 360) % 360 / 90;
    const bool mirror = header->mirror != 0;
    if (header->rotation % 90 != 0 || (turn == 0 && !mirror)) return nullptr;
    OBJ_Object* base = RSL_GetBaseRast(raster);
    Rast* b = pil_Store(base);
    if (!b || b->width <= 0 || b->length <= 0) return nullptr;
    Planes in;
    in.width = b->width;
    in.lines = b->length;
    const uint64_t bytes = uint64_t(in.width) * uint64_t(in.lines) * 3;
    // Computed in 64 bits and tested before the allocation: 30000 by 30000 pixels need 2.7 billion
    // bytes and are refused, 20000 by 20000 need 1.2 billion and pass.
    if (bytes > (uint64_t(1) << 31)) return nullptr;
    in.data.assign(size_t(bytes), 255);
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return nullptr;
    RSL_Rect whole{0, in.width - 1, 0, in.lines - 1};
    int32_t form = TRL_NONE, lines = 0, pixels = 0;
    int32_t e = TRL_OpenRSLRead(p, &form, &whole, &lines, &pixels, 0, base, nullptr);
    // CollectProc expects three planes per line, so data in another form stop here.
    if (e == 0 && form != TRL_PLANES) e = -1;
    if (e == 0) e = ICL_AddTransToPipe(p, CollectProc, &in, 0, ICL_KIND_SINK, TRL_PLANES);
    if (e == 0) e = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    // Too few lines would leave white rows in the result, so a short read counts as a failure.
    if (e != 0 || in.got != in.lines) return nullptr;
    // What the view shows: mirrored left to right first, then turned clockwise.
    Planes out;
    // A quarter turn to either side swaps width and lines; a half turn or a plain mirror keeps
    // them.
    const bool odd = turn % 2 == 1;
    out.width = odd ? in.lines : in.width;
    out.lines = odd ? in.width : in.lines;
    out.data.resize(in.data.size());
    const size_t iw = size_t(in.width), ow = size_t(out.width);
    for (int32_t y = 0; y < in.lines; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            // With 3 pixels by 2 lines and turn 1, the pixel at (0, 0) goes to ox = 2 - 1 - 0 = 1,
            // oy = 0, the top right of a result 2 wide and 3 high. If mirrored, mx = 2 and it
            // lands at (1, 2), the bottom right.
            const int32_t mx = mirror ? in.width - 1 - x : x;
            int32_t ox = mx, oy = y;
            switch (turn) {
            case 1: ox = in.lines - 1 - y, oy = mx; break;
            case 2: ox = in.width - 1 - mx, oy = in.lines - 1 - y; break;
            case 3: ox = y, oy = in.width - 1 - mx; break;
            default: break;
            }
            // The three planes of a line lie one after another, so a pixel's samples are a full
            // width apart, not side by side.
            for (int k = 0; k < 3; ++k)
                out.data[(size_t(oy) * 3 + size_t(k)) * ow + size_t(ox)] = in.data[(size_t(y) * 3 + size_t(k)) * iw + size_t(x)];
        }
    Emit emit{&out};
    OBJ_Object* turned = nullptr;
    p = ICL_OpenPipeLine();
    if (!p) return nullptr;
    e = ICL_AddTransToPipe(p, EmitProc, &emit, 0, ICL_KIND_SOURCE, TRL_PLANES);
    if (e == 0) e = TRL_OpenRSLWrite(p, out.lines, out.width, out.lines, out.width, &turned);
    if (e == 0) e = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (e != 0) {
        Destroy(turned);
        return nullptr;
    }
    // Colours come from the raster passed in, not from its base, whose pixels were read.
    if (Rast* t = pil_Store(turned); t && r->colours) t->colours = SEL_CLOR_Copy(r->colours);
    // Left until the new raster exists, so that a null return means the header still has its old
    // sizes.
    if (odd) {
        std::swap(header->length, header->width);
        std::swap(header->imageLength, header->imageWidth);
        std::swap(header->tileLength, header->tileWidth);
    }
    return turned;
}

} // namespace vx::mark

// Both sizes come from the caller, since a bare stream has none of its own. The result is null or
// a raster that has been read back in full.
OBJ_Object* iPIL_PasteV2Read(OBJ_Object* handle, int32_t length, int32_t width) {
    if (!handle || length <= 0 || width <= 0) return nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) {
        LogFailure(kNoPipeline);
        return nullptr;
    }
    p->mode = ICL_MODE_TOLERANT;
    if (TRL_OpenReadDisk(p, handle, 0) != 0) {
        LogFailure(kNoTranslator, "ReadDisk");
        ICL_ClosePipeLine(p);
        return nullptr;
    }
    // The disk reader delivers plain bytes. Naming them G4 has to happen before the writer is
    // opened, which takes its input form from the stage ahead of it.
    ICL_GetCurTrans(p)->outputForm = TRL_G4;
    OBJ_Object* store = nullptr;
    if (TRL_OpenRSLWrite(p, length, width, length, width, &store) != 0) {
        LogFailure(kNoTranslator, "RSLWrite");
        ICL_ClosePipeLine(p);
        Destroy(store);
        return nullptr;
    }
    const int32_t r = ICL_PoolCopy(p);
    const bool bad = p->dataError != 0;
    ICL_ClosePipeLine(p);
    // A run that failed, or coded data that do not give the lines asked for, is no raster.
    if (r != 0 || bad || !ReadsWhole(store)) Destroy(store);
    // Destroy also clears the pointer, so a rejected store is returned as null.
    return store;
}

int32_t iPIL_PasteV3Read(OBJ_Object* handle, EEL_PASTE* paste) {
    return ReadV3(handle, paste, [&](OBJ_Object* header) { return HEL_ReadHeader(header, handle); });
}

// Finds the format from the first bytes, then reads the header with the reader for that format
// family.
int32_t iPIL_PasteV3ReadV3(OBJ_Object* handle, EEL_PASTE* paste) {
    if (!handle || !paste) return -1;
    paste->raster = nullptr;
    const int64_t start = Tell(handle);
    FLR_StatusRecord st{};
    if (start < 0 || FLR_Stat(handle, &st) != 0) return -1;
    // Zero when the handle is at or past the end, where the subtraction would wrap. From 9000 in a
    // file of 10000 bytes, 1000 are read; from 1000, the limit of 4096 applies.
    const uint64_t left = st.size > uint64_t(start) ? st.size - uint64_t(start) : 0;
    const int32_t want = int32_t(std::min<uint64_t>(left, kRecogBytes));
    std::vector<uint8_t> buffer(size_t(std::max(want, 1)));
    const int32_t got = want > 0 ? FLR_Read(handle, buffer.data(), want) : 0;
    // Recognition moved the handle. ReadV3 takes its own start from the current position, so it
    // must be put back first.
    if (!SeekTo(handle, start)) return -1;
    int32_t id = kNoFormat, second = 0, flag = 0;
    uint32_t format = kNoFormat;
    if (got > 0 && RECOG_Buffer(buffer.data(), got, &id, &second, &flag, 0) == 0) format = uint32_t(id);
    uint32_t family = 0, compression = 0;
    FMT_GetRastSubFormats(format, &family, &compression);
    return ReadV3(handle, paste,
                  [&](OBJ_Object* header) { return HEL_ReadSpecialFormatHeader(header, int32_t(family), handle); });
}

namespace {

// The V2 writer's and the V3 writer's common path; `v3` picks the 24-bit formats by the
// store's data form.
int32_t WritePaste(OBJ_Object* handle, EEL_PASTE* paste, bool v3) {
    if (!handle || !paste) return -1;
    Rast* r = pil_Store(paste->raster);
    if (!r) return -1;
    const auto* colours = static_cast<const SEL_CLOR*>(paste->colourTable);
    // An element without a colour table gives 0 bits, matches no format below, and is refused with
    // nothing written.
    const int32_t bits = colours ? colours->bits : 0;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    if (!h) {
        Destroy(header);
        return -1;
    }
    h->length = h->imageLength = r->length;
    h->width = h->imageWidth = r->width;
    h->tileLength = uint32_t(r->length);
    h->tileWidth = uint32_t(r->width);
    h->stripCount = 1;
    // A resolution of zero or less is not copied, and the header keeps the value it was allocated
    // with.
    if (int32_t(paste->open3) > 0) h->xres = double(int32_t(paste->open3));
    if (int32_t(paste->open4) > 0) h->yres = double(int32_t(paste->open4));
    int32_t degrees = 0, mirror = 0;
    // Only the low three bits are used, two for the turn and one for the mirror, as FillElement
    // packs them.
    MPL_MPLRotToDeg(paste->orientation & 7, &degrees, &mirror);
    h->rotation = degrees;
    h->mirror = mirror ? 1 : 0;
    if (h->colours) SEL_CLOR_Free(h->colours);
    // The header gets its own copy, so destroying it leaves the element's table alone.
    h->colours = colours ? SEL_CLOR_Copy(colours) : nullptr;
    int32_t format = -1;
    bool jfif = false;
    // The depth of the colour table, not the raster, picks the format. Only at 24 bits does the
    // data form matter, and then only for version 3.
    switch (bits) {
    case 1: format = 772; break;
    case 8: format = 780; break;
    case 24:
        if (!v3) format = 9270, jfif = true;
        else if (r->dataType == TRL_JPEG) format = 9251, jfif = true;
        else format = 801;
        break;
    default: break;
    }
    if (format < 0) {
        Destroy(header);
        return -1;
    }
    // A JFIF file keeps no orientation: a turned copy is written, the element stays as it was.
    OBJ_Object* turned = jfif ? pil_BakePasteOrientation(paste->raster, h) : nullptr;
    // Null from the baking step is no error here: the element's raster is written as it is.
    const int32_t result = PIL_SaveRast(turned ? turned : paste->raster, handle, header, nullptr, format, 0, nullptr,
                                        nullptr, nullptr, -1, nullptr);
    // Done even after a failed save, so the caller finds the handle at the end of the file either
    // way.
    SeekEnd(handle);
    Destroy(turned);
    Destroy(header);
    return result == 0 ? 0 : -1;
}

} // namespace

int32_t iPIL_PasteWrite(OBJ_Object* handle, EEL_PASTE* paste) { return WritePaste(handle, paste, false); }

int32_t iPIL_PasteV3Write(OBJ_Object* handle, EEL_PASTE* paste) { return WritePaste(handle, paste, true); }
