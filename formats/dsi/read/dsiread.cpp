// The DSI reader. The stream is read whole once its record count has been bounded by the
// file's size: a count in the file never makes the read go past the data it has.
#include "dsiread.h"

#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <vector>

namespace {

constexpr MSGID kMsgNotAdded = 941, kMsgUnsupported = 948, kMsgFault = 2708, kMsgNoDestination = 33969,
                kMsgNoElementData = 33949;

// Measures by seeking to the end and then puts the position back, so the caller's place in the
// file is kept.
int64_t FileSize(OBJ_Object* h) {
    int32_t high = 0;
    const int32_t here = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    const int64_t at = (int64_t(high) << 32) | uint32_t(here);
    int32_t endHigh = 0;
    const int32_t end = FLR_Seek(h, 0, &endHigh, FLR_SEEK_END);
    const int64_t size = (int64_t(endHigh) << 32) | uint32_t(end);
    int32_t backHigh = int32_t(at >> 32);
    FLR_Seek(h, int32_t(uint32_t(at)), &backHigh, FLR_SEEK_SET);
    return here < 0 || end < 0 ? -1 : size;
}

int64_t Position(OBJ_Object* h) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    return low < 0 && high < 0 ? -1 : (int64_t(high) << 32) | uint32_t(low);
}

bool SeekTo(OBJ_Object* h, int64_t at) {
    int32_t high = int32_t(at >> 32);
    return FLR_Seek(h, int32_t(uint32_t(at)), &high, FLR_SEEK_SET) >= 0;
}

// A short read counts as a failure, so `out` may be partly written when this returns false.
bool ReadAt(OBJ_Object* h, int64_t at, void* out, int32_t n) { return SeekTo(h, at) && FLR_Read(h, out, n) == n; }

constexpr uint32_t Cells(std::initializer_list<int> cells) {
    uint32_t m = 0;
    for (int c : cells) m |= 1u << c;
    return m;
}

// The cells the conversions below read from a record of each code; the window converts
// only those (a string or an ignored record none). A conversion reading another cell of its
// code must add it here.
uint32_t CellsRead(int16_t code) {
    // The raw bytes are copied whatever the mask, so integer fields and strings are there even for
    // a code that gives 0 here. A cell missing from its mask reads as 0 without any error.
    switch (code) {
    case kDsiArc: return Cells({0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 12});
    case kDsiSegment: return Cells({0, 1, 7, 8, 10});
    case kDsiFill: return Cells({6, 10});
    case kDsiArrow: return Cells({0, 1, 2, 7, 8, 10, 12});
    case kDsiText: return Cells({0, 1, 3, 4, 6});
    default: return 0;
    }
}

}  // namespace

// The records come through a window of decoded records refilled from the file as the
// conversion moves on, so a read holds a few kilobytes of records whatever the file's size.
// The conversion only looks forwards and back by one record: a refill keeps the last record
// before the one asked for.
class DsiRecords {
public:
    static constexpr int32_t kWindow = 256;
    // Nothing is read yet: with `filled_` at 0 the first access goes to Fill. Convert begins at
    // record 1, whose offset differs from `next_`, so that first fill seeks.
    void Open(OBJ_Object* h, int64_t at, int32_t count, bool mbf) {
        h_ = h, at_ = at, count_ = count, mbf_ = mbf;
        base_ = 0, filled_ = 0, next_ = at;
        raw_.resize(size_t(kWindow) * kDsiRecordBytes);
        window_.resize(size_t(kWindow));
    }
    int32_t size() const { return count_; }
    // The record at `i` (0 <= i < size()); a record the file no longer gives reads as zeros
    // and ends the conversion through `failed()`.
    const DsiRecord& operator[](int32_t i) {
        // The reference holds until the next access that refills the window. A caller that goes on
        // to other records must copy the record first.
        if (i < base_ || i >= base_ + filled_) Fill(i);
        return window_[size_t(i - base_)];
    }
    bool failed() const { return failed_; }

private:
    // Moves the window so that it holds record `i`. After a first fill of records 1 to 256, asking
    // for 257 puts 256 in slot 0, reads 257 to 511 behind it and sets the base to 256. An access
    // that does not follow on directly keeps nothing.
    void Fill(int32_t i) {
        int32_t keep = 0;
        if (i == base_ + filled_ && filled_ > 0) {
            window_[0] = window_[size_t(filled_ - 1)];
            keep = 1;
        }
        const int32_t from = i - keep;
        // Bounded by the records left, so the last window is shorter. For `i` at or past the count
        // this is 0 or less, which the next test turns into a failure.
        const int32_t n = std::min(kWindow - keep, count_ - i);
        const int64_t at = at_ + int64_t(i) * kDsiRecordBytes;
        const int32_t bytes = n * kDsiRecordBytes;
        // A fill that follows on from the previous one finds the file already in place and saves
        // the seek.
        bool ok = n > 0 && (next_ == at || SeekTo(h_, at)) && FLR_Read(h_, raw_.data(), bytes) == bytes;
        if (!ok) {
            // The conversion has no error path for one record, so it gets zeros instead of stale
            // data from the last window. Read asks `failed()` at the end and turns the result into
            // kDsiFailed.
            std::fill(raw_.begin(), raw_.end(), uint8_t(0));
            failed_ = true;
        }
        // No record has a negative offset, so -1 forces a seek on the next fill.
        next_ = ok ? at + bytes : -1;
        // At least one record is decoded even after a failure, so that operator[] always has a
        // slot to return.
        for (int32_t k = 0; k < std::max(n, 1); k++) {
            const uint8_t* p = raw_.data() + k * kDsiRecordBytes;
            // The code is taken from the raw bytes first, since it decides which cells are worth
            // converting.
            dsi_ReadCells(p, mbf_, CellsRead(int16_t(uint16_t(p[20] | p[21] << 8))), &window_[size_t(keep + k)]);
        }
        base_ = from;
        filled_ = keep + std::max(n, 1);
    }
    OBJ_Object* h_ = nullptr;
    int64_t at_ = 0, next_ = -1;
    int32_t count_ = 0, base_ = 0, filled_ = 0;
    bool mbf_ = false, failed_ = false;
    std::vector<uint8_t> raw_;
    std::vector<DsiRecord> window_;
};

