#include "dgnparse.h"
#include "dgnlines.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace {

constexpr int32_t kWindowBytes = 16384;
constexpr size_t kBlockBytes = 61440;

DgnParseHook g_hook = nullptr;
void* g_hookContext = nullptr;

// The file seen through a fixed window, refilled from where the window's bytes end.
class Window {
public:
    explicit Window(DgnInput* in) : in_(in) {}
    // Makes `n` bytes available at the read position; false when the file holds fewer.
    bool Need(int32_t n) {
        if (n > kWindowBytes) return false;
        if (end_ - pos_ >= n) return true;
        memmove(buf_, buf_ + pos_, static_cast<size_t>(end_ - pos_));
        end_ -= pos_;
        pos_ = 0;
        while (end_ < n && !eof_) {
            int32_t got = in_->Read(buf_ + end_, kWindowBytes - end_);
            if (got <= 0) eof_ = true;
            else end_ += got;
        }
        return end_ - pos_ >= n;
    }
    const uint8_t* At() const { return buf_ + pos_; }
    void Skip(int32_t n) { pos_ += n; }

private:
    DgnInput* in_;
    uint8_t buf_[kWindowBytes];
    int32_t pos_ = 0, end_ = 0;
    bool eof_ = false;
};

bool appendToChain(DgnChain* chain, const uint8_t* e, size_t n) {
    try {
        if (chain->blocks.empty() || chain->blocks.back().size() + n > kBlockBytes) {
            chain->blocks.emplace_back();
            chain->blocks.back().reserve(kBlockBytes);
        }
        std::vector<uint8_t>& b = chain->blocks.back();
        b.insert(b.end(), e, e + n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads the element body's pieces only where the element holds them.
struct Body {
    const uint8_t* e;
    size_t size;
    bool Has(size_t off, size_t n) const { return off + n <= size; }
    uint16_t Word(size_t off) const { return Has(off, 2) ? dgn_Word(e + off) : 0; }
    int32_t Long(size_t off) const { return Has(off, 4) ? dgn_Long(e + off) : 0; }
    int32_t Native(size_t off) const { return Has(off, 4) ? dgn_NativeLong(e + off) : 0; }
    double Vax(size_t off) const { return Has(off, 8) ? dgn_VaxToDouble(e + off) : 0.0; }
    double Fraction(size_t off) const { return Has(off, 4) ? dgn_Fraction(e + off) : 0.0; }
    uint8_t Byte(size_t off) const { return Has(off, 1) ? e[off] : 0; }
};

// A NUL-terminated name inside the element, at most `keep` characters.
std::string cString(const Body& b, size_t off, size_t keep) {
    std::string s;
    for (size_t i = off; i < b.size && b.e[i] != 0 && s.size() < keep; ++i) s.push_back(static_cast<char>(b.e[i]));
    return s;
}

// Vertex arrays hold what the element can carry, never more than its count says.
void readPoints(const Body& b, size_t off, int32_t count, bool threeD, DgnElement* out) {
    out->pointCount = count;
    size_t stride = threeD ? 12 : 8;
    size_t room = b.size > off ? (b.size - off) / stride : 0;
    size_t n = static_cast<size_t>(count) < room ? static_cast<size_t>(count) : room;
    try {
        out->points.resize(n);
    } catch (const std::bad_alloc&) {
        out->points.clear();
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t p = off + i * stride;
        out->points[i].x = b.Long(p);
        out->points[i].y = b.Long(p + 4);
        if (threeD) out->points[i].z = b.Long(p + 8);
    }
}

// A line-style-by-name linkage's key names a style of the design's name table; its value
// becomes the style id the line-style library made for that name.
void nameLineStyles(const DgnReader& r, DgnElement* out) {
    for (DgnLinkage& l : out->linkages) {
        if (l.userId != 31225) continue;
        const uint8_t key = static_cast<uint8_t>(l.value);
        l.value = 0;
        for (const DgnLineStyleName& n : r.lineStyles)
            if (n.key == key) {
                l.value = dgn_LineStyleByName(n.name.c_str());
                break;
            }
    }
}

void readLinkages(const Body& b, DgnElement* out) {
    if (!out->h.properties.attributes) return;
    size_t off = 32 + 2 * static_cast<size_t>(out->h.attributeIndex);
    while (b.Has(off, 2)) {
        uint16_t head = b.Word(off);
        if (head == 0) break;
        if (!(head & 0x1000)) {
            off += 8;  // a database linkage
            continue;
        }
        size_t words = head & 0xFF;
        if (words == 0 || !b.Has(off, 2 + 2 * words)) break;
        uint16_t id = b.Word(off + 2);
        DgnLinkage l;
        l.userData = true;
        l.words = static_cast<uint16_t>(words);
        l.userId = id;
        size_t keep = 0;
        switch (id) {
        case 65: keep = 6; break;
        case 31225: keep = 1; l.value = b.Byte(off + 4); break;
        case 32040: {
            // Read only inside the linkage: a short one keeps zeros for what it lacks.
            Body in{b.e, std::min(b.size, off + 2 + 2 * words)};
            size_t at = off + 4;
            DgnPattern& p = l.pattern;
            p.kind = in.Word(at);
            p.kept = in.Word(at + 2);
            p.spacing = in.Vax(at + 4);
            at += 12;
            if (p.kind != 7041 && p.kind != 8065) {
                p.angle = in.Vax(at);
                at += 8;
            }
            if (p.kind == 7055 || p.kind == 5007) {
                p.spacing2 = in.Vax(at);
                p.angle2 = in.Vax(at + 8);
                at += 16;
            }
            p.symbology = in.Word(at);
            p.keptDouble = in.Vax(at + 16);
            for (int i = 0; i < 3; ++i) p.keptWords[i] = in.Word(at + 24 + 2 * static_cast<size_t>(i));
            keep = words - 1;
            break;
        }
        case 32047: keep = 2; l.value = b.Word(off + 4); break;
        case 32980:
            keep = 4;  // the flags and the slant, two longs
            l.value = b.Word(off + 4);
            break;
        default: break;
        }
        if (keep) {
            if (keep > words - 1) keep = words - 1;
            for (size_t i = 0; i < keep; ++i) l.data.push_back(b.Word(off + 4 + 2 * i));
            try {
                out->linkages.insert(out->linkages.begin(), std::move(l));
            } catch (const std::bad_alloc&) {
                return;
            }
        }
        off += 2 + 2 * words;
    }
}

// The element loop takes only the levels shown and the units again; the whole view records
// come from the control scan.
// Level symbology (type 10) and the per-view dimension flags (type 66, level 9) take effect
// wherever they are parsed: the control scan meets them even where the element loop's type mask
// never hands them out.
void storeControl(DgnReader* r, const DgnHeader& h, const Body& b) {
    if (h.type == 10) {
        r->levelSymbologyFlags = b.Word(24);
        for (int i = 0; i < 63; ++i) r->levelSymbology[i] = static_cast<uint16_t>(b.Word(28 + 2 * i) & ~0x8u);
    } else if (h.type == 66 && h.level == 9) {
        for (int i = 0; i < 9; ++i) r->viewFlags[i] = b.Byte(52 + 120 * static_cast<size_t>(i)) & 1;
    }
}

void readHeaderElement(DgnReader* r, const Body& b, bool views) {
    for (int k = 0; k < 9; ++k) {
        size_t v = 46 + 118 * static_cast<size_t>(k);
        DgnView& view = r->views[k];
        for (int i = 0; i < 4; ++i) view.levels[i] = b.Word(v + 2 + 2 * i);
        if (!views) continue;
        view.flags = b.Word(v);
        for (int i = 0; i < 3; ++i) view.origin[i] = b.Long(v + 10 + 4 * i);
        for (int i = 0; i < 3; ++i) view.extent[i] = static_cast<uint32_t>(b.Long(v + 22 + 4 * i));
        for (int i = 0; i < 9; ++i) view.rotation[i] = b.Vax(v + 34 + 8 * i);
        view.conversion = b.Vax(v + 106);
        view.activeZ = static_cast<uint32_t>(b.Long(v + 114));
    }
    r->subPerMaster = b.Long(1112);
    r->uorPerSub = b.Long(1116);
    auto unit = [&](size_t off) {
        char s[3] = {static_cast<char>(b.Byte(off)), static_cast<char>(b.Byte(off + 1)), 0};
        if (s[0] == ' ' && s[1] == ' ') return std::string();
        return std::string(s, strnlen(s, 2));
    };
    r->masterUnit = unit(1120);
    r->subUnit = unit(1122);
}

int32_t clamp32(int64_t v);

DgnAssocSlot* findSlot(DgnReader* r, uint16_t id, uint16_t index, uint16_t option, uint16_t subType, uint8_t type,
                       int32_t angleKey = 0) {
    auto it = r->slotsById.find(id);
    if (it == r->slotsById.end()) return nullptr;
    for (size_t k : it->second) {
        DgnAssocSlot& s = r->slots[k];
        if (s.index == index && s.option == option && s.subType == subType && s.type == type && s.angleKey == angleKey)
            return &s;
    }
    return nullptr;
}

// Registers a slot once; the table grows only with what registers.
void registerSlot(DgnReader* r, uint16_t id, uint16_t index, uint16_t option, uint16_t subType, uint8_t type,
                  int32_t angleKey = 0) {
    if (findSlot(r, id, index, option, subType, type, angleKey)) return;
    DgnAssocSlot s;
    s.angleKey = angleKey;
    s.id = id;
    s.index = index;
    s.option = option;
    s.subType = subType;
    s.type = type;
    r->slots.push_back(s);
    r->slotsById[id].push_back(r->slots.size() - 1);
}

// A two-line slot is found through either line's id.
void registerLinePair(DgnReader* r, uint16_t id1, uint16_t id2) {
    if (findSlot(r, id1, id2, 0, 0, 2)) return;
    DgnAssocSlot s;
    s.id = id1;
    s.index = id2;
    s.type = 2;
    s.lineId[0] = id1;
    s.lineId[1] = id2;
    r->slots.push_back(s);
    r->slotsById[id1].push_back(r->slots.size() - 1);
    if (id2 != id1) r->slotsById[id2].push_back(r->slots.size() - 1);
}

DgnPoint midpoint(const DgnPoint& a, const DgnPoint& b) {
    return {clamp32((int64_t{a.x} + b.x) / 2), clamp32((int64_t{a.y} + b.y) / 2), clamp32((int64_t{a.z} + b.z) / 2)};
}

// An element carrying an association id fills the slots that wait for it.
void fillSlots(DgnReader* r, const DgnElement& e, uint16_t id) {
    r->idsPresent.insert(id);
    auto it = r->slotsById.find(id);
    if (it == r->slotsById.end()) return;
    const bool d3 = r->threeD;
    for (size_t k : it->second) {
        DgnAssocSlot& s = r->slots[k];
        const std::vector<DgnPoint>& p = e.points;
        bool ok = true;
        if (s.type == 2) {
            // Whichever line record carries this line's id takes its ends.
            if (e.h.type == 3 && p.size() >= 2)
                for (int j = 0; j < 2; ++j)
                    if (s.lineId[j] == id && !s.lineFound[j]) {
                        const int32_t v[4] = {p[0].x, p[0].y, p[1].x, p[1].y};
                        memcpy(s.line[j], v, sizeof v);
                        s.lineFound[j] = true;
                        break;
                    }
            s.found = s.lineFound[0] && s.lineFound[1];
            continue;
        }
        if (s.type == 4) {
            // Profile line k (index), point or segment l (sub-type), by the key (option).
            if (e.h.type != 36) continue;
            const auto& off = e.ml.offsets;
            const size_t line = s.index, l = s.subType;
            if (line >= off.size() || l >= off[line].size()) continue;
            if (s.option == 8) {
                s.point = off[line][l];
            } else {
                if (l + 1 >= off[line].size() || off.empty() || l + 1 >= off[0].size()) continue;
                const DgnPoint m = midpoint(off[line][l], off[line][l + 1]);
                const double f = s.angleKey / 2147483647.0;
                s.point = {clamp32(llround(m.x + f * (double(off[0][l + 1].x) - off[0][l].x))),
                           clamp32(llround(m.y + f * (double(off[0][l + 1].y) - off[0][l].y))), 0};
            }
            s.found = true;
            continue;
        }
        switch (e.h.type) {
        case 3:
            if (p.size() < 2) { ok = false; break; }
            if (s.type == 6) {
                const double f = s.option / 32767.0;
                s.point = {clamp32(llround(p[0].x + (double(p[1].x) - p[0].x) * f)),
                           clamp32(llround(p[0].y + (double(p[1].y) - p[0].y) * f)),
                           clamp32(llround(p[0].z + (double(p[1].z) - p[0].z) * f))};
            } else if (s.subType == 2) {
                s.point = s.index == 0 && s.option == 0 ? p[0] : s.index == 1 && s.option == 0 ? p[1] : midpoint(p[0], p[1]);
            } else {
                s.point = s.index == 0 && s.option == 0 ? p[0] : p[1];
            }
            break;
        case 4: case 6: case 11: case 21: case 22: {
            const size_t i = s.index;
            if (i >= p.size()) { ok = false; break; }
            const bool next = i + 1 < p.size();
            if (s.subType == 1) s.point = s.option == 0 || !next ? p[i] : p[i + 1];
            else if (s.subType == 2 || !d3) s.point = s.option == 0 || !next ? p[i] : s.option == 2 ? p[i + 1] : midpoint(p[i], p[i + 1]);
            else s.point = p[i];
            break;
        }
        case 15: case 16:
            s.point = {clamp32(llround(e.dorigin[0])), clamp32(llround(e.dorigin[1])), clamp32(llround(e.dorigin[2]))};
            s.primary = e.primary;
            s.secondary = e.secondary;
            s.rotation = e.rotation;
            memcpy(s.origin, e.dorigin, sizeof s.origin);
            break;
        case 2: case 7: case 17: case 34: case 35: case 37:
            if (s.index != 0 || s.option != 0) { ok = false; break; }
            s.point = e.origin;
            break;
        default: ok = false; break;
        }
        if (ok) s.found = true;
    }
}

uint16_t associationIdOf(const DgnElement& e) {
    if (e.h.type == 35 && e.associationId != 0) return e.associationId;
    for (const DgnLinkage& l : e.linkages)
        if (l.userId == 32047) return l.data.empty() ? 0 : l.data[0];
    return 0;
}

// Values derived from stored ones saturate rather than wrap.
int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// The text origin and angle of the kinds that place their text from their points.
void dimensionText(const DgnReader* r, DgnElement* out) {
    DgnElement::Dimension& d = out->dim;
    const int32_t n = static_cast<int32_t>(d.xyz.size());
    switch (d.kind) {
    case 1: case 2: case 9: case 15: {
        if (n < 1) break;
        d.textOrigin = d.xyz[0];
        d.textOrigin.x = clamp32(int64_t{d.textOrigin.x} + d.textOffset);
        // Row 1 and row 2 of column 1: a 2 x 2 matrix in 2D, a quaternion (w, x, y, z) in 3D.
        double r11 = d.rotation[0], r21 = d.rotation[2];
        if (r->threeD) {
            const double w = d.rotation[0] / 2147483647.0, x = d.rotation[1] / 2147483647.0,
                         y = d.rotation[2] / 2147483647.0, z = d.rotation[3] / 2147483647.0;
            r11 = 1 - 2 * (y * y + z * z);
            r21 = 2 * (x * y + w * z);
        }
        int32_t degrees = static_cast<int32_t>(atan2(r21, r11) * 180.0 / M_PI);
        if (degrees >= 180) degrees += 180;
        d.textAngle = degrees * 360000;
        break;
    }
    case 11: case 12: case 17: case 18: case 53: {
        if (n < 2) break;
        const DgnPoint& a = d.xyz[static_cast<size_t>(n - 2)];
        const DgnPoint& b = d.xyz[static_cast<size_t>(n - 1)];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        int32_t degrees = static_cast<int32_t>(atan2(dy, dx) * 180.0 / M_PI);
        if ((dy >= 0 && dx < 0) || (dy < 0 && dx <= 0)) degrees += 180;
        d.textAngle = degrees * 360000;
        d.textOrigin = a;
        if (d.kind != 53 && d.pointFlags.size() > 1 && (d.pointFlags[1] & 2)) {
            d.textOrigin.x = clamp32(int64_t{d.textOrigin.x} + d.xyz[0].x);
            d.textOrigin.y = clamp32(int64_t{d.textOrigin.y} + d.xyz[0].y);
            d.textOrigin.z = clamp32(int64_t{d.textOrigin.z} + d.xyz[0].z);
        }
        break;
    }
    default: break;
    }
}

// A computed coordinate as a saturated 32-bit one; NaN gives 0.
int32_t toCoordinate(double v) {
    if (!(v == v)) return 0;
    return clamp32(static_cast<int64_t>(std::clamp(v, -9.2e18, 9.2e18)));
}

// The offset lines of a multi-line: every profile line's points beside the work line, mitred
// where the work line turns and cut by the cap lines at its open ends, with its gaps.
void multiLineOffsets(DgnElement::MultiLine* m) {
    const std::vector<DgnPoint>& p = m->points;
    const size_t n = p.size();
    m->offsets.clear();
    m->gaps.clear();
    if (n == 0) return;
    const double deg = M_PI / 180.0;
    // The direction of the segment from point j to point j + 1, in radians.
    auto segment = [&](size_t j, size_t k) {
        return (90.0 - atan2(double(p[j].x) - p[k].x, double(p[j].y) - p[k].y) * 180.0 / M_PI) * deg;
    };
    std::vector<double> seg(n > 1 ? n - 1 : 0);
    for (size_t j = 0; j + 1 < n; ++j) seg[j] = segment(j, j + 1);
    const double before = m->closed && n > 1 ? segment(n - 1, 0) : m->startCap * deg;
    const double after = m->closed && n > 1 ? segment(0, 1) : m->endCap * deg;
    for (const DgnElement::MultiLine::Profile& profile : m->profiles) {
        const double d = profile.offset;
        std::vector<DgnPoint> line(n);
        std::vector<DgnElement::MultiLine::Gap> gaps;
        for (size_t j = 0; j < n; ++j) {
            const double in = j == 0 ? (n > 1 ? seg[0] : before) : seg[j - 1];
            const double out = j + 1 < n ? seg[j] : (n > 1 ? seg[n - 2] : after);
            double x = p[j].x + d * sin(in), y = p[j].y - d * cos(in);
            // The corner where this offset line meets the next (or the cap line at an end).
            const bool end = !m->closed && (j == 0 || j + 1 == n);
            if (end) {
                const double cap = j == 0 ? before : after;
                const double turn = sin(in - cap);
                if (fabs(turn) > 1e-7) {
                    const double t = d / turn;
                    x = p[j].x + t * cos(cap);
                    y = p[j].y + t * sin(cap);
                }
            } else {
                const double a = j == 0 ? before : in, b = j == 0 ? (n > 1 ? seg[0] : after) : out;
                const double turn = sin(b - a);
                if (fabs(turn) > 1e-7) {
                    // Both offset lines at distance d: X.n = P.n + d for the normals of a and b.
                    const double n1x = sin(a), n1y = -cos(a), n2x = sin(b), n2y = -cos(b);
                    const double c1 = p[j].x * n1x + p[j].y * n1y + d, c2 = p[j].x * n2x + p[j].y * n2y + d;
                    const double det = n1x * n2y - n1y * n2x;
                    if (fabs(det) > 1e-7) {
                        x = (c1 * n2y - c2 * n1y) / det;
                        y = (n1x * c2 - n2x * c1) / det;
                    }
                }
            }
            line[j] = {toCoordinate(x), toCoordinate(y), 0};
        }
        if (m->closed && n > 1) line[n - 1] = line[0];
        // Gaps on the segment that starts at each point, from its break records.
        size_t at = 0;  // every profile line takes the points' break records
        for (size_t j = 0; j < n && j < m->breakCounts.size(); ++j) {
            // The segments' angles point from each point back to the one before it; a gap lies
            // on the segment ahead, so it runs the opposite way.
            const double dir = (j + 1 < n ? seg[j] : (n > 1 ? seg[n - 2] : after)) + M_PI;
            for (int g = 0; g < m->breakCounts[j]; ++g, ++at) {
                if (3 * at + 2 >= m->breaks.size()) break;
                if (g >= 100) continue;
                const double from = m->breaks[3 * at + 1], length = m->breaks[3 * at + 2];
                DgnElement::MultiLine::Gap gap;
                gap.point = static_cast<int32_t>(j);
                gap.mask = static_cast<uint32_t>(m->breaks[3 * at]);
                if (j + 1 < n)
                    gap.ends = from + length < hypot(double(p[j + 1].x) - p[j].x, double(p[j + 1].y) - p[j].y);
                const double x0 = line[j].x + from * cos(dir), y0 = line[j].y + from * sin(dir);
                gap.from = {toCoordinate(x0), toCoordinate(y0), 0};
                const double x1 = x0 + length * cos(dir), y1 = y0 + length * sin(dir);
                gap.to = {toCoordinate(x1), toCoordinate(y1), 0};
                gaps.push_back(gap);
            }
        }
        m->offsets.push_back(std::move(line));
        m->gaps.push_back(std::move(gaps));
    }
}

// An associated dimension point's record at `p`. Types 1, 6 and 7 (and 3 marked as a vertex)
// find a vertex of their target, 2 the meeting of two lines, 3 a point on an arc, 4 a point of
// a multi-line's offset line; type 5 and others leave the point at (0, 0).
struct PointLink {
    uint16_t id, index, option, sub;
    uint8_t type;
    bool vertex;
    int32_t angleKey;
    // Type 2 names its second line in the word at 4; type 4 keys a profile line, a key and a
    // point in the word at 8.
    uint16_t line2() const { return index; }
    uint16_t mlLine() const { return (sub >> 8) & 15; }
    uint16_t mlKey() const { return (sub >> 4) & 15; }
    uint16_t mlPoint() const { return sub & 15; }
};

PointLink pointLink(const Body& b, size_t p) {
    PointLink l{b.Word(p), b.Word(p + 4), b.Word(p + 6), b.Word(p + 8), b.Byte(p + 11), false, 0};
    if (l.type == 3 && l.sub == 1) l.type = 1;
    l.vertex = l.type == 1 || l.type == 6 || l.type == 7;
    l.angleKey = l.type == 3 || l.type == 4 ? b.Native(p + 4) : 0;
    return l;
}

// The first pass registers the target an associated point will take its place from.
void registerPoint(DgnReader* r, const Body& b, size_t p) {
    if (!(b.Word(p + 18) & 1)) return;
    const PointLink l = pointLink(b, p);
    if (l.vertex) registerSlot(r, l.id, l.index, l.option, l.sub, l.type);
    else if (l.type == 3) registerSlot(r, l.id, 0, 0, 0, 3, l.angleKey);
    else if (l.type == 2) registerLinePair(r, l.id, l.line2());
    else if (l.type == 4) registerSlot(r, l.id, l.mlLine(), l.mlKey(), l.mlPoint(), 4, l.angleKey);
}

// Every point record and option block is checked against the element's length: what the
// element cannot hold is cut.
void parseDimension(DgnReader* r, const Body& b, DgnElement* out) {
    DgnElement::Dimension& d = out->dim;
    // The measuring pass keeps no point and no field: it registers the associated points'
    // targets only.
    if (r->measuring && r->pass == 1) {
        const size_t room = b.size > 136 ? (b.size - 136) / 20 : 0;
        const size_t n = std::min<size_t>(std::min((b.Word(48) >> 8) & 0x7F, 50), room);
        for (size_t i = 0; i < n; ++i) registerPoint(r, b, 136 + 20 * i);
        return;
    }
    const uint16_t sym = out->h.symbology;
    d.colour = static_cast<uint8_t>(sym >> 8);
    d.weight = static_cast<uint8_t>((sym >> 3) & 31);
    d.style = static_cast<uint8_t>(sym & 7);
    const uint16_t w46 = b.Word(46);
    d.kind = static_cast<uint8_t>((w46 >> 8) & 0x3F);
    d.flag0 = w46 & 1;
    d.flag1 = (w46 >> 1) & 1;
    d.declaredPoints = (b.Word(48) >> 8) & 0x7F;
    d.optionBlocks = b.Word(50);
    d.symbology = b.Word(52);
    d.textWidth = b.Native(56);
    d.textHeight = b.Native(60);
    d.textColour = static_cast<uint8_t>(b.Word(64) >> 8);
    d.textFont = static_cast<uint8_t>(b.Word(64));
    d.scale = b.Vax(36);
    d.accuracy = b.Word(68);
    d.angleFormat = b.Word(70);
    d.witnessOffset = b.Native(72);
    d.witnessExtension = b.Native(76);
    d.textLift = b.Native(80);
    d.textGap = b.Native(84);
    d.textMargin = b.Native(88);
    d.terminatorLength = b.Native(92);
    d.terminatorHeight = b.Native(96);
    d.stackOffset = b.Native(100);
    if (d.stackOffset == 0)
        d.stackOffset = clamp32((d.kind == 7 || d.kind == 8) ? 2 * int64_t{d.textHeight}
                                                             : int64_t{d.textLift} + 2 * int64_t{d.textHeight});
    d.centreSize = b.Native(104);
    if (d.centreSize == 0) d.centreSize = d.terminatorHeight != 0 ? d.terminatorHeight : 1000;
    for (int i = 0; i < 4; ++i) d.flagWords[i] = b.Word(108 + 2 * static_cast<size_t>(i));
    for (int i = 0; i < 4; ++i) d.rotation[i] = b.Native(120 + 4 * static_cast<size_t>(i));
    int32_t n = std::min(d.declaredPoints, 50);
    const size_t room = b.size > 136 ? (b.size - 136) / 20 : 0;
    if (static_cast<size_t>(n) > room) n = static_cast<int32_t>(room);
    d.points = n;
    try {
        d.xyz.resize(static_cast<size_t>(n));
        d.heights.resize(static_cast<size_t>(n));
        d.pointFlags.resize(static_cast<size_t>(n));
        d.associated.resize(static_cast<size_t>(n));
        d.texts.resize(3 * static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        d.points = 0;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const size_t p = 136 + 20 * static_cast<size_t>(i);
        const uint16_t pointFlags = b.Word(p + 18);
        d.pointFlags[static_cast<size_t>(i)] = pointFlags;
        d.associated[static_cast<size_t>(i)] = pointFlags & 1;
        d.xyz[static_cast<size_t>(i)] = {b.Native(p), b.Native(p + 4), b.Native(p + 8)};
        d.heights[static_cast<size_t>(i)] = b.Native(p + 12);
        if (!(pointFlags & 1)) continue;
        if (r->pass == 1) {
            registerPoint(r, b, p);
            continue;
        }
        const PointLink l = pointLink(b, p);
        const uint16_t id = l.id;
        DgnPoint at;
        if (l.type == 2) {
            const DgnAssocSlot* slot = findSlot(r, id, l.line2(), 0, 0, 2);
            int32_t x = 0, y = 0;
            // Lines of equal slope meet nowhere: the point stays at (0, 0), not drawn.
            if (slot && slot->found && dgn_IntersectLines(slot->line[0], slot->line[1], &x, &y)) at = {x, y, 0};
        } else if (l.type == 4) {
            const DgnAssocSlot* slot = findSlot(r, id, l.mlLine(), l.mlKey(), l.mlPoint(), 4, l.angleKey);
            if (slot && slot->found) at = {slot->point.x, slot->point.y, 0};
        } else if (l.vertex) {
            const DgnAssocSlot* slot = findSlot(r, id, l.index, l.option, l.sub, l.type);
            if (slot && slot->found) at = r->threeD ? slot->point : DgnPoint{slot->point.x, slot->point.y, 0};
        } else if (l.type == 3) {
            // On the arc: the first slot of the target gives its axes, rotation and origin.
            auto it = r->slotsById.find(id);
            const DgnAssocSlot* first = it == r->slotsById.end() || it->second.empty() ? nullptr : &r->slots[it->second[0]];
            if (first && first->found) {
                if (r->threeD) {
                    at = first->point;
                } else {
                    const double a = (double(l.angleKey) + first->rotation) / 360000.0 * M_PI / 180.0;
                    at = {clamp32(llround(first->origin[0] + first->primary * cos(a))),
                          clamp32(llround(first->origin[1] + first->secondary * sin(a))), 0};
                }
            }
        }
        d.xyz[static_cast<size_t>(i)] = at;
        if (at.x == 0 && at.y == 0) d.notDrawn = true;
    }
    // The measuring pass takes a dimension's range and its associations, never its texts.
    if (r->measuring) return;
    if (n >= 2) {
        d.textOffset = b.Native(136 + 20 + 12);
        d.justificationCode = b.Word(136 + 20 + 18);
    }
    // Option blocks: a known type and length, inside the element, or the parse stops.
    size_t off = 136 + 20 * static_cast<size_t>(n);
    static const uint16_t kKnown[] = {0x0110, 0x020A, 0x0302, 0x0402, 0x0504, 0x0604, 0x0702, 0x0804, 0x0908, 0x0B04};
    const size_t attributes = out->h.properties.attributes ? 32 + 2 * static_cast<size_t>(out->h.attributeIndex) : b.size;
    const size_t limit = std::min(attributes, b.size);
    for (uint16_t k = 0; k < d.optionBlocks; ++k) {
        if (off + 2 > limit) break;
        const uint16_t head = b.Word(off);
        if (std::find(std::begin(kKnown), std::end(kKnown), head) == std::end(kKnown)) break;
        const size_t words = head & 0xFF, type = head >> 8;
        if (off + 2 * words > limit) break;
        for (size_t i = 0; i < words && i < 16; ++i) d.setBlockWord(type, i, b.Word(off + 2 * i));
        if (type >= 2 && type <= 8) d.blockPresent[type] = true;
        off += 2 * words;
    }
    // The points' texts: one string per set text flag, while bytes are left.
    const uint16_t w108 = d.flagWords[0];
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t f = d.pointFlags[static_cast<size_t>(i)];
        bool flags[3];
        if (!(w108 & 0x80)) flags[0] = f & 0x100, flags[1] = false, flags[2] = false;
        else if (!(w108 & 0x100)) flags[0] = f & 0x100, flags[1] = f & 0x200, flags[2] = f & 0x400;
        else flags[0] = false, flags[1] = f & 0x100, flags[2] = f & 0x200;
        for (int t = 0; t < 3; ++t) {
            if (!flags[t] || off >= limit) continue;
            size_t end = off;
            while (end < limit && b.e[end] != 0) ++end;
            d.texts[3 * static_cast<size_t>(i) + static_cast<size_t>(t)].assign(reinterpret_cast<const char*>(b.e + off), end - off);
            off = end + 1;
        }
    }
    d.textSize[0] = d.textWidth;
    const double tall = d.textHeight * 166.6667;
    d.textSize[1] = tall >= 2147483647.0 ? INT32_MAX : tall <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(tall);
    d.justification = d.justificationCode == 0x80 ? 6 : d.justificationCode == 0xC0 ? 12 : 0;
    dimensionText(r, out);
}

void parseBody(DgnReader* r, const Body& b, DgnElement* out, bool d3) {
    switch (out->h.type) {
    case 3: {
        out->pointCount = 2;
        out->points.resize(2);
        size_t stride = d3 ? 12 : 8;
        for (int i = 0; i < 2; ++i) {
            size_t p = 36 + stride * static_cast<size_t>(i);
            out->points[i].x = b.Long(p);
            out->points[i].y = b.Long(p + 4);
            if (d3) out->points[i].z = b.Long(p + 8);
        }
        break;
    }
    case 4:
    case 6:
    case 11:
    case 21:
    case 22: readPoints(b, 38, b.Word(36), d3, out); break;
    case 2:
        out->totalLength = b.Word(36);
        out->name = static_cast<uint32_t>(b.Long(38));
        out->cellClass = b.Word(42);
        for (int i = 0; i < 4; ++i) out->levelsUsed[i] = b.Word(44 + 2 * i);
        if (d3) {
            for (int i = 0; i < 6; ++i) out->cellRange[i] = b.Long(52 + 4 * i);
            for (int i = 0; i < 9; ++i) out->matrix[i] = b.Fraction(76 + 4 * i);
            out->origin = {b.Long(112), b.Long(116), b.Long(120)};
        } else {
            out->cellRange[0] = b.Long(52);
            out->cellRange[1] = b.Long(56);
            out->cellRange[3] = b.Long(60);
            out->cellRange[4] = b.Long(64);
            for (int i = 0; i < 4; ++i) out->matrix[i] = b.Fraction(68 + 4 * i);
            out->origin = {b.Long(84), b.Long(88), 0};
        }
        break;
    case 7:
        out->totalLength = b.Word(36);
        out->textCount = b.Word(38);
        out->nodeNumber = b.Word(40);
        out->maxLength = b.Byte(42);
        out->maxUsed = b.Byte(43);
        out->font = b.Byte(44);
        out->justification = b.Byte(45);
        out->lineSpacing = b.Long(46);
        out->lengthMultiplier = b.Long(50);
        out->heightMultiplier = b.Long(54);
        if (d3) {
            for (int i = 0; i < 4; ++i) out->quaternion[i] = b.Fraction(58 + 4 * i);
            out->origin = {b.Long(74), b.Long(78), b.Long(82)};
        } else {
            out->rotation = b.Long(58);
            out->origin = {b.Long(62), b.Long(66), 0};
        }
        break;
    case 12:
    case 14:
    case 18:
    case 19:
        out->totalLength = b.Word(36);
        out->componentCount = b.Word(38);
        if (out->h.type >= 18) {
            out->maxLength = b.Byte(40);
            out->maxUsed = b.Byte(41);
            for (int i = 0; i < 4; ++i) out->kept[i] = b.Word(42 + 2 * i);
        } else {
            for (int i = 0; i < 4; ++i) out->kept[i] = b.Word(40 + 2 * i);
        }
        break;
    case 15:
        out->primary = b.Vax(36);
        out->secondary = b.Vax(44);
        if (d3) {
            for (int i = 0; i < 4; ++i) out->quaternion[i] = b.Fraction(52 + 4 * i);
            for (int i = 0; i < 3; ++i) out->dorigin[i] = b.Vax(68 + 8 * i);
        } else {
            out->primary = fabs(out->primary);
            out->secondary = fabs(out->secondary);
            out->rotation = b.Long(52);
            out->dorigin[0] = b.Vax(56);
            out->dorigin[1] = b.Vax(64);
        }
        break;
    case 16:
        out->start = b.Long(36);
        out->sweep = b.Long(40);
        out->primary = b.Vax(44);
        out->secondary = b.Vax(52);
        if (d3) {
            out->startRadians = out->start * M_PI / 648000.0;
            out->sweepRadians = out->sweep * M_PI / 648000.0;
            for (int i = 0; i < 4; ++i) out->quaternion[i] = b.Fraction(60 + 4 * i);
            for (int i = 0; i < 3; ++i) out->dorigin[i] = b.Vax(76 + 8 * i);
        } else {
            out->primary = fabs(out->primary);
            out->secondary = fabs(out->secondary);
            out->rotation = b.Long(60);
            out->dorigin[0] = b.Vax(64);
            out->dorigin[1] = b.Vax(72);
        }
        break;
    case 17: {
        out->font = b.Byte(36);
        out->justification = b.Byte(37);
        out->lengthMultiplier = b.Long(38);
        out->heightMultiplier = b.Long(42);
        size_t chars;
        if (d3) {
            for (int i = 0; i < 4; ++i) out->quaternion[i] = b.Fraction(46 + 4 * i);
            out->origin = {b.Long(62), b.Long(66), b.Long(70)};
            out->charCount = b.Byte(74);
            out->fieldCount = b.Byte(75);
            chars = 76;
        } else {
            out->rotation = b.Long(46);
            out->origin = {b.Long(50), b.Long(54), 0};
            out->charCount = b.Byte(58);
            out->fieldCount = b.Byte(59);
            chars = 60;
        }
        // Characters and fields past the element's end are cut, not read.
        size_t room = b.size > chars ? b.size - chars : 0;
        size_t n = out->charCount < room ? out->charCount : room;
        out->text.assign(reinterpret_cast<const char*>(b.e + chars), strnlen(reinterpret_cast<const char*>(b.e + chars), n));
        if (!d3) {
            size_t at = chars + n;
            size_t fieldRoom = b.size > at ? (b.size - at) / 3 : 0;
            size_t m = out->fieldCount < fieldRoom ? out->fieldCount : fieldRoom;
            out->fields.assign(b.e + at, b.e + at + 3 * m);
        }
        break;
    }
    case 33: parseDimension(r, b, out); break;
    case 36: {
        // Profiles, points and breaks as far as the element holds them.
        DgnElement::MultiLine& m = out->ml;
        m.startCap = b.Vax(36);
        m.endCap = b.Vax(44);
        m.profileCount = b.Byte(55);
        m.pointCount = b.Byte(56);
        m.closed = b.Word(60) & 1;
        for (int i = 0; i < 3; ++i) {
            m.capSymbology[i] = static_cast<uint16_t>(b.Word(72 + 4 * static_cast<size_t>(i)) & ~0x8u);
            m.capFlags[i] = b.Word(74 + 4 * static_cast<size_t>(i));
        }
        m.associationId = b.Byte(104);
        size_t off = 108;
        for (int i = 0; i < m.profileCount && b.Has(off, 8); ++i, off += 8)
            m.profiles.push_back({b.Native(off), static_cast<uint16_t>(b.Word(off + 4) & ~0x8u), b.Word(off + 6)});
        off = 108 + 8 * static_cast<size_t>(m.profileCount);
        size_t breaks = 0;
        for (int i = 0; i < m.pointCount && b.Has(off, 16); ++i, off += 16) {
            m.points.push_back({b.Native(off), b.Native(off + 4), 0});
            m.breakCounts.push_back(b.Byte(off + 14));
            breaks += b.Byte(off + 14);
        }
        off = 108 + 8 * static_cast<size_t>(m.profileCount) + 16 * static_cast<size_t>(m.pointCount);
        for (size_t i = 0; i < breaks && b.Has(off, 12); ++i, off += 12)
            for (int k = 0; k < 3; ++k) m.breaks.push_back(b.Native(off + 4 * static_cast<size_t>(k)));
        multiLineOffsets(&m);
        break;
    }
    case 37: {
        out->keptWord = b.Word(36);
        out->tagKind = b.Word(42);
        out->associationId = b.Word(44);
        if (d3) {
            out->origin = {b.Native(56), b.Native(60), b.Native(64)};
        } else if (out->tagKind == 0 || out->tagKind == 8) {
            out->origin = {b.Native(44), b.Native(48), 0};
        } else {
            out->origin = {b.Native(56), b.Native(60), 0};
        }
        out->valueType = b.Byte(74);
        out->lengthMultiplier = b.Native(108);
        out->heightMultiplier = b.Native(112);
        if (d3) {
            for (int i = 0; i < 4; ++i) out->quaternion[i] = b.Native(116 + 4 * static_cast<size_t>(i)) / 2147483647.0;
        } else {
            out->rotation = b.Native(116);
        }
        out->font = b.Byte(144);
        out->justification = b.Byte(145);
        if (!d3 && out->tagKind != 11) out->justification = 1;
        const uint8_t n = b.Byte(150);
        out->keptByte = b.Byte(151);
        if (out->tagKind == 15 || (!d3 && out->tagKind == 13)) break;
        if (out->valueType == 1) {
            out->text = cString(b, 154, n);
        } else if (out->valueType == 3 && b.Has(154, 4)) {
            out->text = std::to_string(b.Native(154));
        } else if (out->valueType == 4 && b.Has(154, 8)) {
            char buf[64];
            // Six places, the zeros after the last digit that counts dropped.
            if (dgn_FormatNumber(buf, sizeof buf, b.Vax(154), 6, 0)) out->text = buf;
        }
        out->charCount = static_cast<uint8_t>(std::min<size_t>(out->text.size(), 255));
        break;
    }
    case 23:
        if (!d3) break;
        out->keptWord = b.Word(36);
        for (int i = 0; i < 4; ++i) out->quaternion[i] = b.Fraction(38 + 4 * i);
        for (int i = 0; i < 3; ++i) out->centre1[i] = b.Vax(54 + 8 * i);
        out->radius1 = b.Vax(78);
        for (int i = 0; i < 3; ++i) out->centre2[i] = b.Vax(86 + 8 * i);
        out->radius2 = b.Vax(110);
        break;
    case 24:
        out->descriptionWords = b.Long(36);
        out->flagsU = b.Byte(40);
        out->curveType = b.Byte(41);
        out->polesU = b.Word(42);
        out->knotsU = b.Word(44);
        out->rulesU = b.Word(46);
        out->flagsV = b.Byte(48);
        out->keptByte = b.Byte(49);
        out->polesV = b.Word(50);
        out->knotsV = b.Word(52);
        out->rulesV = b.Word(54);
        out->boundaries = b.Word(56);
        break;
    case 25:
        out->boundaryNumber = b.Word(36);
        readPoints(b, 40, b.Word(38), false, out);
        break;
    case 26:
    case 28: {
        size_t n = b.size > 36 ? (b.size - 36) / 4 : 0;
        out->pointCount = static_cast<int32_t>(n);
        try {
            out->values.resize(n);
        } catch (const std::bad_alloc&) {
            break;
        }
        for (size_t i = 0; i < n; ++i) out->values[i] = b.Long(36 + 4 * i);
        break;
    }
    case 27:
        out->descriptionWords = b.Long(36);
        out->flagsU = b.Byte(40);
        out->curveType = b.Byte(41);
        out->polesU = b.Word(42);
        out->knotsU = b.Word(44);
        break;
    case 34:
        out->totalLength = b.Word(36);
        out->keptWord = b.Word(42);
        out->nativeKept[0] = b.Native(44);
        out->nativeKept[1] = b.Native(48);
        for (int i = 0; i < 6; ++i) out->cellRange[i] = b.Long(52 + 4 * i);
        for (int i = 0; i < 9; ++i) out->matrix[i] = b.Fraction(76 + 4 * i);
        out->origin = {b.Long(112), b.Long(116), b.Long(120)};
        out->cellName = cString(b, 164, 19);
        break;
    case 35:
        out->totalLength = b.Word(36);
        out->componentCount = b.Word(42);
        if (d3) {
            out->keptWord = b.Word(44);
            for (int i = 0; i < 6; ++i) out->nativeKept[i] = b.Native(52 + 4 * i);
            for (int i = 0; i < 9; ++i) out->dmatrix[i] = b.Vax(76 + 8 * i);
            out->origin = {b.Native(148), b.Native(152), b.Native(156)};
        } else {
            for (int i = 0; i < 4; ++i) out->nativeKept[i] = b.Native(44 + 4 * i);
            out->nativeKept[4] = b.Native(64);
            out->nativeKept[5] = b.Native(68);
            for (int i = 0; i < 4; ++i) out->dmatrix[i] = b.Vax(76 + 8 * i);
            out->origin = {b.Native(148), b.Native(152), 0};
        }
        out->associationId = b.Word(160);
        out->cellName = cString(b, 164, 21);
        break;
    case 87: {
        out->descriptionWords = b.Long(36);
        out->rasterFlags = b.Word(40);
        out->foreground = b.Byte(42);
        out->keptByte = b.Byte(43);
        out->width = b.Word(44);
        out->height = b.Word(46);
        out->pixelSize = b.Vax(60);
        out->origin = {b.Long(68), b.Long(72), b.Long(76)};
        readPoints(b, 82, b.Word(80), d3, out);
        break;
    }
    case 88:
        out->keptWord = b.Word(36);
        out->keptByte = b.Byte(38);
        out->curveType = b.Byte(39);
        out->colourWord = b.Word(40);
        out->lineNumber = b.Word(42);
        out->pixelCount = b.Word(44);
        if (b.size > 46) out->runs.assign(b.e + 46, b.e + b.size);
        break;
    case 90:
        out->colourWord = b.Word(36);
        out->kept[0] = b.Word(38);
        out->kept[1] = b.Word(40);
        out->fileName = cString(b, 42, 67);
        for (int i = 0; i < 3; ++i) out->dorigin[i] = b.Vax(114 + 8 * i);
        for (int i = 0; i < 3; ++i) out->extent[i] = b.Vax(138 + 8 * i);
        break;
    default:
        out->raw.assign(b.e, b.e + b.size);
        if (out->h.type == 9 && out->h.level == 8) readHeaderElement(r, b, false);
        else storeControl(r, out->h, b);
        return;
    }
}

// A 2D record in the layout of its 3D form: z = 0, an angle as a quaternion about z, a 2 x 2
// matrix in the upper left of a 3 x 3 one.
void rewriteInto3D(DgnElement* e) {
    switch (e->h.type) {
    case 2: case 3: case 4: case 6: case 7: case 11: case 15: case 16: case 17: case 21: case 22: case 35: case 37:
    case 87:
        break;
    default:
        return;
    }
    e->h.range[2] = e->h.range[5] = 0;
    for (DgnPoint& p : e->points) p.z = 0;
    e->origin.z = 0;
    e->dorigin[2] = 0;
    auto toQuaternion = [&](int32_t angle) {
        const double half = angle / 360000.0 * M_PI / 180.0 / 2.0;
        e->quaternion[0] = cos(half);
        e->quaternion[1] = e->quaternion[2] = 0;
        e->quaternion[3] = sin(half);
    };
    auto toThree = [](double* m) {
        const double t11 = m[0], t12 = m[1], t21 = m[2], t22 = m[3];
        const double out[9] = {t11, t12, 0, t21, t22, 0, 0, 0, 1.0};
        memcpy(m, out, sizeof out);
    };
    switch (e->h.type) {
    case 2: toThree(e->matrix); break;
    case 35: toThree(e->dmatrix); break;
    case 7: case 15: case 17: toQuaternion(e->rotation); break;
    case 16:
        toQuaternion(e->rotation);
        e->startRadians = e->start * M_PI / 648000.0;
        e->sweepRadians = e->sweep * M_PI / 648000.0;
        break;
    default: break;
    }
}

// A tag waits for its target in the first pass and moves by it in the second; every element
// with an association id fills what waits for it.
void associate(DgnReader* r, DgnElement* e) {
    if (e->h.type == 37 && e->associationId != 0) {
        if (r->pass == 1) {
            registerSlot(r, e->associationId, 0, 0, 0, 0);
        } else {
            const DgnAssocSlot* s = findSlot(r, e->associationId, 0, 0, 0, 0);
            if (!r->idsPresent.count(e->associationId)) e->h.deleted = 1;
            if (s && s->found) {
                e->origin.x = clamp32(int64_t{e->origin.x} + s->point.x);
                e->origin.y = clamp32(int64_t{e->origin.y} + s->point.y);
                if (r->threeD) e->origin.z = clamp32(int64_t{e->origin.z} + s->point.z);
            }
        }
    }
    const uint16_t id = associationIdOf(*e);
    if (id != 0) fillSlots(r, *e, id);
}

}  // namespace

int32_t DgnMemoryInput::Read(uint8_t* buf, int32_t n) {
    if (n <= 0 || pos_ >= size_) return 0;
    size_t k = size_ - pos_ < static_cast<size_t>(n) ? size_ - pos_ : static_cast<size_t>(n);
    memcpy(buf, data_ + pos_, k);
    pos_ += k;
    return static_cast<int32_t>(k);
}

void dgn_DefaultColours(uint8_t t[256][3]) {
    static const uint32_t first[16] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                                       0xFF00FF, 0xFF7F00, 0x00FFFF, 0x404040, 0xC0C0C0, 0xFE0060,
                                       0xA0E000, 0x00FEA0, 0x8000A0, 0xB0B0B0};
    auto put = [&](int i, uint32_t c) {
        t[i][0] = static_cast<uint8_t>(c >> 16);
        t[i][1] = static_cast<uint8_t>(c >> 8);
        t[i][2] = static_cast<uint8_t>(c);
    };
    for (int i = 0; i < 16; ++i) put(i, first[i]);
    for (int k = 0; k < 15; ++k) {
        uint32_t v = 240 - 15 * static_cast<uint32_t>(k), o = 122 - 5 * static_cast<uint32_t>(k);
        const uint32_t row[8] = {v << 8 | v, v << 16 | v << 8 | v, v, v << 8, v << 16, v << 16 | v << 8, v << 16 | v,
                                 v << 16 | o << 8};
        for (int j = 0; j < 16; ++j) put(16 + 16 * k + j, row[j % 8]);
    }
    put(255, 0xC0C0C0);
}

int32_t dgn_LoadFile(DgnReader* r, int32_t index, DgnInput* input) {
    if (!r || !input || index < 0 || index > 255) return kDgnErrNotDone;
    try {
        // Slots never move while a walk of another file holds a pointer into its blocks.
        r->files.reserve(256);
        if (r->files.size() <= static_cast<size_t>(index)) r->files.resize(static_cast<size_t>(index) + 1);
    } catch (const std::bad_alloc&) {
        return kDgnErrNotDone;
    }
    DgnChain& chain = r->files[static_cast<size_t>(index)];
    chain = DgnChain();
    chain.loaded = true;
    std::unique_ptr<Window> w(new (std::nothrow) Window(input));
    if (!w) {
        chain.endCode = kDgnEndNoMemory;
        return kDgnErrNotDone;
    }
    bool first = true;
    for (;;) {
        if (!w->Need(2)) {
            chain.endCode = kDgnEndOfFile;
            break;
        }
        uint16_t w0 = dgn_Word(w->At());
        if (w0 == 0xFFFF) {
            appendToChain(&chain, w->At(), 2);
            chain.endCode = kDgnEndOfDesign;
            break;
        }
        if (!w->Need(4)) {
            chain.endCode = kDgnEndOfFile;
            break;
        }
        uint16_t wtf = dgn_Word(w->At() + 2);
        // Longer than any element, or running past the file: nothing after it can be trusted.
        if (wtf > kDgnMaxWordsToFollow) {
            chain.endCode = kDgnEndInvalidLength;
            break;
        }
        int32_t n = 2 * wtf + 4;
        if (!w->Need(n)) {
            chain.endCode = kDgnEndInvalidLength;
            break;
        }
        if (first) {
            int type = (w0 >> 8) & 0x7F;
            if (type == 5 || type == 9) chain.threeD = (w0 & 0xFF) >= 64;
            first = false;
        }
        if (!appendToChain(&chain, w->At(), static_cast<size_t>(n))) {
            chain.endCode = kDgnEndNoMemory;
            break;
        }
        r->elementCounter += 10;
        w->Skip(n);
    }
    return 0;
}

bool dgn_NextRaw(const DgnReader& r, int32_t index, size_t* block, size_t* pos, const uint8_t** element,
                 size_t* size) {
    if (index < 0 || static_cast<size_t>(index) >= r.files.size()) return false;
    const DgnChain& c = r.files[static_cast<size_t>(index)];
    while (*block < c.blocks.size()) {
        const std::vector<uint8_t>& b = c.blocks[*block];
        if (*pos + 2 > b.size()) {
            ++*block;
            *pos = 0;
            continue;
        }
        const uint8_t* e = b.data() + *pos;
        if (dgn_Word(e) == 0xFFFF || *pos + 4 > b.size()) return false;
        size_t n = 2 * static_cast<size_t>(dgn_Word(e + 2)) + 4;
        if (*pos + n > b.size()) return false;
        *element = e;
        *size = n;
        *pos += n;
        return true;
    }
    return false;
}

int32_t dgn_ScanControl(DgnReader* r) {
    if (!r) return kDgnErrNotDone;
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* e = nullptr;
    int32_t result = 0;
    r->lineStyles.clear();
    for (DgnReference& ref : r->refs) ref = DgnReference();
    r->threeD = !r->files.empty() && r->files[0].threeD;
    while (dgn_NextRaw(*r, 0, &block, &pos, &e, &size)) {
        DgnHeader h;
        dgn_DecodeHeaderFields(e, size, &h);
        Body b{e, size};
        if (h.level == 1 && h.type == 5 && h.wordsToFollow == 434) {
            memcpy(r->colours, e + 38, 768);
            r->fileColourTable = true;
        } else if ((h.level == 9 && h.type == 5) || (h.level == 5 && h.type == 66)) {
            dgn_AttachReference(r, e, size);
        } else if (h.level == 8 && h.type == 9) {
            if (h.wordsToFollow != kDgnMaxWordsToFollow) {
                result = kDgnErrNotDone;
                break;
            }
            readHeaderElement(r, b, true);
            uint32_t most[3] = {};
            for (int k = 0; k < 9; ++k) {
                DgnView& v = r->views[k];
                if (v.activeZ > v.extent[2]) v.activeZ = v.extent[2] / 2;
                if (k >= 1 && k <= 8)
                    for (int i = 0; i < 3; ++i)
                        if (v.extent[i] > most[i]) most[i] = v.extent[i];
            }
            if (r->threeD)
                for (int k = 0; k < 8; ++k)
                    for (int i = 0; i < 3; ++i) r->views[k].extent[i] = most[i];
        } else if (h.level == 23 && h.type == 66) {
            size_t off = 40;
            while (off < size && r->lineStyles.size() < 128) {
                uint8_t key = e[off];
                if (key == 0) break;
                off += 4;
                size_t start = off;
                while (off < size && e[off] != 0) ++off;
                DgnLineStyleName s;
                s.key = key;
                s.name.assign(reinterpret_cast<const char*>(e + start), std::min<size_t>(off - start, 24));
                r->lineStyles.push_back(std::move(s));
                ++off;
            }
        } else {
            storeControl(r, h, b);
        }
    }
    // A header of the wrong length still loads, with the default table.
    if (!r->fileColourTable || result != 0) dgn_DefaultColours(r->colours);
    return result;
}

void dgn_ParseElement(DgnReader* r, const uint8_t* raw, size_t size, DgnElement* out, DgnDriverContext* context) {
    dgn_ResetElement(out);
    if (!r || !raw) return;
    if (size > static_cast<size_t>(kDgnMaxElementBytes)) size = kDgnMaxElementBytes;
    dgn_DecodeHeader(raw, size, &out->h);
    Body b{raw, size};
    if (out->h.type == 1) {
        try {
            out->raw.assign(raw, raw + size);
        } catch (const std::bad_alloc&) {
        }
    } else if (size >= static_cast<size_t>(kDgnHeaderBytes)) {
        const size_t f = static_cast<size_t>(r->currentFile);
        const bool fileIs3D = f == 0 || f >= r->files.size() ? r->threeD : r->files[f].threeD;
        // Memory running out leaves the record with what it has: counts set, arrays absent.
        try {
            parseBody(r, b, out, fileIs3D);
            if (out->raw.empty()) readLinkages(b, out);
            nameLineStyles(*r, out);
        } catch (const std::bad_alloc&) {
        }
        if (r->threeD && !fileIs3D) rewriteInto3D(out);
        try {
            associate(r, out);
        } catch (const std::bad_alloc&) {
        }
    }
    if (context) {
        *context = DgnDriverContext();
        context->raw = raw;
        if (size >= 4 && out->h.properties.attributes) {
            const uint8_t low = raw[2], index = static_cast<uint8_t>(out->h.attributeIndex + 16);
            context->keepRaw = low >= index;
        }
        switch (out->h.type) {
        case 3: case 4: case 6: case 7: case 11: case 15: case 16: case 21: case 22: case 36:
            if (!out->linkages.empty()) context->lineStyle = static_cast<uint16_t>(out->linkages.front().value);
            break;
        default: break;
        }
    }
    if (g_hook) g_hook(g_hookContext, *out);
}

void dgn_SetParseHook(DgnParseHook hook, void* context) {
    g_hook = hook;
    g_hookContext = context;
}

uint16_t dgn_EnableOverrides(uint16_t w) {
    if (static_cast<int16_t>(w) < -0x7F00) return 7;
    uint16_t c = (w & 1) ? 0 : 1;
    const bool b4 = w & 0x10, b15 = w & 0x8000;
    if (b4 && b15) return c | 6;
    if (b4) return c | 2;
    if (b15) return c | 4;
    return c;
}

namespace {

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void dgn_AttachReference(DgnReader* r, const uint8_t* e, size_t size) {
    Body b{e, size};
    const uint8_t number = b.Byte(103);
    if (number == 0 || r->refs[number - 1].inUse) return;
    DgnReference& ref = r->refs[number - 1];
    ref = DgnReference();
    ref.inUse = true;
    ref.number = number;
    size_t specLength = std::min<size_t>(b.Word(36), 64);
    ref.spec = cString(b, 38, specLength);
    ref.builderOptions = b.Word(104);
    ref.displayOptions = b.Word(106);
    for (int v = 0; v < 8; ++v)
        for (int i = 0; i < 4; ++i) ref.levels[v][i] = b.Word(124 + 8 * static_cast<size_t>(v) + 2 * static_cast<size_t>(i));
    for (int i = 0; i < 3; ++i) ref.origin[i] = b.Long(188 + 4 * static_cast<size_t>(i));
    for (int i = 0; i < 9; ++i) ref.transform[i] = b.Vax(200 + 8 * static_cast<size_t>(i));
    ref.scale = b.Vax(272);
    if (ref.scale == 0) ref.scale = 1.0;
    for (int i = 0; i < 3; ++i) ref.masterOrigin[i] = b.Long(280 + 4 * static_cast<size_t>(i));
    ref.logicalName = cString(b, 294, std::min<size_t>(b.Word(292), 22));
    ref.description = cString(b, 318, std::min<size_t>(b.Word(316), 42));
    ref.enable = dgn_EnableOverrides(b.Word(360));
    for (int i = 0; i < 63; ++i) ref.symbology[i] = static_cast<uint16_t>(b.Word(362 + 2 * static_cast<size_t>(i)) & ~0x8u);
    Body clip{e, size};
    DgnElement tmp;
    readPoints(clip, 494, b.Word(492), false, &tmp);
    ref.clip = std::move(tmp.points);

    if (sameNameIgnoringCase(ref.spec, baseName(r->masterName)) || sameNameIgnoringCase(ref.spec, r->masterName)) {
        ref.fileIndex = 0;
        return;
    }
    std::string name = ref.spec;
    size_t colon = name.find(':');
    if (colon != std::string::npos) name = name.substr(colon + 1);
    std::string path;
    bool found = r->locate && r->locate(name, &path);
    if (!found) {
        size_t bracket = ref.spec.find(']');
        if (bracket != std::string::npos) found = r->locate && r->locate(ref.spec.substr(bracket + 1), &path);
    }
    if (!found) {
        r->unresolved.push_back(ref.spec);
        return;
    }
    r->resolved.push_back(path);
    std::unique_ptr<DgnInput> in = r->open ? r->open(path) : nullptr;
    if (!in) {
        r->errors.push_back(kDgnErrRefNotOpened);
        r->errorTexts.push_back(path);
        return;
    }
    const int32_t index = number;  // the slot number + 1
    uint8_t first = 0;
    if (in->Read(&first, 1) != 1) return;
    if ((first & 0xC0) && !r->threeD) {
        ref.inUse = false;  // a 3D reference has no place in a 2D master
        return;
    }
    // The byte read to look is the file's first: give it back in front of the rest.
    struct Prefixed : DgnInput {
        uint8_t head;
        bool given = false;
        DgnInput* rest;
        int32_t Read(uint8_t* buf, int32_t n) override {
            if (n <= 0) return 0;
            int32_t k = 0;
            if (!given) {
                buf[0] = head;
                given = true;
                k = 1;
            }
            return k + (n > k ? rest->Read(buf + k, n - k) : 0);
        }
    } whole;
    whole.head = first;
    whole.rest = in.get();
    if (dgn_LoadFile(r, index, &whole) == 0) {
        ref.loaded = true;
        ref.fileIndex = index;
    }
}

int32_t dgn_OpenDesign(DgnFileContext* c) {
    if (!c || !c->master || c->masterName.empty()) return kDgnErrNotDone;
    try {
        c->reader.reset(new DgnReader());
        DgnReader* r = c->reader.get();
        r->masterName = c->masterName;
        r->locate = c->locate;
        r->open = c->open;
        if (dgn_LoadFile(r, 0, c->master) != 0) return kDgnErrNotDone;
        dgn_ScanControl(r);  // its result is not the open's
    } catch (const std::bad_alloc&) {
        c->reader.reset();
        return -1;
    }
    return 0;
}

// In 64 bits: stored coordinates near 2^31 overflow every product in 32.
bool dgn_IntersectLines(const int32_t a[4], const int32_t b[4], int32_t* x, int32_t* y) {
    const int64_t x1 = a[0], y1 = a[1], x2 = a[2], y2 = a[3];
    const int64_t x3 = b[0], y3 = b[1], x4 = b[2], y4 = b[3];
    const bool v1 = x2 == x1, v2 = x4 == x3;
    const bool h1 = y2 == y1, h2 = y4 == y3;
    int64_t rx, ry;
    if (v1 && v2) return false;
    if (v1 && h2) {
        rx = x2;
        ry = y4;
    } else if (v2 && h1) {
        rx = x4;
        ry = y2;
    } else if (v1) {
        rx = x2;
        ry = (rx - x4) * (y4 - y3) / (x4 - x3) + y4;
    } else if (v2) {
        rx = x4;
        ry = (rx - x2) * (y2 - y1) / (x2 - x1) + y2;
    } else {
        const int64_t m1 = (y2 - y1) / (x2 - x1), m2 = (y4 - y3) / (x4 - x3);
        if (m1 == m2) return false;  // equal slopes, also after the truncation
        const int64_t k1 = y1 - x1 * m1, k2 = y3 - x3 * m2;
        rx = (k2 - k1) / (m1 - m2);
        ry = (m1 * k2 - k1 * m2) / (m1 - m2);
    }
    *x = clamp32(rx);
    *y = clamp32(ry);
    return true;
}
