// What the adapter's tests share: a page layer to convert into, an adapter reader over memory
// (decoded element data built in the storage reader's layouts), designs made by the scene
// script and the storage reader's generator, and the page resource over a file.
#pragma once

#include "dgn8a.h"
#include "dgn8h_test_util.h"
#include "vector_layer.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace dgn8atest {

using dgn8test::Dbl;
using dgn8test::Le16;
using dgn8test::Le32;
using dgn8test::Shell;
using dgn8test::Zeros;

inline std::string Scene() { return std::string(VX_TEST_SOURCE_DIR) + "/dgn8a_scene.py"; }
inline std::string Generator() { return std::string(VX_DGN8H_TESTS) + "/dgn8_fixture.py"; }

// A JSON description made by the scene script (its arguments after the command), packed into
// a design by the generator; empty on failure.
inline std::string MakeDesign(const dgn8test::Folder& dir, const std::string& name, const std::string& command) {
    const std::string json = dir / (name + ".json"), out = dir / name;
    int rc = -1;
    std::string log = Shell("/usr/bin/python3 '" + Scene() + "' " + command + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << log;
    if (rc != 0) return {};
    log = Shell("/usr/bin/python3 '" + Generator() + "' make '" + json + "' '" + out + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << log;
    return rc == 0 ? out : std::string();
}

// The elements of a group, in order.
inline std::vector<EEL_OBJECT*> Members(EEL_OBJECT* group) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e = group ? group->u.group.first : nullptr; e; e = e->next) out.push_back(e);
    return out;
}

// A page layer with edit data and its map at the adapter's element resolution.
class PageLayer {
public:
    PageLayer() {
        page_ = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        layer_ = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, nullptr, layer_, VX_HERE), 0);
        data_ = EEL_CreateEdtDesc(layer_, 0, VX_HERE);
        if (MPL_Map* m = map()) MPL_SetElemMap(1200, 1200, 0, 0, m);
    }
    ~PageLayer() {
        if (page_) OBJ_DestroyObjectTrace(page_, VX_HERE);
    }
    MPL_Map* map() const { return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP)); }
    EEL_EDTDESC* desc() const { return data_ ? EEL_GetEdtDesc(data_) : nullptr; }
    OBJ_Object* page() const { return page_; }
    OBJ_Object* layer() const { return layer_; }

private:
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    OBJ_Object* data_ = nullptr;
};

// One owned block of the decoded data: its bytes, placed at `at` as a pointer.
struct Owned {
    size_t at;
    std::string bytes;
};

inline void* Block(const std::string& bytes) {
    void* b = RMM_Calloc(1, bytes.size() + 1);
    memcpy(b, bytes.data(), bytes.size());
    return b;
}

// Decoded data: the fixed bytes and the owned blocks at their pointer places.
inline void* Decoded(const std::string& fixed, const std::vector<Owned>& owned = {}) {
    size_t size = fixed.size();
    for (const Owned& o : owned) size = std::max(size, o.at + sizeof(void*));
    auto* d = static_cast<uint8_t*>(RMM_Calloc(1, size));
    memcpy(d, fixed.data(), fixed.size());
    for (const Owned& o : owned) {
        void* b = Block(o.bytes);
        memcpy(d + o.at, &b, sizeof b);
    }
    return d;
}

// A linkage list of (id, data bytes).
inline DGN8H_Linkage* Links(const std::vector<std::pair<uint16_t, std::string>>& links) {
    DGN8H_Linkage* first = nullptr;
    DGN8H_Linkage** at = &first;
    for (const auto& [id, bytes] : links) {
        auto* l = static_cast<DGN8H_Linkage*>(RMM_Calloc(1, sizeof(DGN8H_Linkage)));
        l->words = uint8_t((bytes.size() + 2) / 2);
        l->linkageId = id;
        l->data = static_cast<uint8_t*>(Block(bytes));
        *at = l;
        at = &l->next;
    }
    return first;
}

// The range block: symbology and a flag byte, the range unset.
inline std::string Range(int32_t colour, int32_t weight = 0, int32_t style = 0, uint8_t flag = 0) {
    std::string r = Zeros(72);
    r[8] = char(flag);
    memcpy(&r[12], &style, 4);
    memcpy(&r[16], &weight, 4);
    memcpy(&r[20], &colour, 4);
    return r;
}

