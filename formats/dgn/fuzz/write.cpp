// The writer's input side: a tree of edit elements of every class the writer takes, made from
// the input (points, angles, counts, fills, nesting), written as a design and read back by our
// loader and parser element by element.
#include "dgnparse.h"
#include "dgnread.h"
#include "dgnwrite.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace {

// Reading past the end yields zeros instead of failing, so a maker cut short by the input still
// gets a complete element with zero in the remaining fields.
struct Input {
    const uint8_t* p;
    size_t n;
    uint32_t U8() { return n ? (--n, *p++) : 0; }
    // High byte first: the bytes 00 00 01 02 give 258, and a first byte of 80 or more gives a
    // negative number. Coordinates and angles thus cover the whole 32-bit range.
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | U8();
        return static_cast<int32_t>(v);
    }
    // A braced list is evaluated left to right, so x is read before y.
    EEL_POINT Point() { return {I32(), I32()}; }
};

// Asks for at least one point, so a count of zero still makes a real allocation and a null result
// means that memory ran out. Callers set the count to 0 in that case, which keeps it in step with
// the pointer.
EEL_POINT* points(Input& in, uint32_t n) {
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n ? n : 1), sizeof(EEL_POINT), __FILE__, __LINE__));
    for (uint32_t i = 0; p && i < n; ++i) p[i] = in.Point();
    return p;
}

