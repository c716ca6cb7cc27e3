// The reader of the engine's own vector file, the layer's tables of both dialects: line
// styles with their member texts and the file's numbering of them, levels, hatch patterns
// and bitmap fill patterns.
#include "vxread.h"

#include "vx/cfg_rec.h"
#include "vx/egf_shapes.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include "os/bitmap.h"

#include <algorithm>
#include <cstring>

namespace vf = vxformat;
using namespace vxread;

// Fills the tables of the descriptor in s.d from single records. LineStyle() also reads the member
// texts that follow its record, so it must be called with the file right behind that record;
// PlaceDashRecord() then notes which table id the file's number turned into. HatchHeadRecord()
// only leaves its values in s.hatch, and each HatchLine() makes a pattern from them, so a head has
// to come before its lines.
EEL_OBJECT* vxread_TextHead(Fields f, uint16_t a);

namespace {

// Dash lengths of a record, at most what a dash record holds.
constexpr int kDashes = 40;

} // namespace

// The status is kOk in all cases; whether a text was made shows only in *out, which stays null for
// any other record or a failed read. The caller owns the element.
int32_t vxread_ReadMemberText(uint16_t code, uint32_t length, EEL_OBJECT** out) {
    State& s = S();
    *out = nullptr;
    Bytes body;
    if (ReadBody(code, length, body) != kOk) return kOk;
    if (code != 200) return kOk;
    EEL_OBJECT* e = vxread_TextHead(Fields{body.data(), body.size()}, 0xFFFF);
    if (!e) return kOk;
    const int64_t at = s.in.pos();
    vf::VxRecordHeader h{};
    if (ReadHeader(&h, s.version) && h.code == 201) {
        Bytes text;
        if (ReadBody(201, h.length, text) == kOk) {
            e->u.text.text = static_cast<char*>(RMM_AllocName(int32_t(text.size() + 1), 1, VX_HERE));
            if (e->u.text.text) {
                if (!text.empty()) memcpy(e->u.text.text, text.data(), text.size());
                e->u.text.text[text.size()] = 0;
            }
        }
    } else {
        // Not its string: the record is read in its own right.
        s.in.seek(at);
    }
    *out = e;
    return kOk;
}

