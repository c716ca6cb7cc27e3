// Elements built from the bytes (huge point counts, empty texts, deep groups, odd measures)
// written in both dialects into memory: the writer stays inside its buffers, and what it
// writes is framed record by record up to its end.
#include "vxwrite.h"
#include "vxformat.h"

#include "vx/flr.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    double D() {
        switch (U8() & 7) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return 1e300;
        default: return double(int32_t(U32())) / 1000.0;
        }
    }
};

EEL_MEAS Meas(Bytes& b) { return EEL_MEAS{uint32_t(b.U8() % 20), 0, b.D()}; }

EEL_POINT* Points(Bytes& b, size_t n) {
    if (!n) return nullptr;
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
    if (p)
        for (size_t i = 0; i < n && i < 64; ++i) p[i] = {int32_t(b.U32()), int32_t(b.U32())};
    return p;
}

// A count that is mostly small and sometimes past every field.
size_t Count(Bytes& b) {
    const uint8_t k = b.U8();
    return k < 240 ? k % 24 : k < 250 ? 256 + b.U8() : 40001 + (k - 250) * 6000;
}

char* Text(Bytes& b) {
    const size_t n = b.U8() % 12;
    if (!n) return nullptr;
    auto* s = static_cast<char*>(RMM_AllocName(int32_t(n + 1), 1, VX_HERE));
    for (size_t i = 0; i < n; ++i) s[i] = char(b.U8() | 1);
    s[n] = 0;
    return s;
}

EEL_OBJECT* Build(Bytes& b, int depth, int* budget) {
    if (--*budget < 0) return nullptr;
    static constexpr uint32_t kTypes[] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 17, 24, 27, 29, 30, 32, 33, 35, 96, 101};
    const uint32_t type = kTypes[b.U8() % (sizeof kTypes / sizeof kTypes[0])];
    if (type == 12 || type == 32) return nullptr;   // pastes and metafiles own outside resources
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (!e) return nullptr;
    e->flags = b.U8() & 0xFFF;
    e->attribute = uint16_t(b.U32());
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP: {
        const int members = depth < 40 ? b.U8() % 4 : 0;
        for (int i = 0; i < members; ++i)
            if (EEL_OBJECT* m = Build(b, depth + 1, budget)) EEL_AppendObject(e, m);
        break;
    }
    case EEL_CLASS_PATH: {
        const size_t n = b.U8() % 8;
        e->u.path.points = Points(b, n);
        e->u.path.pointCount = uint8_t(n);
        e->u.path.factor = float(b.D());
        break;
    }
    case EEL_CLASS_LINE:
        e->u.line.start = {int32_t(b.U32()), int32_t(b.U32())};
        e->u.line.line.width = Meas(b);
        e->u.line.extraPointCount = uint16_t(Count(b));
        e->u.line.extraPoints = Points(b, e->u.line.extraPointCount);
        e->u.line.rendererWord = b.U8();
        break;
    case EEL_CLASS_ARC:
        e->u.arc.extraPointCount = uint16_t(Count(b));
        e->u.arc.extraPoints = Points(b, e->u.arc.extraPointCount);
        e->u.arc.line.width = Meas(b);
        break;
    case EEL_CLASS_ELLIPSE:
        e->u.ellipse.rotation = int32_t(b.U32());
        e->u.ellipse.area.width = Meas(b);
        e->u.ellipse.extraPointCount = uint16_t(Count(b) % 100);
        e->u.ellipse.extraPoints = Points(b, e->u.ellipse.extraPointCount);
        break;
    case EEL_CLASS_POLYLINE: {
        const size_t n = Count(b) * (b.U8() & 1 ? 1 : 3);
        e->u.polyline.points = Points(b, n);
        e->u.polyline.pointCount = e->u.polyline.points ? uint32_t(n) : 0;
        e->u.polyline.line.width = Meas(b);
        break;
    }
    case EEL_CLASS_POLYGON: {
        const size_t n = Count(b);
        e->u.polygon.points = Points(b, n);
        e->u.polygon.pointCount = e->u.polygon.points ? uint32_t(n) : 0;
        const size_t rings = b.U8() % 4;
        if (rings) {
            e->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(int32_t(rings), 2, VX_HERE));
            e->u.polygon.partCount = e->u.polygon.partSizes ? uint32_t(rings) : 0;
        }
        e->u.polygon.area.width = Meas(b);
        break;
    }
    case EEL_CLASS_TEXT:
        e->u.text.text = Text(b);
        e->u.text.parms.height = Meas(b);
        for (int i = 0; i < EEL_FONTNAME_SIZE; ++i) e->u.text.parms.fontName[i] = char(b.U8());
        break;
    case EEL_CLASS_ANNOTATION: e->u.annotation.text = Text(b); break;
    case EEL_CLASS_CLOUD: e->u.cloud.width = Meas(b); break;
    case EEL_CLASS_HOTSPOT: {
        const size_t n = b.U8() % 16;
        if (n) {
            e->u.hotspot.data = RMM_CallocName(int32_t(n), 1, VX_HERE);
            e->u.hotspot.dataSize = e->u.hotspot.data ? uint32_t(n) : 0;
        }
        break;
    }
    case EEL_CLASS_REGION: {
        const size_t n = Count(b);
        e->u.region.points = Points(b, n);
        e->u.region.pointCount = e->u.region.points ? uint32_t(n) : 0;
        break;
    }
    default: break;
    }
    return e;
}

// Every record is framed and the last one ends the data.
void CheckFraming(const uint8_t* data, size_t size, size_t at) {
    while (at < size) {
        if (size - at < 8) abort();
        uint32_t length = uint32_t(data[at + 4]) | uint32_t(data[at + 5]) << 8 | uint32_t(data[at + 6]) << 16 |
                          uint32_t(data[at + 7]) << 24;
        if (length > size - at - 8) abort();
        at += 8 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    const bool styles = b.U8() & 1;
    int budget = 200;
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!root) return 0;
    while (b.n && budget > 0)
        if (EEL_OBJECT* e = Build(b, 0, &budget)) EEL_AppendObject(root, e);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (storage && FLR_Open(storage, FLR_READWRITE | FLR_RANDOM, &h) == 0 && h) {
        DOC_StyleRecord tables{};
        for (int i = 0; i < 9; ++i) tables.lists[i] = STYLE_Create();
        std::vector<uint8_t> buffer(vxwrite::kWorkBuffer);
        vxwrite::Writer w;
        w.h = h;
        w.buffer = buffer.data(), w.capacity = buffer.size();
        w.source = w.target = &tables;
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(root, &cursor, EEL_FILTER_OWN_LIVE) && cursor)
            styles ? vxwrite_WriteElement65(w, cursor, 1, -1) : vxwrite_WriteElement(w, cursor, 1, -1);
        iEFL_WriteParameterTables(h, &tables, nullptr);
        for (STYLE_List* l : tables.lists)
            if (l) STYLE_Destroy(l);
        int32_t high = 0;
        const int32_t end = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
        if (end > 0 && FLR_Seek(h, 0, nullptr, FLR_SEEK_SET) != -1) {
            std::vector<uint8_t> out(size_t(end));
            if (FLR_Read(h, out.data(), end) == end) CheckFraming(out.data(), out.size(), 0);
        }
        FLR_Close(h);
    }
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    EEL_DestroyObject(root);
    return 0;
}