// What one read carries through the conversion. `edit` and `view` belong to the page, and `view`
// may be null. `chain` is kept here so that its storage serves one chain after another.
struct DsiReadState {
    OBJ_Object* page = nullptr;
    EEL_EDTDESC* edit = nullptr;
    const MPL_Map* view = nullptr;
    DsiMapping map{};
    DsiRecords records;
    std::vector<EEL_POINT> chain;
    // `failCopyAt` makes Add fail from that copy on, counted from 1: with 3, two elements go in
    // and the third fails. 0 turns it off.
    int32_t failCopyAt = 0, copies = 0;
};

namespace {

// A template on the caller's stack, outside any tree. Put makes the real element from it and does
// not carry `attribute` over; Add sets that to 0 on the copy.
EEL_OBJECT Fresh(OBJTYPE type) {
    EEL_OBJECT e{};
    e.type = type;
    e.attribute = 0xFFFF;
    switch (type) {
    case EEL_TYPE_ARC: e.u.arc.penNumber = 0xFFFF; break;
    case EEL_TYPE_LINE: e.u.line.penNumber = 0xFFFF; break;
    case EEL_TYPE_ELLIPSE: e.u.ellipse.penNumber = 0xFFFF; e.u.ellipse.endAngle = 360000000; break;
    case EEL_TYPE_ARROW: e.u.arrow.penNumber = 0xFFFF; e.u.arrow.arrowFlags = 0x2000; break;
    case EEL_TYPE_POLYLINE: e.u.polyline.penNumber = 0xFFFF; break;
    case EEL_TYPE_POLYGON: e.u.polygon.penNumber = 0xFFFF; break;
    case EEL_TYPE_TEXT: e.u.text.parms.penNumber = 0xFFFF; break;
    default: break;
    }
    // Shown, as EEL_SetObjectFlags(&e, EEL_SETF_VIS) leaves a cleared header, without marking
    // an element outside any tree as changed.
    e.flags = EEL_FLAGS_VIS;
    return e;
}

struct Attributes {
    uint32_t colour;
    uint32_t style;
    double width;
};

// The style word holds two numbers: 3002 is style digit 3, engine style 2, and width 2. A nonzero
// cell 10 replaces that width: -10005 at a factor of 1 gives 5.5, cut to 5.
Attributes AttributesOf(const DsiReadState& s, const DsiRecord& r) {
    const int32_t word = r.styleWord();
    Attributes a{dsi_Colour(r.colourCode()), uint32_t(dsi_EngineStyle(word / 1000)), 0};
    if (r.cell[10] != 0) a.width = std::trunc(-(double(r.cell[10]) + 10000) * s.map.fx + 0.5);
    else a.width = word % 1000;
    // Catches a NaN as well as negatives: a cell 10 of -9000 works out at -999 and becomes 0.
    if (!(a.width >= 0) || !std::isfinite(a.width)) a.width = 0;
    return a;
}

void SetLine(EEL_LineParms& l, const Attributes& a) {
    l.colour = a.colour;
    l.lineStyle = a.style;
    l.width.value = a.width;
}

// A zeroed block of `size` bytes the element owns holding the first `n` bytes of `from`, or
// none for none.
template <class T> bool Owned(T** to, const T* from, size_t n, size_t size) {
    *to = nullptr;
    // Having nothing to copy is a success with a null pointer, so an empty string is not taken for
    // a lack of memory.
    if (!from || n == 0) return true;
    *to = static_cast<T*>(RMM_CallocName(1, size, "dsiread", __LINE__));
    if (*to) std::memcpy(*to, from, n);
    return *to != nullptr;
}

// The built element put at the end of the page's list as EEL_PutObject puts it, in one copy
// of its body: a new element's header (its flags but the two mask bits), its own points or
// string (an empty string none), its rectangle worked out and taken into the list's.
EEL_OBJECT* Put(DsiReadState& s, const EEL_OBJECT* t) {
    // Turns the caller's template into an element of the page's list. The template's points and
    // text belong to the caller, so the copy gets blocks of its own, and the caller may reuse its
    // buffers as soon as this returns.
    EEL_OBJECT* e = EEL_AllocObject(t->type);
    if (!e) return nullptr;
    auto& u = e->u;
    const auto& v = t->u;
    bool ok = true;
    switch (t->type) {
    case EEL_TYPE_ARC: u.arc = v.arc; break;
    case EEL_TYPE_LINE: u.line = v.line; break;
    case EEL_TYPE_ELLIPSE: u.ellipse = v.ellipse; break;
    case EEL_TYPE_ARROW: u.arrow = v.arrow; break;
    case EEL_TYPE_POLYLINE:
        // The assignment also copies the caller's points pointer. Owned sets it to null before
        // allocating, so on failure EEL_DestroyObject does not meet the caller's vector.
        u.polyline = v.polyline;
        u.polyline.extraPoints = nullptr;
        ok = Owned(&u.polyline.points, v.polyline.points, size_t(v.polyline.pointCount) * sizeof(EEL_POINT),
                   size_t(v.polyline.pointCount) * sizeof(EEL_POINT));
        break;
    case EEL_TYPE_POLYGON:
        u.polygon = v.polygon;
        // These pointers are cleared too, so that the element holds no block but the points it is
        // about to own.
        u.polygon.extraPoints = nullptr;
        u.polygon.partSizes = nullptr;
        u.polygon.partMers = nullptr;
        ok = Owned(&u.polygon.points, v.polygon.points, size_t(v.polygon.pointCount) * sizeof(EEL_POINT),
                   size_t(v.polygon.pointCount) * sizeof(EEL_POINT));
        break;
    case EEL_TYPE_TEXT: {
        u.text = v.text;
        const size_t n = v.text.text ? std::strlen(v.text.text) : 0;
        // Room for four more bytes, as every put string has.
        char* text = nullptr;
        // `n` leaves out the terminator; the zeroed spare bytes supply it.
        ok = Owned(&text, v.text.text, n, n + 4);
        // Stored even when the allocation failed: the null must replace the caller's pointer
        // before the element is destroyed.
        u.text.text = text;
        break;
    }
    default:
        EEL_DestroyObject(e);
        return nullptr;
    }
    if (!ok) {
        // As the put tells a copy without memory for what the element holds.
        MSG_LogMsg_Named(-1, kMsgNoElementData, 0, 0, "dsiread", __LINE__);
        EEL_DestroyObject(e);
        return nullptr;
    }
    // Bits 8 and 9 come from the template, the other flags from the allocation.
    e->flags = (e->flags & ~(3u << 8)) | (t->flags & (3u << 8));
    // These kinds get their rectangle worked out here, once their points or text are in place and
    // before the list's rectangle is widened by it.
    switch (t->type) {
    case EEL_TYPE_POLYLINE: EGF_CalcPolylineMer(e, s.view); break;
    case EEL_TYPE_POLYGON: EGF_CalcPolygonMer(e, s.view); break;
    case EEL_TYPE_TEXT: EGF_CalcTextMer(e, s.view); break;
    default: break;
    }
    EEL_OBJECT* root = s.edit->root;
    // From here the tree holds the element, and no later step in this function can fail.
    EEL_AppendObject(root, e);
    EEL_MER m;
    // The list's rectangle grows with each element, provided the root is a group and the element
    // has a rectangle to give.
    if (EGF_GetObjectClass(root) == EEL_CLASS_GROUP && EEL_GetObjectMer(e, &m, s.view) == 0) EEL_ExpandMer(&root->u.group.mer, &m);
    return e;
}

// The way every conversion hands over an element. A failure is logged once here and returned as
// -1, which Convert passes up to end the read.
int32_t Add(DsiReadState& s, EEL_OBJECT* e) {
    s.copies++;
    EEL_OBJECT* copy = s.failCopyAt > 0 && s.copies >= s.failCopyAt ? nullptr : Put(s, e);
    if (!copy) {
        EFL_LogError(kMsgNotAdded, "");
        return -1;
    }
    copy->attribute = 0;
    return 0;
}

// Cells 0 and 1 are one end of a record's line and cells 7 and 8 the other. Arrow takes First as
// its tip, and a plain segment runs from Second to First.
EEL_POINT First(const DsiReadState& s, const DsiRecord& r) { return {dsi_WorkX(s.map, r.cell[0]), dsi_WorkY(s.map, r.cell[1])}; }
EEL_POINT Second(const DsiReadState& s, const DsiRecord& r) { return {dsi_WorkX(s.map, r.cell[7]), dsi_WorkY(s.map, r.cell[8])}; }
// Compared after mapping to whole coordinates, so two ends that differ slightly in the file still
// join if they round to the same point.
bool Same(EEL_POINT a, EEL_POINT b) { return a.x == b.x && a.y == b.y; }

// Returns the index of the next record to convert, or -1 when the element could not be added.
int32_t Arrow(DsiReadState& s, int32_t at) {
    // A copy, as looking at the next record below may refill the window.
    const DsiRecord r = s.records[at];
    EEL_OBJECT e = Fresh(EEL_TYPE_ARROW);
    EEL_ARROW& a = e.u.arrow;
    const Attributes at0 = AttributesOf(s, r);
    a.colour = at0.colour;
    a.lineStyle = at0.style;
    a.width.value = at0.width;
    a.tail = Second(s, r);
    a.tip = First(s, r);
    // Cell 2 is the head's length and cell 12 its width as a share of that length: 200 and 0.5
    // give a half width of 50.
    const double length = dsi_LengthX(s.map, r.cell[2]), half = length * r.cell[12] / 2;
    const double dx = double(a.tip.x) - a.tail.x, dy = double(a.tip.y) - a.tail.y, l = std::hypot(dx, dy);
    // Tail and tip on the same point have no direction; the head then points along x and nothing
    // is divided by zero.
    const double ux = l > 0 ? dx / l : 1, uy = l > 0 ? dy / l : 0;
    const double bx = a.tip.x - ux * length, by = a.tip.y - uy * length;
    // The wings stand square to the shaft at the head's base. With the tail at 0,0, the tip at
    // 1000,0, length 200 and half 50, the base is 800,0 and the wings are 800,50 and 800,-50.
    a.tipWings[0] = {dsi_Saturate(bx - uy * half), dsi_Saturate(by + ux * half)};
    a.tipWings[1] = {dsi_Saturate(bx + uy * half), dsi_Saturate(by - ux * half)};
    // The other end's head: the tip's reflected through the shaft's middle.
    const double mx = (double(a.tip.x) + a.tail.x), my = (double(a.tip.y) + a.tail.y);
    // `mx` and `my` are the sums of both ends, twice the middle, so subtracting a point reflects
    // it: 800,50 becomes 200,-50.
    a.tailWings[0] = {dsi_Saturate(mx - a.tipWings[0].x), dsi_Saturate(my - a.tipWings[0].y)};
    a.tailWings[1] = {dsi_Saturate(mx - a.tipWings[1].x), dsi_Saturate(my - a.tipWings[1].y)};
    // Back from extended coordinates to work units, 4096 to one.
    a.headSize.value = length / 4096.0;
    int32_t next = at + 1;
    if (next < s.records.size()) {
        const DsiRecord& n = s.records[next];
        // A second arrow over the same shaft with its ends swapped is the other head of a double
        // arrow. It sets bit 15 on this element and is skipped, so the shaft is not put twice.
        if (n.code() == kDsiArrow && Same(First(s, n), a.tail) && Same(Second(s, n), a.tip)) {
            a.arrowFlags |= 1u << 15;
            next++;
        }
    }
    return Add(s, &e) != 0 ? -1 : next;
}

}  // namespace