namespace vxread {

// Takes over r: it goes into the table, or is destroyed when the table already has a record of
// that name or there is no descriptor. Callers must not use r afterwards.
void PlaceDashRecord(CFG_DashRecord* r, uint32_t fileId) {
    State& s = S();
    auto* table = static_cast<CFG_DashRecord*>(s.d ? s.d->dashTable : nullptr);
    uint32_t id;
    if (CFG_DashRecord* same = EGF_GetDashRecordByName(table, r->name)) {
        id = uint32_t(same->id);
        EGF_DestroyDashTable(r);
    } else if (table) {
        EGF_AppendDashRecord(table, r);
        id = uint32_t(r->id);
    } else if (s.d) {
        r->id = 0;
        s.d->dashTable = r;
        id = 0;
    } else {
        EGF_DestroyDashTable(r);
        return;
    }
    // Elements refer to a line style by the file's number, so the table id is noted under it, for
    // a reused record too.
    if (s.lineStyles && fileId < kLineStyleIds) s.lineStyles[fileId] = id;
}

int32_t LineStyle(const Fields& f, bool members, bool) {
    State& s = S();
    if (f.n < 24) return kBad;
    CFG_DashRecord* r = EGF_CreateDashRecord();
    if (!r) return kNoMemory;
    const uint8_t fileId = f.u8(0);
    memcpy(r->name, f.p + 1, 20);
    r->name[20] = 0;
    size_t n = f.u8(22);
    if (n > 41 || !f.has(24, 4 * n)) {
        Log(kMsgUnknown, 1002, VXLPARAM(n), __LINE__);
        // A count that does not fit is cut to the whole lengths present: 5 claimed in a record of
        // 34 bytes leaves (34 - 24) / 4 = 2.
        n = std::min<size_t>(n, f.n >= 24 ? (f.n - 24) / 4 : 0);
    }
    const uint8_t unit = f.u8(23);
    // Only 40 lengths are stored, but n itself stays, because the offsets of the fields behind the
    // lengths depend on it.
    const size_t kept = std::min<size_t>(n, kDashes);
    for (size_t i = 0; i < kept; ++i) {
        EEL_MEAS m{0, 0, 0};
        vxread_ReadMeasure(&m, f.i32(24 + 4 * i), unit);
        r->lengths[i] = m.value;
        r->unit = int32_t(m.unit);
    }
    if (kept == 0 && vf::MeasureUnitKnown(unit)) r->unit = unit;
    r->count = uint8_t(kept);
    size_t k = 0;
    if (f.n > 24 + 4 * n) {
        k = f.u8(24 + 4 * n);
        r->pattern = uint8_t(k);
    }
    // With 3 lengths the member count is at 24 + 12 = 36 and the slot numbers start at 37, one
    // byte for each member.
    const size_t slotsAt = 25 + 4 * n;
    if (members && k) {
        auto** slots = static_cast<EEL_OBJECT**>(RMM_CallocName(EGF_DASH_ENTRIES, sizeof(EEL_OBJECT*), VX_HERE));
        for (size_t i = 0; i < k; ++i) {
            vf::VxRecordHeader h{};
            if (!ReadHeader(&h, s.version)) break;
            if (h.code == vf::kRecEndMembers) continue;
            EEL_OBJECT* e = nullptr;
            vxread_ReadMemberText(h.code, h.length, &e);
            const size_t slot = f.has(slotsAt + i, 1) ? f.u8(slotsAt + i) : EGF_DASH_ENTRIES;
            if (!e) continue;
            // The first text in a slot wins; a second one, or one with a slot out of range, is
            // destroyed. Without a slot array the records are still read, so that the file
            // position ends up behind them.
            if (!slots || slot >= EGF_DASH_ENTRIES || slots[slot]) {
                if (slot >= EGF_DASH_ENTRIES) Log(kMsgUnknown, 1002, VXLPARAM(slot), __LINE__);
                EEL_DestroyObject(e);
                continue;
            }
            slots[slot] = e;
        }
        r->members = slots;
    }
    PlaceDashRecord(r, fileId);
    return kOk;
}

OBJ_Object* NewCadLayer(EEL_EDTDESC* d, uint32_t index, const Fields& f, EEL_CADLAYER** out) {
    if (!d->cadLayers || index >= d->cadLayerCount) {
        // The array grows in steps of 16: index 20 needs (20 / 16 + 1) * 16 = 32 entries. New
        // entries are zeroed, so levels that the file leaves out stay null.
        const uint32_t size = (index / 16 + 1) * 16;
        auto** grown = static_cast<OBJ_Object**>(RMM_CallocName(int32_t(size), sizeof(OBJ_Object*), VX_HERE));
        if (!grown) return nullptr;
        if (d->cadLayers) {
            memcpy(grown, d->cadLayers, size_t(d->cadLayerCount) * sizeof(OBJ_Object*));
            RMM_Free(d->cadLayers);
        }
        d->cadLayers = grown;
    }
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)), &priv,
                                          VX_HERE);
    if (!o) return nullptr;
    auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, VX_HERE));
    // Copies up to byte 79 of the record, so callers must have checked its length first.
    c->visible = uint32_t(int32_t(f.i8(0)));
    memcpy(c->name, f.p + 1, 79);
    c->name[79] = 0;
    *out = c;
    return o;
}

// Relies on NewCadLayer() having made room for the index. A level already at that index is
// destroyed and replaced, and the count only ever grows.
void PlaceCadLayer(EEL_EDTDESC* d, uint32_t index, OBJ_Object* o) {
    if (index < d->cadLayerCount && d->cadLayers[index]) OBJ_DestroyObjectTrace(d->cadLayers[index], VX_HERE);
    d->cadLayers[index] = o;
    d->cadLayerCount = std::max(d->cadLayerCount, index + 1);
}

int32_t Level(const Fields& f, uint16_t attribute, bool e) {
    State& s = S();
    EEL_EDTDESC* d = s.d;
    if (!d) return kOk;
    if (f.n < 89) {
        if (e || f.n < 86) return kBad;
    }
    uint32_t index = attribute;
    // In the other dialect a record of at most 89 bytes has no index to go by, so the level goes
    // behind the existing ones.
    if (!e && f.n <= 89) index = d->cadLayerCount;
    if (index == 0xFFFF) return kOk;
    EEL_CADLAYER* c = nullptr;
    OBJ_Object* o = NewCadLayer(d, index, f, &c);
    if (!o) return kNoMemory;
    c->layerColour = AddColour(f.rgb(86));
    c->colour = f.has(82, 4) ? vf::Colour4(f.p + 82) : 0;
    // A second colour with a fourth byte is a marker, not a colour the view shows.
    if ((c->colour >> 24) == 0) AddColour(c->colour);
    c->property50 = !e && f.n > 89 ? uint32_t(int32_t(f.i8(89))) : 0;
    PlaceCadLayer(d, index, o);
    return kOk;
}

