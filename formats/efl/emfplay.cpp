// The enhanced metafile record loop: 32-bit records by their declared size, with the world
// transform that only enhanced metafiles have (points take its rotation and shear; arcs,
// sizes and bitmap boxes only its scale and offset).
#include "wmfread.h"

#include "os/gdi.h"

#include <algorithm>
#include <climits>

namespace wmf {

namespace {

// A zero denominator leaves the value as it was instead of dividing by zero. The product is taken
// in double, so 300 scaled by 1/3 gives 100.
float Scaled(float v, int32_t num, int32_t den) { return den ? float(double(v) * num / den) : v; }

// The bytes at a record's offset and size fields, limited to the record.
Bytes Part(const Bytes& rec, size_t offsetAt, size_t sizeAt) {
    // The offset counts from the start of the record. The declared size is cut to what remains:
    // offset 80 and size 50 in a 100-byte record leave 20 bytes.
    const Bytes from = rec.from(rec.u32(offsetAt));
    return Bytes{from.p, std::min<size_t>(from.n, rec.u32(sizeAt))};
}

// headAt is the first of four consecutive 32-bit fields: header offset, header size, bits offset,
// bits size. With 84 they lie at 84, 88, 92 and 96.
void Blit(Reader& r, const Bytes& rec, uint32_t rop, int32_t w, int32_t h, size_t headAt) {
    wmf_AddBitmap(r, rop, rec.i32(24), rec.i32(28), w, h, Part(rec, headAt, headAt + 4), Part(rec, headAt + 8, headAt + 12));
}

} // namespace

// Records change r.st or draw through the wmf_ calls, so file order matters. The result is 0 on
// every path, including a malformed or cut-off file.
int32_t wmf_PlayEMF(Reader& r) {
    const std::vector<uint8_t>& f = r.file;
    size_t pos = r.firstRecord;
    // Becomes 1 once a clip box has been issued, by a clip record or a save; the end record then
    // does not issue one again.
    int32_t frame = 0;
    DrawState& s = r.st;
    // The size test comes first because the unsigned subtraction would wrap on a file shorter than
    // 8 bytes.
    while (f.size() >= 8 && pos <= f.size() - 8) {
        const Bytes head{f.data() + pos, 8};
        const uint32_t type = head.u32(0);
        const uint32_t size = head.u32(4);
        // A record must cover its own type and size fields; a size of 0 would otherwise keep the
        // loop on the same record forever.
        if (size < 8) return 0;
        const Bytes rec{f.data() + pos, std::min<size_t>(size, f.size() - pos)};
        switch (type) {
        case 14:
            if (!frame) wmf_IntersectClip(r, s.clipL, s.clipT, s.clipR, s.clipB);
            return 0;
        case 33:
            if (r.depth < kSavedStates) {
                bool differ = true;
                // Compared with the newest saved state before this one is pushed, so nested saves
                // under an unchanged clip issue no repeat. With nothing saved yet, the clip is
                // always issued.
                if (r.depth > 0) {
                    const DrawState& p = r.saved[r.depth - 1];
                    differ = p.clipL != s.clipL || p.clipT != s.clipT || p.clipR != s.clipR || p.clipB != s.clipB;
                }
                SaveState(r);
                if (differ) {
                    wmf_IntersectClip(r, s.clipL, s.clipT, s.clipR, s.clipB);
                    frame = 1;
                }
            }
            break;
        case 34: RestoreState(r, true); break;
        case 9:
            s.winExtX = float(rec.i32(8));
            s.winExtY = float(rec.i32(12));
            // An extent of 1 by 1 counts as not yet set and follows the window, giving a 1:1
            // scale: a 2000 by 1000 window makes the viewport 2000 by 1000.
            if (s.vpExtX == 1.0f && s.vpExtY == 1.0f) s.vpExtX = s.winExtX, s.vpExtY = s.winExtY;
            break;
        case 10:
            s.winOrgX = rec.i32(8);
            s.winOrgY = rec.i32(12);
            break;
        case 11:
            s.vpExtX = float(rec.i32(8));
            s.vpExtY = float(rec.i32(12));
            break;
        case 12:
            s.vpOrgX = rec.i32(8);
            s.vpOrgY = rec.i32(12);
            break;
        case 31:
            s.vpExtX = Scaled(s.vpExtX, rec.i32(8), rec.i32(12));
            s.vpExtY = Scaled(s.vpExtY, rec.i32(16), rec.i32(20));
            break;
        case 32:
            s.winExtX = Scaled(s.winExtX, rec.i32(8), rec.i32(12));
            s.winExtY = Scaled(s.winExtY, rec.i32(16), rec.i32(20));
            break;
        case 17: s.mapMode = int32_t(rec.u32(8)); break;
        case 35:
            for (int i = 0; i < 6; ++i) s.xf[i] = rec.f32(8 + 4 * size_t(i));
            break;
        // Operand order decides which transform acts first. With a current scale of 2 and a given
        // shift of 10, mode 2 takes x = 5 to (5 + 10) * 2 = 30, while mode 3 takes it to 5 * 2 +
        // 10 = 20.
        case 36: {
            const uint32_t mode = rec.u32(32);
            const os::gdi::XForm given{rec.f32(8), rec.f32(12), rec.f32(16), rec.f32(20), rec.f32(24), rec.f32(28)};
            const os::gdi::XForm current{s.xf[0], s.xf[1], s.xf[2], s.xf[3], s.xf[4], s.xf[5]};
            os::gdi::XForm out;
            bool set = true;
            if (mode == 1) out = os::gdi::XForm{};
            else if (mode == 2) os::gdi::CombineTransform(&out, &given, &current);
            else if (mode == 3) os::gdi::CombineTransform(&out, &current, &given);
            else set = false;
            if (set) {
                s.xf[0] = out.eM11, s.xf[1] = out.eM12, s.xf[2] = out.eM21;
                s.xf[3] = out.eM22, s.xf[4] = out.eDx, s.xf[5] = out.eDy;
            }
            break;
        }
        case 26: wmf_OffsetClip(r, rec.i32(8), rec.i32(12)); break;
        case 30:
            wmf_IntersectClip(r, rec.i32(8), rec.i32(12), rec.i32(16), rec.i32(20));
            frame = 1;
            break;
        case 37: {
            const uint32_t handle = rec.u32(8);
            // The top bit marks a stock object and the other 31 bits its index, so 0x80000005
            // selects stock object 5.
            if (handle & 0x80000000u) SelectStock(r, handle & 0x7FFFFFFFu);
            else wmf_SelectObject(r, handle);
            break;
        }
        case 38:
        case 39:
        case 49:
        case 82:
        case 93:
        case 94:
        case 95: wmf_CreateObjectAt(r, rec.u32(8), uint16_t(type), rec.from(12)); break;
        case 40: wmf_DeleteObject(r, rec.u32(8)); break;
        case 19: wmf_SetPolyFillMode(r, rec.u32(8)); break;
        case 20: wmf_SetROP2(r, rec.u32(8)); break;
        case 22: wmf_SetTextAlign(r, rec.u32(8) & 0xFFFF); break;
        case 24: wmf_SetTextColour(r, rec.u32(8)); break;
        case 27: wmf_MoveTo(r, rec.i32(8), rec.i32(12)); break;
        case 54: wmf_LineTo(r, rec.i32(8), rec.i32(12)); break;
        case 3:
        case 4:
        case 86:
        case 87: wmf_AddPolygon(r, rec.u32(24), type, rec.from(28)); break;
        case 7:
        case 8:
        case 90:
        case 91: wmf_AddPolyPolygon(r, rec.u32(24), rec.u32(28), type, rec.from(32)); break;
        case 5:
        case 6:
        case 88:
        case 89: wmf_AddPolylineTo(r, rec.u32(24), type, rec.from(28)); break;
        case 43:
        case 44: wmf_AddRectangle(r, rec.i32(8), rec.i32(12), rec.i32(16), rec.i32(20)); break;
        case 42: wmf_AddEllipse(r, rec.i32(8), rec.i32(12), rec.i32(16), rec.i32(20)); break;
        case 45:
        case 46:
        case 47: {
            int32_t box[8];
            for (int i = 0; i < 8; ++i) box[i] = rec.i32(8 + 4 * size_t(i));
            if (type == 45) wmf_AddArc(r, box);
            else if (type == 46) wmf_AddChord(r, box);
            else wmf_AddPie(r, box);
            break;
        }
        case 83:
        case 84: wmf_AddText(r, rec.i32(36), rec.i32(40), rec.u32(44), type, rec.from(rec.u32(48))); break;
        case 76:
            // Without source bitmap data the record is a plain pattern fill; otherwise it shares
            // the layout of the stretched copies below.
            if (rec.u32(84) == 0 && rec.u32(88) == 0 && rec.u32(96) == 0)
                wmf_AddPatBlt(r, rec.u32(40), rec.i32(24), rec.i32(28), rec.i32(32), rec.i32(36));
            else Blit(r, rec, rec.u32(40), rec.i32(32), rec.i32(36), 84);
            break;
        case 77:
        case 78: Blit(r, rec, rec.u32(40), rec.i32(32), rec.i32(36), 84); break;
        case 81:
            // Blit runs only when the solid-colour attempt declines the record. The header fields
            // start at 48 here, not 84.
            if (!wmf_AddSolidBitmap(r, rec)) Blit(r, rec, rec.u32(68), rec.i32(72), rec.i32(76), 48);
            break;
        default: break;
        }
        // A last record that claims more than the file holds has been played from the bytes
        // present; stopping here keeps pos inside the file.
        if (size > f.size() - pos) break;
        pos += size;
    }
    return 0;
}

} // namespace wmf