// An arc of a circle or an ellipse: cell 2 is the radius, and cells 11 and 12 stretch it in x and
// y.
int32_t dsi_ConvertArc(DsiReadState& s, const DsiRecord& r) {
    const Attributes a = AttributesOf(s, r);
    const EEL_POINT c = First(s, r);
    const double rx = dsi_LengthX(s.map, double(r.cell[11]) * r.cell[2]), ry = dsi_LengthY(s.map, double(r.cell[12]) * r.cell[2]);
    EEL_OBJECT e;
    // Tested on the file's own degrees, because dsi_Millionths turns 360 into 0 and the two angles
    // of a full turn would then be equal.
    if (r.cell[3] != 0 || r.cell[6] != 360) {
        e = Fresh(EEL_TYPE_ARC);
        e.u.arc.centre = c;
        // The mapping's factors or the stretches may be negative; a radius may not.
        e.u.arc.radius = {dsi_Saturate(std::fabs(rx)), dsi_Saturate(std::fabs(ry))};
        // Turned about its centre: the angles move by the rotation (a free arc cannot be
        // turned as an element, which would make it a polyline outside any list).
        e.u.arc.startAngle = dsi_Millionths(double(r.cell[3]) + r.cell[4]);
        e.u.arc.endAngle = dsi_Millionths(double(r.cell[6]) + r.cell[4]);
        SetLine(e.u.arc.line, a);
    } else {
        e = Fresh(EEL_TYPE_ELLIPSE);
        e.u.ellipse.centre = c;
        // The ellipse is stored by its centre and one corner of its box, so the radii are added to
        // the centre.
        e.u.ellipse.corner = {dsi_Saturate(c.x + std::fabs(rx)), dsi_Saturate(c.y + std::fabs(ry))};
        e.u.ellipse.area.lineColour = a.colour;
        e.u.ellipse.area.lineStyle = a.style;
        e.u.ellipse.area.width.value = a.width;
        // The value 32000 marks a filled ellipse. Cell 7 is then the colour code plus 100: 104 is
        // code 4, blue. The low four area bits set to 1 are the same fill that a closed chain gets
        // when it is solid.
        if (r.cell[9] == 32000.0f) {
            e.u.ellipse.area.fillColour = dsi_Colour(dsi_Saturate(double(r.cell[7]) - 100));
            e.u.ellipse.area.areaFlags = (e.u.ellipse.area.areaFlags & ~0xFu) | 1u;
        }
        // The rotation is in tenths of a degree, unlike an arc's angles in millionths.
        if (r.cell[4] != 0) e.u.ellipse.rotation = dsi_Tenths(r.cell[4]);
    }
    return Add(s, &e);
}

