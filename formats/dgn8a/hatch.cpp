// Hatching: a pattern linkage becomes a hatch pattern of the page's table under a name numbered
// per reader, and the element's outline a polygon filled with it.
#include "dgn8a.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dgn8a {

namespace {

constexpr uint16_t kHatchLinkage = 32040;
constexpr uint16_t kNoHatching = 0x8BA1;

bool CrossForm(uint16_t kind) { return kind == 0x1B8F || kind == 0x8B8F || kind == 0x9B8F || kind == 0x9F8F; }

const DGN8H_Linkage* PatternLinkage(const void* linkages) {
    for (auto* l = static_cast<const DGN8H_Linkage*>(linkages); l; l = l->next)
        if (l->linkageId == kHatchLinkage) return l;
    return nullptr;
}

// The linkage's bytes that arrived: its own length, bounded by its block.
size_t LinkageBytes(const DGN8H_Linkage* l) {
    if (!l->data) return 0;
    const size_t stated = l->words >= 1 ? size_t(l->words) * 2 - 2 : 0;
    return std::min(stated, size_t(RMM_Size(l->data)));
}

// A field of the linkage data, 0 where the linkage is too short to hold it.
template <typename T>
T Field(const DGN8H_Linkage* l, size_t at) {
    T v{};
    if (at + sizeof v <= LinkageBytes(l)) memcpy(&v, l->data + at, sizeof v);
    return v;
}

uint16_t HatchLevel(const HReaderElementRecord& rec) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    return h ? uint16_t(h->subKind & 0xFFFF) : 0;
}

double FiniteOr0(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

void Hatch::SetHatchContext(EEL_OBJECT* target, EEL_EDTDESC* desc, MPL_Map* map) {
    target_ = target;
    desc_ = desc;
    map_ = map;
}

const HatchPattern* Hatch::MakeHatchPattern(DGN8AReader* r, const HReaderElementRecord& rec) {
    const DGN8H_Linkage* l = PatternLinkage(rec.linkages);
    if (!l) return nullptr;
    const uint16_t kind = Field<uint16_t>(l, 0);
    if (kind == kNoHatching) return nullptr;
    const bool cross = CrossForm(kind);
    const double spacing = Field<double>(l, 4), angle = Field<double>(l, 12);
    const double spacing2 = cross ? Field<double>(l, 20) : 0, angle2 = cross ? Field<double>(l, 28) : 0;
    const int32_t colour = Field<int32_t>(l, cross ? 44 : 28);
    memset(&record_, 0, sizeof record_);
    snprintf(record_.name, sizeof record_.name, "DGN8_HATCH%d", counter_);
    if (counter_ < INT32_MAX) ++counter_;
    record_.angle = FiniteOr0(angle * kDegreesPerRadian);
    record_.secondAngle = FiniteOr0(angle2 * kDegreesPerRadian);
    record_.spacing = FiniteOr0(spacing * 0.2);
    record_.secondSpacing = FiniteOr0(spacing2 * 0.2);
    record_.colour = ResolveColour(r, colour, HatchLevel(rec));
    // The kind rides in the word after the colour: 1 draws the second family too.
    record_.doublePass = cross ? 1u : kind;
    return &record_;
}

int32_t Hatch::AddHatchPattern(const HatchPattern* record) {
    if (!record || !desc_) return 0;
    last_ = EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&desc_->hatchTable), record);
    return last_;
}

void Hatch::Polygon(DGN8AReader* r, const HReaderElementRecord& rec, uint32_t count, const double* pts, int32_t dims) {
    if (count == 0 || !pts) return;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return;
    const HatchPattern* p = MakeHatchPattern(r, rec);
    if (!p) {
        EEL_DestroyObject(e);
        return;
    }
    EEL_POLYGON& g = e->u.polygon;
    g.hatchStyle = uint32_t(AddHatchPattern(p));
    g.curveFlags = (g.curveFlags & ~0xFu) | 1u;
    g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | 4u;
    g.area.width.value = 0;
    g.area.lineColour = p->colour;
    g.area.fillColour = p->colour;
    auto* out = static_cast<EEL_POINT*>(Alloc(count, sizeof(EEL_POINT), "hatch"));
    if (!out) {
        EEL_DestroyObject(e);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!MapPoint(r, pts + size_t(i) * dims, dims, &out[i])) {
            Free(out);
            EEL_DestroyObject(e);
            return;
        }
    g.points = out;
    g.pointCount = count;
    EGF_CalcPolygonMer(e, map_);
    AppendTo(target_, map_, e, HatchLevel(rec));
}

void Hatch::HatchShape2D(DGN8AReader* r, const HReaderElementRecord& rec, uint32_t count, const double* xy) {
    Polygon(r, rec, count, xy, 2);
}

void Hatch::HatchShape3D(DGN8AReader* r, const HReaderElementRecord& rec, uint32_t count, const double* xyz) {
    Polygon(r, rec, count, xyz, 3);
}

void Hatch::HatchEllipse(DGN8AReader* r, const HReaderElementRecord& rec, const double el[9]) {
    // A sixteenth of the truncated full turn a step, as every ellipse of the adapter.
    double pts[33][3];
    Matrix3D t;
    ArcPoints(0, kTwoPi, el[0], el[1], el + 2, el + 6, pts, &t);
    if (r->stack.Push(t, -1) != 0) return;
    // The step falls short of a sixteenth turn by a hair: the outline closes on its start exactly.
    memcpy(pts[32], pts[0], sizeof pts[0]);
    Polygon(r, rec, 33, &pts[0][0], 3);
    r->stack.Pop();
}

}  // namespace dgn8a
