// The Windows metafile record loop: 16-bit records by their declared size, parameters
// stored in reverse order of the drawing call's arguments.
#include "wmfread.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace wmf {

namespace {

int32_t Add(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

float Scaled(float v, int16_t num, int16_t den) { return float(double(v) * num / den); }

// True while the viewport stands at 100 by 100, which is what StartState gives a WMF; a viewport
// record of 1 by 1 gives the same values.
bool Is100(const DrawState& s) { return s.vpExtX == 100.0f && s.vpExtY == 100.0f; }

// A bitmap record's destination and bitmap, the bitmap from `at` on.
void Bitmap(Reader& r, const Bytes& p, size_t recordBytes, uint32_t rop, int32_t x, int32_t y, int32_t w, int32_t h,
            size_t at, int32_t* frame) {
    if (recordBytes < 44) return;
    Bytes head, bits;
    SplitDib(p.from(at), &head, &bits);
    wmf_AddBitmap(r, rop, x, y, w, h, head, bits);
    *frame = 1;
}

} // namespace

// frame turns 1 once a clip or bitmap record has been handled, and the end record consults it. The
// results of the drawing calls are ignored, so one element that fails does not end the drawing.
int32_t wmf_PlayWMF(Reader& r) {
    const std::vector<uint8_t>& f = r.file;
    size_t pos = r.firstRecord;
    int32_t frame = 0;
    DrawState& s = r.st;
    while (f.size() >= 6 && pos <= f.size() - 6) {
        const Bytes head{f.data() + pos, 6};
        const uint64_t words = head.u32(0);
        const uint16_t fn = head.u16(4);
        // A size below the three header words cannot be right, and a size of zero would repeat
        // this record forever.
        if (words < 3) return 0;
        const uint64_t bytes = words * 2;
        const size_t held = size_t(std::min<uint64_t>(bytes, f.size() - pos));
        const Bytes p{f.data() + pos + 6, held - 6};
        switch (fn) {
        case 0x0000:
            // With no clip or bitmap seen and the viewport still at its default, the window
            // supplies the bounds: the call adds a group masked to it, which widens the root.
            if (!frame && Is100(s)) wmf_IntersectClip(r, s.clipL, s.clipT, s.clipR, s.clipB);
            return 0;
        case 0x001E:
            if (r.depth < kSavedStates) {
                // This slot is about to be overwritten, so the comparison with what it held must
                // come before SaveState.
                const DrawState& slot = r.saved[r.depth];
                const bool differ = slot.clipL != s.clipL || slot.clipT != s.clipT || slot.clipR != s.clipR ||
                                    slot.clipB != s.clipB;
                SaveState(r);
                if (differ) {
                    // The top saved state now equals the current one, so wmf_IntersectClip leaves
                    // the window out and uses just the stored clip; an unbounded clip starts no
                    // group.
                    wmf_IntersectClip(r, s.clipL, s.clipT, s.clipR, s.clipB);
                    frame = 1;
                }
            }
            break;
        case 0x0127: RestoreState(r, false); break;
        case 0x0103:
            s.mapMode = p.i16(0);
            // PageXtoWork ignores the extents in mode 1, but wmf_WidthToWork and wmf_HeightToWork
            // do not, so the factor of 100 has to go for them.
            if (s.mapMode == 1) s.vpExtX = s.vpExtY = 1.0f;
            break;
        case 0x0104: wmf_SetROP2(r, p.u16(0)); break;
        case 0x0106: wmf_SetPolyFillMode(r, p.u16(0)); break;
        case 0x020B:
            s.winOrgX = p.i16(2);
            s.winOrgY = p.i16(0);
            break;
        case 0x020F:
            s.winOrgX = Add(s.winOrgX, p.i16(2));
            s.winOrgY = Add(s.winOrgY, p.i16(0));
            break;
        case 0x020C: {
            const int16_t x = p.i16(2), y = p.i16(0);
            s.winExtX = x;
            s.winExtY = y;
            // Without a viewport both axes would span 100 units whatever the window's shape. A
            // window of 200 by 100 gives an aspect of 2, so x = 200 maps to 200 units and y = 100
            // to 100.
            if (Is100(s) && y != 0 && x != 0) s.aspect = std::fabs(double(x) / double(y));
            break;
        }
        case 0x0410:
            if (p.i16(4) && p.i16(0)) {
                s.winExtX = Scaled(s.winExtX, p.i16(6), p.i16(4));
                s.winExtY = Scaled(s.winExtY, p.i16(2), p.i16(0));
            }
            break;
        case 0x020D:
            s.vpOrgX = 100 * int32_t(p.i16(2));
            s.vpOrgY = 100 * int32_t(p.i16(0));
            break;
        case 0x0211:
            s.vpOrgX = Add(s.vpOrgX, 100 * int64_t(p.i16(2)));
            s.vpOrgY = Add(s.vpOrgY, 100 * int64_t(p.i16(0)));
            break;
        case 0x020E:
            s.vpExtX = 100.0f * p.i16(2);
            s.vpExtY = 100.0f * p.i16(0);
            break;
        case 0x0412:
            if (p.i16(4) && p.i16(0)) {
                s.vpExtX = Scaled(s.vpExtX, p.i16(6), p.i16(4));
                s.vpExtY = Scaled(s.vpExtY, p.i16(2), p.i16(0));
            }
            break;
        case 0x0416:
            wmf_IntersectClip(r, p.i16(6), p.i16(4), p.i16(2), p.i16(0));
            frame = 1;
            break;
        case 0x0220: wmf_OffsetClip(r, p.i16(2), p.i16(0)); break;
        case 0x012C:
        case 0x012D: wmf_SelectObject(r, p.u16(0)); break;
        case 0x01F0: wmf_DeleteObject(r, p.u16(0)); break;
        case 0x00F7:
        case 0x0142:
        case 0x01F9:
        case 0x02FA:
        case 0x02FB:
        case 0x02FC:
        case 0x06FF: wmf_CreateObject(r, fn, p); break;
        case 0x0209: wmf_SetTextColour(r, p.u32(0)); break;
        case 0x012E: wmf_SetTextAlign(r, p.u16(0)); break;
        case 0x0214: wmf_MoveTo(r, p.i16(2), p.i16(0)); break;
        case 0x0213: wmf_LineTo(r, p.i16(2), p.i16(0)); break;
        case 0x0325: wmf_AddPolyline(r, p.i16(0), p.from(2)); break;
        case 0x0324: wmf_AddPolygon(r, p.i16(0), fn, p.from(2)); break;
        case 0x0538: wmf_AddPolyPolygon(r, p.i16(0), 0, fn, p.from(2)); break;
        case 0x041B: wmf_AddRectangle(r, p.i16(6), p.i16(4), p.i16(2), p.i16(0)); break;
        case 0x061C: wmf_AddRectangle(r, p.i16(10), p.i16(8), p.i16(6), p.i16(4)); break;
        case 0x061D: {
            if (s.polygon.area.width.value == 0.0) s.polygon.area.lineColour = s.polygon.area.fillColour;
            const int16_t h = p.i16(4), w = p.i16(6), y = p.i16(8), x = p.i16(10);
            wmf_AddRectangle(r, x, y, int16_t(x + w), int16_t(y + h));
            break;
        }
        case 0x0418: wmf_AddEllipse(r, p.i16(6), p.i16(4), p.i16(2), p.i16(0)); break;
        case 0x0817:
        case 0x081A:
        case 0x0830: {
            // Turns the reversed parameters into the order MakeArc expects: left, top, right,
            // bottom, start x and y, end x and y.
            const int32_t box[8] = {p.i16(14), p.i16(12), p.i16(10), p.i16(8), p.i16(6), p.i16(4), p.i16(2), p.i16(0)};
            if (fn == 0x0817) wmf_AddArc(r, box);
            else if (fn == 0x081A) wmf_AddPie(r, box);
            else wmf_AddChord(r, box);
            break;
        }
        case 0x0521: {
            const int16_t count = p.i16(0);
            // The position is found from the end, so padding after the characters needs no
            // arithmetic. For 5 characters p has 12 bytes: the count at 0, 6 bytes of text with
            // its padding, y at 8 and x at 10.
            const int32_t y = p.n >= 4 ? p.i16(p.n - 4) : 0, x = p.n >= 4 ? p.i16(p.n - 2) : 0;
            // The characters end before the position.
            const Bytes chars{p.from(2).p, p.n >= 6 ? p.n - 6 : 0};
            wmf_AddText(r, x, y, count, fn, chars);
            break;
        }
        case 0x0A32: {
            // Nonzero options mean that 8 bytes of rectangle stand before the characters.
            const uint16_t options = p.u16(6);
            wmf_AddText(r, p.i16(2), p.i16(0), p.i16(4), fn, p.from(options ? 16 : 8));
            break;
        }
        case 0x062F: wmf_AddText(r, p.i16(4), p.i16(6), p.i16(2), fn, p.from(12)); break;
        case 0x0940:
            // The three bitmap records differ in where the destination and the bitmap start. The
            // parameters between the operation and the destination height are not read, so the
            // whole bitmap fills the destination.
            Bitmap(r, p, held, p.u32(0), p.i16(14), p.i16(12), p.i16(10), p.i16(8), 16, &frame);
            break;
        case 0x0B41:
            Bitmap(r, p, held, p.u32(0), p.i16(18), p.i16(16), p.i16(14), p.i16(12), 20, &frame);
            break;
        case 0x0F43:
            Bitmap(r, p, held, p.u32(0), p.i16(20), p.i16(18), p.i16(16), p.i16(14), 22, &frame);
            break;
        default: break;
        }
        // A last record that claims more than the file holds has been played with the bytes there
        // are; the loop then ends instead of stepping past the end.
        if (bytes > f.size() - pos) break;
        pos += size_t(bytes);
    }
    return 0;
}

} // namespace wmf