// `string` is the record after the text record, its 64 bytes taken as characters, or null when the
// stream ends first; the text is then empty.
int32_t dsi_ConvertText(DsiReadState& s, const DsiRecord& r, const DsiRecord* string) {
    // One byte more than a record, all zero, so a string that fills its record still ends.
    char text[kDsiRecordBytes + 1] = {};
    if (string) {
        // Up to the first zero byte, or all 64 bytes when there is none.
        const void* zero = std::memchr(string->bytes, 0, kDsiRecordBytes);
        const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - string->bytes) : size_t(kDsiRecordBytes);
        std::memcpy(text, string->bytes, n);
    }
    EEL_OBJECT e = Fresh(EEL_TYPE_TEXT);
    EEL_TEXT& t = e.u.text;
    t.anchor = First(s, r);
    // Points at the local buffer, which is enough because Put copies the text before this returns.
    t.text = text;
    std::snprintf(t.parms.fontName, sizeof t.parms.fontName, "Arial");
    // With a factor of 1, cell 3 at 100 and cell 6 at 1, the height is 108 and the width 57.78,
    // rounded to 58.
    const double height = s.map.fx * r.cell[3] * 1.08;
    t.parms.height.value = height;
    t.parms.width.value = std::trunc(height * r.cell[6] * 0.535 + 0.5);
    t.parms.colour = dsi_Colour(r.colourCode());
    t.parms.angle = dsi_Tenths(r.cell[4]);
    return Add(s, &e);
}

