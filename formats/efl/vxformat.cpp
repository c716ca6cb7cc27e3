// The engine's own vector file: the facts its writer and reader share.
#include "vxformat.h"

#include "vx/cfg.h"
#include "vx/mpl.h"

#include <cmath>
#include <cstring>

namespace vxformat {

const uint32_t kStandardColours[16] = {0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00,
                                       0xFF00FF, 0xC0C0C0, 0x000080, 0x008080, 0x800000, 0x808000,
                                       0x008000, 0x800080, 0x808080, 0xFFFFFF};

// 'F' is folded to 'E' here alone, so it yields layer kind 8, while TaggedTypeOf('F') finds no row
// and gives -1.
int32_t LayerKindOfType(char type) {
    if (type == 'F') type = 'E';
    for (const FileType& t : kFileTypes)
        if (t.type == type) return t.layerKind;
    return -1;
}

int32_t TaggedTypeOf(char type) {
    for (const FileType& t : kFileTypes)
        if (t.type == type) return t.taggedType;
    return -1;
}

// Not a full inverse of LayerKindOfType: kind 11 shares 'e' with kind 3 and so reads back as 3,
// and kind 8 comes out as 'E', never as 'Y'.
char TypeOfLayerKind(int32_t kind) {
    switch (kind) {
    case 3:
    case 11: return 'e';
    case 8: return 'E';
    case 7: return 'R';
    case 6: return 'h';
    case 4: return 'A';
    default: return 0;
    }
}

void PutTaggedHeader(uint8_t* out, char type, uint8_t version) {
    memcpy(out, kMagic, sizeof kMagic);
    out[5] = uint8_t(type);
    out[6] = version;
}

// The seven bytes are consumed before the magic is compared, so a mismatch does not leave the
// reader at the start of the header.
bool TakeTaggedHeader(efl_read::Body& in, char* type, uint8_t* version) {
    uint8_t b[kTaggedHeaderSize];
    if (!in.bytes(b, sizeof b)) return false;
    if (memcmp(b, kMagic, sizeof kMagic) != 0) return in.fail();
    *type = char(b[5]);
    *version = b[6];
    return true;
}

void PutFileHeader(uint8_t* out, const char* name, uint32_t dpiTimes1000) {
    memset(out, 0, kFileHeaderSize);
    if (name) {
        // The length is cut at 80 so that byte 80 keeps the zero from the memset; an 81-character
        // name loses its last character instead of its terminator. A null name leaves the whole
        // field zero.
        size_t n = strnlen(name, kNameSize - 1);
        memcpy(out, name, n);
    }
    out[81] = 1;
    Put32(out + 82, dpiTimes1000);
    out[86] = 1;
}

bool TakeFileHeader(efl_read::Body& in, VxFileHeader* out) {
    efl_read::Body h;
    // The 87 bytes are split off first, so the outer reader ends up past the header even though
    // the bytes after the resolution are not looked at.
    if (!in.sub(kFileHeaderSize, &h)) return false;
    h.text(kNameSize, out->name, sizeof out->name);
    h.skip(1);
    int32_t stored = 0;
    h.i32(&stored);
    // A stored 200 is plain dots per inch and is scaled up before the division, which would
    // otherwise make it 0. A stored 300000 gives 300, and the division drops any remainder.
    if (stored == 200) stored = 200000;
    out->resolution = stored / 1000;
    return h.ok() || in.fail();
}

size_t PutRecordHeader(uint8_t* out, uint8_t version, const VxRecordHeader& h) {
    Put16(out, h.code);
    if (RecordHeaderSize(version, h.code) == 8) {
        Put16(out + 2, h.attribute);
        Put32(out + 4, h.length);
        return 8;
    }
    // The short form has one byte for the attribute, so its upper eight bits are lost: 0x0123 is
    // stored as 0x23.
    out[2] = uint8_t(h.attribute);
    Put32(out + 3, h.length);
    return 7;
}

bool TakeRecordHeader(efl_read::Body& in, uint8_t version, VxRecordHeader* h) {
    // The code has to come first because it decides, in older versions, whether 7 or 8 bytes make
    // up the header.
    if (!in.u16(&h->code)) return false;
    if (RecordHeaderSize(version, h->code) == 8) return in.u16(&h->attribute) && in.u32(&h->length);
    uint8_t a = 0;
    if (!in.u8(&a)) return false;
    h->attribute = uint16_t(int16_t(int8_t(a)));
    return in.u32(&h->length);
}

bool MeasureUnitKnown(uint8_t unit) { return unit == 0 || unit == 1 || unit == 2 || unit == 14; }

// With 1.5, unit 0 gives 1.5 × 4096 = 6144 and unit 1 gives 6144000. The finer scale leaves units
// 1 and 2 a range of about ±524 before clamping sets in.
int32_t MeasureToFixed(uint8_t unit, double value) {
    const double scale = unit == 1 || unit == 2 ? 4096000.0 : 4096.0;
    const double v = std::trunc(value * scale);
    // NaN is the one value unequal to itself and becomes 0. It and the two limits are dealt with
    // before the cast, because converting an out-of-range double to int32_t is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

void PutMeasure(uint8_t* out, uint8_t unit, double value) {
    out[0] = unit;
    Put32(out + 1, uint32_t(MeasureToFixed(unit, value)));
}

bool TakeMeasure(efl_read::Body& in, uint8_t* unit, double* value, bool* known) {
    int32_t fixed = 0;
    // Unit and number are both consumed even when the unit turns out unknown, so the fields that
    // follow stay aligned.
    if (!in.u8(unit) || !in.i32(&fixed)) return false;
    *known = MeasureUnitKnown(*unit);
    if (*known) *value = fixed / (*unit == 1 || *unit == 2 ? 4096000.0 : 4096.0);
    return true;
}

void ConvertMeasure(int32_t unit, double value, uint8_t* outUnit, int32_t* outValue) {
    // User units are resolved first because their definition may name a unit that itself needs
    // converting. If custom[1] is 2.5 of unit 3, then 4 of unit 9 becomes 10 of unit 3, which the
    // next step turns into unit 2. Without locale settings the unit stays 8 to 10 and ends as 0
    // with value 0.
    if (unit >= 8 && unit <= 10) {
        const auto* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        if (locale) {
            const CFG_NamedMeasure& u = locale->custom[unit - 8];
            unit = u.unit;
            value *= u.value;
        }
    }
    int32_t target = -1;
    if (unit == 3 || unit == 4) target = 2;
    if (unit == 5 || unit == 6 || unit == 7) target = 1;
    if (target >= 0) {
        MPL_Meas in{unit, value}, out{target, 0};
        MPL_XlatMEAStoMEAS(&in, &out, nullptr);
        unit = out.unit;
        value = out.value;
    }
    // The range is tested before the cast, since 256 cut to a byte would be 0 and pass as a known
    // unit.
    if (unit < 0 || unit > 255 || !MeasureUnitKnown(uint8_t(unit))) {
        *outUnit = 0;
        *outValue = 0;
        return;
    }
    *outUnit = uint8_t(unit);
    *outValue = MeasureToFixed(uint8_t(unit), value);
}

void PutColour3(uint8_t* out, uint32_t c) {
    out[0] = uint8_t(c >> 16), out[1] = uint8_t(c >> 8), out[2] = uint8_t(c);
}

void PutColour4(uint8_t* out, uint32_t c) {
    PutColour3(out, c);
    out[3] = uint8_t(c >> 24);
}

// The bytes 12 34 56 (hex) give 0x123456; bits 24 to 31 stay clear, which lets Colour4 OR its
// fourth byte in.
uint32_t Colour3(const uint8_t* in) { return uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]; }

uint32_t Colour4(const uint8_t* in) { return Colour3(in) | uint32_t(in[3]) << 24; }

// On false, *colour is left as it was: for indices 16 to 254, and for 255 when no triple is given.
bool IndexedColour(uint8_t index, const uint8_t* triple, uint32_t* colour) {
    if (index < 16) {
        *colour = kStandardColours[index];
        return true;
    }
    if (index == 255 && triple) {
        *colour = Colour3(triple);
        return true;
    }
    return false;
}

// The bit pattern is copied out with memcpy, which avoids aliasing trouble, and stored low byte
// first: 1.0f becomes 00 00 80 3F.
void PutF32(uint8_t* p, float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    Put32(p, u);
}

void PutF64(uint8_t* p, double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}

} // namespace vxformat