int32_t HatchHeadRecord(const Fields& f, bool e) {
    State& s = S();
    if (f.n < 21) return kBad;
    // Clears what an earlier head left, so its name and unit cannot reach the lines of this one.
    s.hatch = HatchHead{};
    s.hatch.id = f.i8(0);
    memcpy(s.hatch.name, f.p + 1, 20);
    s.hatch.name[20] = 0;
    s.hatch.unit = e || f.n > 25 ? f.u16(25) : 1;
    if (!e && f.n <= 25) s.hatch.unit = 1;
    s.hatch.set = true;
    return kOk;
}

int32_t HatchLine(const Fields& f) {
    State& s = S();
    if (f.n < 48 || !s.d) return f.n < 48 ? kBad : kOk;
    HatchPattern r{};
    // Each line becomes a pattern entry of its own, and those of one head share its number and
    // name.
    r.number = uint32_t(s.hatch.id);
    memcpy(r.name, s.hatch.name, sizeof s.hatch.name);
    r.offsetUnit = s.hatch.unit;
    double v[5];
    for (int i = 0; i < 5; ++i) {
        uint64_t bits = uint64_t(f.u32(size_t(8 * i))) | uint64_t(f.u32(size_t(8 * i + 4))) << 32;
        memcpy(&v[i], &bits, 8);
    }
    r.originX = v[0], r.originY = v[1], r.angle = v[2], r.offset = v[3], r.spacing = v[4];
    r.colour = AddColour(f.rgb(40));
    r.mode = f.u8(43);
    const uint8_t unit = f.u8(46);
    size_t n = f.u8(47);
    if (n > 40 || !f.has(48, 4 * n)) {
        Log(kMsgUnknown, 1005, VXLPARAM(n), __LINE__);
        // Keeps the dashes within both the array and the record: 10 claimed in 70 bytes leaves (70
        // - 48) / 4 = 5.
        n = std::min<size_t>({n, 40, (f.n - 48) / 4});
    }
    for (size_t i = 0; i < n; ++i) {
        EEL_MEAS m{0, 0, 0};
        vxread_ReadMeasure(&m, f.i32(48 + 4 * i), unit);
        r.dashes[i] = m.value;
    }
    r.dashCount = uint8_t(n);
    // The unit of the dashes replaces the head's, but only if there are dashes and the unit is
    // known.
    if (n > 0 && vf::MeasureUnitKnown(unit)) r.offsetUnit = unit;
    EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&s.d->hatchTable), &r);
    return kOk;
}

int32_t BitmapPattern(const Fields& f) {
    namespace bm = os::bitmap;
    State& s = S();
    if (f.n < 53 || !s.d) return f.n < 53 ? kBad : kOk;
    uint8_t head[bm::kInfoHeaderSize];
    // The record leaves out the header's size field, so 40 is put in front of the 36 bytes stored
    // from offset 5.
    vf::Put32(head, 40);
    memcpy(head + 4, f.p + 5, 36);
    bm::BitmapInfoHeader info{};
    if (!bm::ReadInfoHeader(head, sizeof head, &info)) {
        Log(kMsgUnknown, 1007, 0, __LINE__);
        return kOk;
    }
    // A negative height marks a top-down bitmap. Widening it before the sign change keeps the
    // lowest 32-bit value from overflowing.
    const uint32_t rows = uint32_t(info.height < 0 ? -int64_t(info.height) : info.height);
    const uint64_t image = uint64_t(bm::DibRowBytes(info.width, info.bitCount)) * rows;
    // The record is at least 53 bytes long here, so the subtraction cannot wrap, and the pixels
    // are known to lie inside it.
    if (!image || image > f.n - 53) {
        Log(kMsgUnknown, 1007, 0, __LINE__);
        return kOk;
    }
    // The record holds three colours, at 41, 45 and 49; the other entries of the full table stay
    // black.
    bm::RGBQuad colours[256] = {};
    for (int i = 0; i < 3; ++i) {
        colours[i].blue = f.u8(size_t(41 + 4 * i)), colours[i].green = f.u8(size_t(42 + 4 * i));
        colours[i].red = f.u8(size_t(43 + 4 * i)), colours[i].reserved = f.u8(size_t(44 + 4 * i));
    }
    bm::HDC dc = bm::GetDC(0);
    bm::HBITMAP b = bm::CreateDIBitmap(dc, &info, bm::CBM_INIT, f.p + 53, colours, bm::DIB_RGB_COLORS);
    if (dc) bm::ReleaseDC(0, dc);
    if (!b) return kNoMemory;
    EGF_RasterFillStyle r{};
    r.style = f.i8(0);
    r.object = b;
    if (EGF_AddRasterFillStyle(reinterpret_cast<EGF_RasterFillStyle**>(&s.d->brushCache), &r) < 0) {
        // The table did not take the bitmap, so it still belongs to this function and has to be
        // deleted here.
        bm::DeleteObject(b);
        return kNoMemory;
    }
    return kOk;
}

} // namespace vxread