// Joins segments with consecutive sequence numbers into one polyline or polygon. Returns the index
// of the first record it did not use, or -1 when an element could not be added.
int32_t dsi_ConvertChain(DsiReadState& s, int32_t at) {
    const int32_t n = s.records.size();
    Attributes outline{};
    bool haveOutline = false;
    // A record marked -200 gives the attributes of an outline and no points. With no segment
    // behind it there is nothing to draw, and conversion goes on at the next record.
    if (s.records[at].outlineMark() == -200) {
        outline = AttributesOf(s, s.records[at]);
        haveOutline = true;
        at++;
        if (at >= n || s.records[at].code() != kDsiSegment) return at;
    }
    // A copy, since the loop below may refill the window while the head is still needed.
    const DsiRecord head = s.records[at];
    const Attributes own = AttributesOf(s, head);
    std::vector<EEL_POINT>& c = s.chain;
    c.clear();
    c.push_back(Second(s, head));
    c.push_back(First(s, head));
    int32_t last = head.sequence();
    int32_t i = at + 1;
    // Stops at the length limit too; Convert then takes up again from the record at `i`, so the
    // remaining segments are not lost.
    for (; i < n && int32_t(c.size()) < kDsiMaxChain; i++) {
        const DsiRecord& r = s.records[i];
        // The sum is made in 32 bits, so after 32767 no 16-bit sequence number can match and the
        // chain ends.
        if (r.code() != kDsiSegment || r.sequence() != last + 1) break;
        if (r.outlineMark() == -200) {
            // The first mark met sets the outline. The record still counts in the sequence, so
            // `last` must move on or the next segment would not match.
            if (!haveOutline) outline = AttributesOf(s, r), haveOutline = true;
            last = r.sequence();
            continue;
        }
        const EEL_POINT p = Second(s, r), q = First(s, r);
        // A segment may be stored in either direction, so whichever end touches the chain's last
        // point is dropped and the other end is added.
        if (Same(p, c.back())) c.push_back(q);
        else if (Same(q, c.back())) c.push_back(p);
        else if (c.size() == 2 && (Same(p, c.front()) || Same(q, c.front()))) {
            // While the chain is one segment long its own direction is still open. After A to B, a
            // segment from A to C turns the chain into B, A and then adds C.
            std::reverse(c.begin(), c.end());
            c.push_back(Same(p, c.back()) ? q : p);
        } else {
            // A segment that touches neither end is left for Convert, which starts afresh with it.
            break;
        }
        last = r.sequence();
    }
    const bool closed = c.size() > 2 && Same(c.front(), c.back());
    // A closed polygon does not repeat its first point: A, B, C, A is kept as three points.
    if (closed) c.pop_back();
    // A fill right after the chain belongs to it.
    // A copy: a later record's refill may reuse the window's slot.
    DsiRecord fillRecord{};
    const bool filled = i < n && s.records[i].code() == kDsiFill;
    if (filled) fillRecord = s.records[i];
    const DsiRecord* fill = filled ? &fillRecord : nullptr;
    // Counted as used whether or not the chain is closed; otherwise Convert would log it as an
    // unsupported fill.
    if (fill) i++;
    // Pass 0 puts the outline and pass 1 the chain's own line, so the outline comes first in the
    // list. Without an outline pass 1 runs alone.
    for (int32_t pass = haveOutline ? 0 : 1; pass < 2; pass++) {
        const Attributes& a = pass == 0 ? outline : own;
        EEL_OBJECT e = Fresh(closed ? EEL_TYPE_POLYGON : EEL_TYPE_POLYLINE);
        if (closed) {
            EEL_POLYGON& g = e.u.polygon;
            // Both passes share `chain`, as Put copies the points.
            g.points = c.data();
            g.pointCount = uint32_t(c.size());
            g.curveFlags |= 1u;  // closed
            g.area.lineColour = a.colour;
            g.area.lineStyle = a.style;
            g.area.width.value = a.width;
            // The fill goes on the chain's own pass, so the outline copy stays unfilled.
            if (fill && pass == 1) {
                const float kind = fill->cell[10];
                // A kind of 0, 1 or -1, or one beyond 8 either way, is solid. Another kind, such
                // as 5, stores its colour but leaves the low area bits alone.
                const bool solid = kind == 0 || kind == 1 || kind == -1 || kind > 8 || kind < -8;
                g.area.fillColour = dsi_Colour(dsi_Saturate(fill->cell[6]));
                if (solid) g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 1u;
            }
        } else {
            EEL_POLYLINE& l = e.u.polyline;
            l.points = c.data();
            l.pointCount = uint32_t(c.size());
            SetLine(l.line, a);
        }
        if (Add(s, &e) != 0) return -1;
    }
    return i;
}