// The design-unit points of a made line or polyline.
inline std::vector<std::pair<double, double>> PointsOf(EEL_OBJECT* e) {
    std::vector<std::pair<double, double>> out;
    if (!e) return out;
    if (e->type == EEL_TYPE_LINE) {
        out.push_back({e->u.line.start.x / 4096.0, e->u.line.start.y / -4096.0});
        out.push_back({e->u.line.end.x / 4096.0, e->u.line.end.y / -4096.0});
    } else if (e->type == EEL_TYPE_POLYLINE) {
        for (uint32_t i = 0; i < e->u.polyline.pointCount; ++i)
            out.push_back({e->u.polyline.points[i].x / 4096.0, e->u.polyline.points[i].y / -4096.0});
    }
    return out;
}

// An adapter reader over memory, converting into a page layer; mapped by a record of its own
// when a scale is given.
class MemoryReader {
public:
    explicit MemoryReader(double scale = 0, double xo = 0, double yo = 0) {
        r.desc = layer.desc();
        r.target = r.desc ? r.desc->root : nullptr;
        r.map = layer.map();
        if (scale > 0) {
            info.xScale = info.yScale = scale;
            info.xOffset = int32_t(xo);
            info.yOffset = int32_t(yo);
            slot = &info;
        }
        r.importInfo = &slot;
    }
    // Converts one element (the data and linkages are released after, as the callback does).
    void Run(int type, void* data, const std::string& range = Range(0), DGN8H_Linkage* links = nullptr, int32_t is3D = 0,
             uint32_t level = 0, uint32_t bytes = 0) {
        DGN8H_ElementHeader h{};
        h.type = uint8_t(type);
        h.subKind = level;
        // The words from offset 4 to the end: the header, the range block and `bytes` more.
        h.totalWords = uint32_t(32 + range.size() + bytes) / 2;
        HReaderElementRecord e{};
        e.head = {&r, HREADER_KIND_ELEMENT, uint32_t(4 * sizeof(void*))};
        e.header = &h;
        e.range = range.empty() ? nullptr : const_cast<char*>(range.data());
        e.data = data;
        e.linkages = links;
        dgn8a::Convert(&r, e, is3D);
        dgn8a::ReleaseRecordData(&h, is3D, &e.data);
        auto* l = static_cast<DGN8H_Linkage*>(e.linkages);
        dgn8a::ReleaseLinkages(&l);
    }
    std::vector<EEL_OBJECT*> Made() const { return Members(r.target); }
    EEL_OBJECT* Last() const {
        auto m = Made();
        return m.empty() ? nullptr : m.back();
    }
    size_t Count() const { return Made().size(); }

    PageLayer layer;
    dgn8a::DGN8AReader r;
    EFL_ImportInfo info{};
    EFL_ImportInfo* slot = nullptr;
};

// Element data in the decoded layouts.
inline void* Line2D(double x0, double y0, double x1, double y1) { return Decoded(Dbl({x0, y0, x1, y1})); }
inline void* Points(const std::vector<double>& xy) {
    std::string pts;
    for (double v : xy) pts += Dbl({v});
    return Decoded(Le32(uint32_t(xy.size() / 2)) + Le32(0), {{DGN8H_PTR_POINTS, pts}});
}
inline void* Points3D(const std::vector<double>& xyz) {
    std::string pts;
    for (double v : xyz) pts += Dbl({v});
    return Decoded(Le32(uint32_t(xyz.size() / 3)) + Le32(0), {{DGN8H_PTR_POINTS, pts}});
}
// A 2D text: font, sizes (p, q, s, t), rotation, origin.
inline void* Text2D(const std::string& s, uint16_t font, double x, double y, std::vector<double> sizes = {10, 10, 0, 8},
                    double rotation = 0) {
    std::string d = Zeros(70);
    d = dgn8test::At(d, 2, Le16(font));
    d = dgn8test::At(d, 6, Le16(uint16_t(s.size())));
    d = dgn8test::At(d, 8, Dbl({sizes[0], sizes[1], sizes[2], sizes[3], rotation, x, y}));
    return Decoded(d, {{DGN8H_PTR_TEXT_2D, s}});
}
// A shared-cell definition or instance: component count, name, origin, matrix.
inline void* Named(uint32_t count, const std::string& name, double x, double y,
                   std::vector<double> m = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
    std::string d = Zeros(164);
    d = dgn8test::At(d, 0, Le32(count));
    std::string nine;
    for (double v : m) nine += Dbl({v});
    d = dgn8test::At(d, 56, nine);
    d = dgn8test::At(d, 128, Dbl({x, y, 0}));
    d = dgn8test::At(d, 160, Le32(uint32_t(name.size())));
    return Decoded(d, {{DGN8H_PTR_NAME_34, name}});
}