// Builds one unattached element of the given kind, 0 to 8, and returns null when it cannot be
// allocated. The caller must attach it to a group.
EEL_OBJECT* make(Input& in, int kind) {
    EEL_OBJECT* e = nullptr;
    switch (kind) {
    case 0:
        e = EEL_AllocObject(EEL_TYPE_LINE);
        if (e) e->u.line.start = in.Point(), e->u.line.end = in.Point(), e->u.line.line.width = {in.U8() & 15, 0, double(in.U8())};
        break;
    case 1: {
        e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        // The count byte is scaled to reach 1020 points, and it is consumed even when the
        // allocation above failed.
        const uint32_t n = in.U8() * 4;
        if (e) e->u.polyline.points = points(in, n), e->u.polyline.pointCount = e->u.polyline.points ? n : 0;
        break;
    }
    case 2: {
        e = EEL_AllocObject(EEL_TYPE_POLYGON);
        const uint32_t n = in.U8() * 2;
        if (!e) break;
        e->u.polygon.points = points(in, n);
        e->u.polygon.pointCount = e->u.polygon.points ? n : 0;
        e->u.polygon.curveFlags = in.U8() & 15;
        e->u.polygon.area.areaFlags = in.U8() & 15;
        const uint32_t parts = in.U8() & 7;
        // Only 2 to 7 parts get a size table; 0 or 1 leaves the polygon a single outline. The
        // sizes come straight from the input and need not add up to pointCount, so the writer also
        // meets tables that disagree with the points.
        if (parts > 1) {
            e->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(int32_t(parts), sizeof(uint16_t), __FILE__, __LINE__));
            if (e->u.polygon.partSizes) {
                e->u.polygon.partCount = parts;
                for (uint32_t i = 0; i < parts; ++i) e->u.polygon.partSizes[i] = uint16_t(in.U8());
            }
        }
        break;
    }
    case 3:
        e = EEL_AllocObject(EEL_TYPE_ARC);
        if (e) e->u.arc.centre = in.Point(), e->u.arc.radius = in.Point(), e->u.arc.startAngle = in.I32(), e->u.arc.endAngle = in.I32();
        break;
    case 4:
        e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        if (e) e->u.ellipse.centre = in.Point(), e->u.ellipse.corner = in.Point(), e->u.ellipse.rotation = in.I32(),
               e->u.ellipse.area.areaFlags = in.U8() & 3;
        break;
    case 5:
        e = EEL_AllocObject(EEL_TYPE_ARROW);
        if (e) {
            EEL_ARROW& a = e->u.arrow;
            a.tail = in.Point(), a.tip = in.Point(), a.tipWings[0] = in.Point(), a.tipWings[1] = in.Point();
            a.tailWings[0] = in.Point(), a.tailWings[1] = in.Point(), a.arrowFlags = uint32_t(in.I32());
        }
        break;
    case 6: {
        e = EEL_AllocObject(EEL_TYPE_TEXT);
        const uint32_t n = in.U8();
        if (!e) break;
        // One zeroed byte more than the text serves as its terminator.
        e->u.text.text = static_cast<char*>(RMM_CallocName(1, int32_t(n + 1), __FILE__, __LINE__));
        // Setting the low bit keeps a zero byte from ending the string early: 0x00 becomes 0x01
        // and 0x42 becomes 0x43, so the text has the full n characters.
        for (uint32_t i = 0; e->u.text.text && i < n; ++i) e->u.text.text[i] = char(in.U8() | 1);
        e->u.text.anchor = in.Point();
        e->u.text.parms.angle = in.I32();
        // The integer is read as 16.16 fixed point: 0x00018000 gives a height of 1.5, and negative
        // heights occur too.
        e->u.text.parms.height = {0, 0, double(in.I32()) / 65536.0};
        e->u.text.parms.textFlags = in.U8();
        e->u.text.parms.charset = uint8_t(in.U8());
        break;
    }
    default: e = EEL_AllocObject(kind == 7 ? EEL_TYPE_ANNOTATION : EEL_TYPE_GROUP); break;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Page and layer are made on the first call and kept for later ones, so each run has to leave
    // the layer's root group empty.
    static OBJ_Object* page = nullptr;
    static OBJ_Object* layer = nullptr;
    if (!page) {
        page = DOC_CreatePage("fuzz", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        if (!page || !layer || OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) != 0) return 0;
        EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    }
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    if (!d || !d->root) return 0;
    Input in{data, size};
    // The stack of open groups, innermost last. The layer's root lies at the bottom and is not
    // popped.
    std::vector<EEL_OBJECT*> groups{d->root};
    for (int k = 0; k < 200 && in.n; ++k) {
        const uint32_t op = in.U8();
        // 0xFF closes the innermost group. With only the root open it falls through to make()
        // instead, as 255 % 9 = 3, an arc.
        if (op == 0xFF && groups.size() > 1) {
            groups.pop_back();
            continue;
        }
        EEL_OBJECT* e = make(in, int(op % 9));
        if (!e) continue;
        EEL_AppendObject(groups.back(), e);
        // A new group is attached first and filled afterwards: later elements go into it until a
        // 0xFF closes it.
        if (e->type == EEL_TYPE_GROUP) groups.push_back(e);
    }
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (storage && FLR_Open(storage, FLR_WRITE | FLR_RANDOM, &h) == 0 && h) {
        // The result is not looked at: whatever reached the storage, even after a failure, is read
        // back below.
        dgn_WriteLayer(layer, h);
        // The write handle is closed before the same storage is opened again for reading.
        FLR_Close(h);
        h = nullptr;
        std::vector<uint8_t> bytes;
        if (FLR_Open(storage, FLR_READ, &h) == 0 && h) {
            uint8_t block[65536];
            for (int32_t got; (got = FLR_Read(h, block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + got);
            FLR_Close(h);
        }
        DgnReader reader;
        DgnMemoryInput back(bytes.data(), bytes.size());
        if (dgn_LoadFile(&reader, 0, &back) == 0) {
            dgn_ScanControl(&reader);
            size_t block = 0, pos = 0, n = 0;
            const uint8_t* raw = nullptr;
            DgnElement e;
            while (dgn_NextRaw(reader, 0, &block, &pos, &raw, &n)) dgn_ParseElement(&reader, raw, n, &e);
        }
    }
    if (storage) OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    // Empties the root but keeps it for the next run. Each element is unlinked before it is
    // destroyed, and the list head is read afresh each time round, so no pointer into a destroyed
    // element is followed.
    while (EEL_OBJECT* e = d->root->u.group.first) {
        EEL_RemoveObject(d->root, e);
        EEL_DestroyObject(e);
    }
    return 0;
}