namespace {

int32_t Convert(DsiReadState& s) {
    const int32_t n = s.records.size();
    // Record 0 holds the count, so the elements start at 1.
    for (int32_t i = 1; i < n;) {
        // A copy: the next record's refill may reuse the window's slot.
        const DsiRecord r = s.records[i];
        const int16_t code = r.code();
        int32_t next = i + 1;
        int32_t status = 0;
        switch (code) {
        case kDsiArc: status = dsi_ConvertArc(s, r); break;
        case kDsiSegment:
            // Sequence numbers from 20000 up mark segments that belong to a chain; below that each
            // segment is a line of its own.
            if (r.sequence() >= 20000) {
                next = dsi_ConvertChain(s, i);
                if (next < 0) status = -1;
            } else {
                EEL_OBJECT e = Fresh(EEL_TYPE_LINE);
                e.u.line.start = Second(s, r);
                e.u.line.end = First(s, r);
                SetLine(e.u.line.line, AttributesOf(s, r));
                status = Add(s, &e);
            }
            break;
        // A fill met here did not directly follow a chain, so it has no shape to fill and is
        // logged.
        case kDsiFill: EFL_LogError(kMsgUnsupported, "Fill"); break;
        case kDsiArrow:
            next = Arrow(s, i);
            if (next < 0) status = -1;
            break;
        case kDsiText:
            // The string record belongs to the text, so two records are used. The pointer into the
            // window is good as long as no other record is asked for, and `r` is already a copy.
            status = dsi_ConvertText(s, r, i + 1 < n ? &s.records[i + 1] : nullptr);
            next = i + 2;
            break;
        case kDsiSymbol: {
            // Two 32-byte names that need not end in zero; the extra byte of each zeroed array
            // ends them.
            char name[33] = {}, id[33] = {};
            if (i + 1 < n) {
                std::memcpy(name, s.records[i + 1].bytes, 32);
                std::memcpy(id, s.records[i + 1].bytes + 32, 32);
            }
            char text[128];
            std::snprintf(text, sizeof text, "Symbol - Data Base Name: %s File ID: %s", name, id);
            EFL_LogError(kMsgUnsupported, text);
            next = i + 2;
            break;
        }
        // Records with a negated code are passed over without a log entry. Text and symbol take
        // their string record with them, or its characters would be read as a record.
        case -kDsiText:
        case -kDsiSymbol: next = i + 2; break;
        case -kDsiArc:
        case -kDsiFill:
        case -kDsiSegment:
        case -kDsiArrow: break;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "Undefined entity: %d", code);
            EFL_LogError(kMsgUnsupported, text);
            break;
        }
        }
        if (status != 0) return -1;
        // Moves on by at least one record, so the loop ends for any input.
        i = std::max(next, i + 1);
    }
    return 0;
}