// A level table of (id, style, weight, colour, name or empty).
struct Level {
    uint32_t id;
    int32_t style, weight, colour;
    std::string name;
};
inline DGN8H_Table* Levels(const std::vector<Level>& levels) {
    auto* t = static_cast<DGN8H_Table*>(RMM_Calloc(1, sizeof(DGN8H_Table)));
    t->count = uint32_t(levels.size());
    auto* recs = static_cast<DGN8H_LevelRecord*>(RMM_Calloc(levels.size() + 1, sizeof(DGN8H_LevelRecord)));
    for (size_t i = 0; i < levels.size(); ++i) {
        memcpy(recs[i].data, &levels[i].id, 4);
        memcpy(recs[i].data + 32, &levels[i].style, 4);
        memcpy(recs[i].data + 36, &levels[i].weight, 4);
        memcpy(recs[i].data + 40, &levels[i].colour, 4);
        if (!levels[i].name.empty()) recs[i].name = static_cast<char*>(Block(levels[i].name));
    }
    t->entries = recs;
    return t;
}

// Hands a table to the reader as its record would.
inline void Deliver(dgn8a::DGN8AReader& r, uint32_t kind, void* pointer) {
    HReaderPointerRecord rec{{&r, kind, uint32_t(sizeof(void*))}, pointer};
    EXPECT_EQ(dgn8a::RecordCallback(&rec.head), 1);
}

// An adapter reader opened on a design file (and closed by the test, or at the end).
class OpenReader {
public:
    explicit OpenReader(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
        storage_ = FLR_CreateFileStorage(&spec, 0, 0);
        if (storage_ && FLR_Open(storage_, 1, &handle) == 0) {
            HReaderOpenBlock open{};
            open.file = handle;
            result = dgn8a::DGN8A_OpenReader(&open);
            reader = open.handle;
        }
    }
    ~OpenReader() {
        if (reader) dgn8a::DGN8A_CloseReader(&reader);
        if (handle) FLR_Close(handle);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
    }
    // A property block of this reader.
    HReaderPropertyBlock Block(uint32_t id, uint32_t valueType) const {
        HReaderPropertyBlock b{};
        b.handle = reader;
        b.file = handle;
        b.propertyId = id;
        b.valueType = valueType;
        return b;
    }
    OBJ_Object* handle = nullptr;
    void* reader = nullptr;
    int32_t result = -1;

private:
    OBJ_Object* storage_ = nullptr;
};

// A page whose caller maps it at scale 1 and offset 0: its work units are the design's times
// 4096, with no fit.
inline bool MapAtScaleOne(const PageLayer& l) {
    auto* info = static_cast<EFL_ImportInfo*>(RMM_Calloc(1, sizeof(EFL_ImportInfo)));
    if (!info) return false;
    info->xScale = info->yScale = 1;
    const bool set = ISL_SetProperty(l.page(), DOC_PROP_IMPORT_SETTINGS, VXLPARAM(info)) == 0;
    RMM_Free(info);
    return set;
}

// The page resource over a design file.
class Resource {
public:
    explicit Resource(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
        storage_ = FLR_CreateFileStorage(&spec, 0, 0);
        context = dgn8a::CreateContext(storage_, dgn8a::kFormatV8);
    }
    ~Resource() {
        if (context) dgn8a::DynaCallback(1, context, 0);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
    }
    int32_t Op(int32_t op, intptr_t argument = 0) { return dgn8a::DynaCallback(op, context, argument); }
    // Operation 3 into `layer`; the loaded data or NULL.
    OBJ_Object* Load(int32_t page, OBJ_Object* layer, int32_t* result = nullptr) {
        intptr_t block[3] = {page, reinterpret_cast<intptr_t>(layer), 0};
        const int32_t r = Op(3, reinterpret_cast<intptr_t>(block));
        if (result) *result = r;
        return r == 0 ? reinterpret_cast<OBJ_Object*>(block[2]) : nullptr;
    }
    std::string Name(int32_t page, const std::string& before = "", int32_t* result = nullptr) {
        char text[128] = {};
        snprintf(text, sizeof text, "%s", before.c_str());
        intptr_t block[3] = {page, reinterpret_cast<intptr_t>(text), intptr_t(sizeof text)};
        const int32_t r = Op(7, reinterpret_cast<intptr_t>(block));
        if (result) *result = r;
        return text;
    }
    void* context = nullptr;

private:
    OBJ_Object* storage_ = nullptr;
};

}  // namespace dgn8atest