// The records from `at`: as many as the count says, never more than the file holds.
bool LoadRecords(DsiReadState& s, OBJ_Object* h, int64_t at, int64_t size, int32_t* count, bool* mbf) {
    uint8_t first[kDsiRecordBytes];
    // One whole record must be there, since it gives both the real form and the count.
    if (at < 0 || size - at < kDsiRecordBytes || !ReadAt(h, at, first, kDsiRecordBytes)) return false;
    *mbf = dsi_StreamIsMbf(first);
    DsiRecord r;
    dsi_ReadRecord(first, *mbf, &r);
    const int64_t fits = (size - at) / kDsiRecordBytes;
    const double stated = r.cell[0];
    // The range is tested before the conversion, as a real too large for the integer type has no
    // defined result. A count below 1 gives 0 records.
    int64_t n = stated >= 1 && stated < 2147483647.0 ? int64_t(stated) : 0;
    // The count includes record 0. A stated 500 with 640 bytes left becomes 10.
    n = std::min(n, fits);
    *count = int32_t(n);
    s.records.Open(h, at, int32_t(n), *mbf);
    return true;
}

int32_t Read(OBJ_Object* page, void** mapping, OBJ_Object* h, bool full, int32_t failCopyAt) {
    if (!page || !h) return -1;
    // The stream may begin inside a larger file, so offsets are taken from the handle's position
    // on entry.
    const int64_t start = Position(h);
    const int64_t size = FileSize(h);
    if (start < 0 || size < 0) return kDsiFailed;
    DsiHeader header{};
    if (full) {
        uint8_t bytes[kDsiHeaderBytes];
        const bool signed_ = size - start >= kDsiHeaderBytes && ReadAt(h, start, bytes, kDsiHeaderBytes) &&
                             dsi_ReadHeader(bytes, kDsiHeaderBytes, &header);
        // Puts the handle back at the start before either outcome. Without the signature the
        // result is 0, with the page and the mapping untouched.
        SeekTo(h, start);
        if (!signed_) return 0;
    }
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* edit = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!edit || !edit->root) {
        MSG_LogMsg_Named(-1, kMsgNoDestination, 0, 0, "dsiread", __LINE__);
        return -1;
    }
    const int64_t rest = size - start;
    // The size is clamped to what the 32-bit argument can hold.
    if (COM_MemoryCheckBytes(1271, 1262, int32_t(std::min<int64_t>(rest, 0x7FFFFFFF))) != 0) return -1;
    DsiReadState s;
    s.page = page;
    s.edit = edit;
    s.failCopyAt = failCopyAt;
    s.view = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_MAP));
    EflImportInfo* m = mapping && *mapping ? static_cast<EflImportInfo*>(*mapping) : nullptr;
    // Noted before anything is created, as it decides at the end who owns the mapping: one passed
    // in by the caller is never freed here.
    const bool made = m == nullptr;
    int32_t status = 0;
    char base[FLR_NAME_SIZE + 2] = {};
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE));
    if (source) FLR_GetBaseFilename(source, base);
    EFL_InitializeErrorLog();
    try {
        const int64_t at = full ? start + header.vectorsAt : start;
        int32_t count = 0;
        bool mbf = false;
        if (!m) m = static_cast<EflImportInfo*>(EFL_CreateInfo(page, full ? kDsiFileFormat : 0x1904));
        if (!m) {
            status = -1;
        } else if (full) {
            // For a full file the header replaces any extents and factors, even in a mapping the
            // caller passed in.
            m->xMin = header.left, m->xMax = header.right, m->yMin = header.bottom, m->yMax = header.top;
            const double dx = double(header.right) - header.left, dy = double(header.top) - header.bottom;
            // Equal edges give no factor, not an infinite one.
            m->xScale = dx != 0 ? header.width / dx : 0;
            m->yScale = dy != 0 ? header.height / dy : 0;
            if (!std::isfinite(m->xScale)) m->xScale = 0;
            if (!std::isfinite(m->yScale)) m->yScale = 0;
            m->xOffset = dsi_Saturate(-(header.left * m->xScale));
            m->yOffset = dsi_Saturate(header.bottom * m->yScale + header.height);
            if (m->xScale == 0 || m->yScale == 0) dsi_DefaultFactors(m);
        } else if (made && (m->xScale == 0 || m->yScale == 0)) {
            dsi_DefaultFactors(m);
        }
        if (status == 0 && !LoadRecords(s, h, at, size, &count, &mbf)) status = kDsiFailed;
        // A full file needs the count record and at least one more; a bare stream may be empty.
        if (status == 0 && full && count < 2) status = kDsiTooFewRecords;
        if (status == 0) {
            s.map = DsiMapping{m->xScale, m->yScale, double(m->xOffset), double(m->yOffset)};
            if (s.view) {
                // Set before Convert, because Put works out the rectangles through this map. A
                // resolution of 0 and a bare stream both use 1200.
                const int32_t dpi = full && header.resolution > 0 ? header.resolution : 1200;
                MPL_SetElemMap(dpi, dpi, 0, 0, const_cast<MPL_Map*>(s.view));
            }
            // Both are asked: Convert can reach its end over the zeros that a failed refill left.
            status = Convert(s) == 0 && !s.records.failed() ? 0 : kDsiFailed;
        }
    } catch (const std::exception&) {
        // Caught here, not further out, so that the error log is still closed and a mapping made
        // here is still released.
        MSG_DispError_Named(-1, 0, kMsgFault, 0, 0, "dsiread", __LINE__);
        status = kDsiFailed;
    }
    EFL_TerminateErrorLog(base);
    if (status == 0) {
        const uint32_t format = full ? kDsiFileFormat : kDsiDwgFormat;
        // The page is marked as DSI after a complete read. Both forms are saved as the bare
        // stream, whichever was read.
        edit->formatId = format;
        ISL_SetProperty(page, DOC_PROP_FORMAT, VXLPARAM(format));
        ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, VXLPARAM(kDsiDwgFormat));
        auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0));
        MPL_Rect extent{};
        if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(page, DOC_PROP_EXTENT, VXLPARAM(&extent));
    }
    if (made && m) {
        // On success the new mapping passes to the caller, who releases it with RMM_Free. After a
        // failure, or with nowhere to store it, it is freed here.
        if (mapping && status == 0) *mapping = m;
        else RMM_Free(m);
    }
    return status;
}

}  // namespace

// The same read with `failCopyAt` open to the caller; both exported entries pass 0.
int32_t dsi_Read(OBJ_Object* page, void** mapping, OBJ_Object* handle, bool full, int32_t failCopyAt) {
    return Read(page, mapping, handle, full, failCopyAt);
}

DSI_EXPORT int32_t iDSI_ReadFile(OBJ_Object* page, void** mapping, OBJ_Object* handle) {
    // No exception may leave an exported entry, so whatever Read lets through becomes a status.
    try {
        return Read(page, mapping, handle, true, 0);
    } catch (...) {
        return kDsiFailed;
    }
}

DSI_EXPORT int32_t iDSI_ReadDWGFile(OBJ_Object* page, void** mapping, OBJ_Object* handle) {
    try {
        return Read(page, mapping, handle, false, 0);
    } catch (...) {
        return kDsiFailed;
    }
}
