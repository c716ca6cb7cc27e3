// Office drawing properties as RTF shape groups: each known entry of a property table becomes
// {\sp{\sn name}{\sv value}} with the property's published name and its value as RTF writes it.
#include "escher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace txt {
namespace {

// Turns one six-byte entry of a drawing property table into RTF shape property groups, sent piece
// by piece through the callbacks of a ShapeTokenWriter. The entry's id is sought first among the
// plain values, then among the ranges of boolean ids; what is left can be written if it carries
// complex data, whose place Escher_ComplexDataOffset works out. The caller walks the table and
// passes the bytes from the entry to the table's end and the complex data that earlier entries
// have taken. Nothing is kept here between calls; textId in the writer is the one value left
// behind.
enum : int32_t { kSpWord = 654, kSnWord = 648, kSvWord = 740 };

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

struct Simple {
    uint16_t id;
    const char* name;
};
// The ids here lie outside the ranges of kBooleans, so the order of the two lookups does not
// matter. Values go out as signed decimals: 0xFFFFFFFF is written as -1.
constexpr Simple kSimple[] = {
    {4, "rotation"},           {128, "lTxid"},            {129, "dxTextLeft"},         {130, "dyTextTop"},
    {131, "dxTextRight"},      {132, "dyTextBottom"},     {136, "txflTextFlow"},       {138, "hspNext"},
    {194, "gtextAlign"},       {256, "cropFromTop"},      {257, "cropFromBottom"},     {258, "cropFromLeft"},
    {259, "cropFromRight"},    {264, "pictureContrast"},  {265, "pictureBrightness"},  {320, "geoLeft"},
    {321, "geoTop"},           {322, "geoRight"},         {323, "geoBottom"},          {324, "shapePath"},
    {327, "adjustValue"},      {328, "adjust2Value"},     {329, "adjust3Value"},       {330, "adjust4Value"},
    {331, "adjust5Value"},     {332, "adjust6Value"},     {333, "adjust7Value"},       {334, "adjust8Value"},
    {335, "adjust9Value"},     {336, "adjust10Value"},    {384, "fillType"},           {385, "fillColor"},
    {386, "fillOpacity"},      {387, "fillBackColor"},    {395, "fillAngle"},          {396, "fillFocus"},
    {397, "fillToLeft"},       {398, "fillToTop"},        {399, "fillToRight"},        {400, "fillToBottom"},
    {448, "lineColor"},        {459, "lineWidth"},        {462, "lineDashing"},        {464, "lineStartArrowhead"},
    {465, "lineEndArrowhead"}, {466, "lineStartArrowWidth"}, {467, "lineStartArrowLength"},
    {468, "lineEndArrowWidth"}, {469, "lineEndArrowLength"}, {900, "dxWrapDistLeft"}, {901, "dyWrapDistTop"},
    {902, "dxWrapDistRight"},  {903, "dyWrapDistBottom"},
};

// Boolean groups: the ids of a range share one group; names from bit 0.
struct Booleans {
    uint16_t first, last;
    // With a mask, the high half of the value tells which bits of the low half count; without one,
    // the low half is read alone.
    bool mask;            // else "set"
    const char* names[16];
    uint16_t clearNames;  // bits whose name is written with "0" when clear ("set" groups)
};
constexpr Booleans kBooleans[] = {
    {119, 127, true, {"fLockAgainstGrouping", "fLockAdjustHandles", "fLockText", "fLockVertices", "fLockCropping",
                      "fLockAgainstSelect", "fLockPosition", "fLockAspectRatio", "fLockRotation"}, 0},
    {187, 191, true, {"fFitTextToShape", "fFitShapeToText", "fRotateText", "fAutoTextMargin", "fSelectText"}, 0},
    {240, 255, true, {"gtextFStrikethrough", "gtextFSmallcaps", "gtextFShadow", "gtextFUnderline", "gtextFItalic",
                      "gtextFBold", "gtextFDxMeasure", "gtextFNormalize", "gtextFBestFit", "gtextFShrinkFit",
                      "gtextFStretch", "gtextFTight", "gtextFKern", "gtextFVertical", "fGtext", "gtextFReverseRows"}, 0},
    {316, 319, true, {"pictureActive", "pictureBiLevel", "pictureGray", "fNoHitTestPicture"}, 0},
    {378, 383, true, {"fFillOK", "fFillShadeShapeOK", "fGtextOK", "fLineOK", "f3DOK", "fShadowOK"}, 0},
    {443, 447, true, {"fNoFillHitTest", "fillUseRect", "fillShape", "fHitTestFill", "fFilled"}, 0},
    {507, 511, true, {"fNoLineDrawDash", "lineFillShape", "fHitTestLine", "fLine", "fArrowheadsOK"}, 0},
    {574, 575, true, {"fshadowObscured", "fShadow"}, 0},
    {639, 639, true, {"fPerspective"}, 0},
    {700, 703, true, {"fc3DLightFace", "fc3DUseExtrusionColor", "fc3DMetallic", "f3D"}, 0},
    {763, 767, true, {"fc3DFillHarsh", "fc3DKeyHarsh", "fc3DParallel", "fc3DRotationCenterAuto", "fc3DConstrainRotation"}, 0},
    // 829 is not among this group's ids.
    {826, 831, true, {"fBackground", "fDeleteAttachedObject", "fLockShapeType", nullptr, "fPreferRelativeResize", "fOleIcon"}, 0},
    {889, 895, false, {"fCalloutLengthSpecified", "fCalloutDropAuto", "fCalloutMinusY", "fCalloutMinusX",
                       "fCalloutTextBorder", "fCalloutAccentBar", "fCallout"}, 1u << 4},
    {953, 959, false, {"fPrint", "fHidden", "fOneD", "fIsButton", "fOnDblClickNotify", "fBehindDocument", "fEditedWrap"}, 1u << 0},
};

void PutName(ShapeTokenWriter* w, const char* name, const std::string& value) {
    // The name's length travels as eight bits, so a name added to the tables must stay below 256
    // bytes.
    Escher_PutShapeProperty(w, name, uint8_t(std::strlen(name)), value.data(), uint16_t(value.size()));
}

std::string Decimal(int32_t v) { return std::to_string(v); }

// The top byte of the value decides between a literal colour and a palette index in the low 16
// bits. The three ids differ: 385 takes the palette for a nonzero top byte, 387 for 8 alone, and
// 448 for a nonzero one but with another treatment of large indexes. Without a palette the value
// is written as it stands.
std::string Colour(uint16_t id, uint32_t value, const uint32_t* palette, int32_t count) {
    const uint32_t flags = value >> 24, index = value & 0xFFFF;
    if (!palette || count <= 0) return Decimal(int32_t(value));
    // An index past the palette falls back to entry 6, or to entry 0 when there are six entries or
    // fewer. With 56 entries, index 64 gives entry 6.
    const auto entry = [&](uint32_t i) { return Decimal(int32_t(palette[i < uint32_t(count) ? i : (count > 6 ? 6 : 0)])); };
    switch (id) {
    case 385: return flags == 0 ? Decimal(int32_t(value)) : entry(index);
    case 387: return flags == 8 ? entry(index) : Decimal(int32_t(value));
    default: {
        if (flags == 0) return Decimal(int32_t(value));
        // Here a large index wraps round instead: 60 in a palette of 56 gives entry 4.
        uint32_t i = index;
        while (i >= uint32_t(count)) i -= uint32_t(count);
        return Decimal(int32_t(palette[i]));
    }
    }
}

// The low byte of every 16-bit unit, the closing zero unit left out.
std::string LowBytes(const uint8_t* data, uint32_t length) {
    std::string s;
    // The length counts the closing zero unit, so 10 bytes give 4 characters; 0 to 3 bytes give
    // none.
    const uint32_t units = length >= 2 ? length / 2 - 1 : 0;
    for (uint32_t i = 0; i < units; ++i) s += char(data[2 * i]);
    return s;
}

}  // namespace

// The name need not end in a zero, since its length is passed on. valueLength counts bytes, except
// for gtextUNICODE, where it counts 16-bit units. endProperty may be null; the callbacks used
// before it are called unchecked.
void Escher_PutShapeProperty(ShapeTokenWriter* w, const char* name, uint8_t nameLength, const void* value,
                             uint16_t valueLength) {
    if (!w || !name) return;
    w->putId(w->context, ETX_TOKEN_GROUP_START);
    w->putId(w->context, kSpWord);
    w->putId(w->context, ETX_TOKEN_GROUP_START);
    w->putId(w->context, kSnWord);
    w->putText(w->context, name, nameLength);
    w->putId(w->context, ETX_TOKEN_GROUP_END);
    w->putId(w->context, ETX_TOKEN_GROUP_START);
    w->putId(w->context, kSvWord);
    if (!value) {
        w->putText(w->context, "00", valueLength < 2 ? valueLength : 2);
    } else if (nameLength == 12 && std::memcmp(name, "gtextUNICODE", 12) == 0) {
        const auto* units = static_cast<const uint8_t*>(value);
        // One unit with a nonzero high byte sends the whole text as wide units, so that a value is
        // not split between the two forms.
        bool narrow = true;
        for (uint16_t i = 0; i < valueLength; ++i) narrow = narrow && units[2 * i + 1] == 0;
        for (uint16_t i = 0; i < valueLength; ++i) {
            if (narrow) w->putText(w->context, units + 2 * i, 1);
            else w->putWide(w->context, units + 2 * i, 1);
        }
    } else {
        w->putText(w->context, value, valueLength);
    }
    w->putId(w->context, ETX_TOKEN_GROUP_END);
    w->putId(w->context, ETX_TOKEN_GROUP_END);
    if (w->endProperty) w->endProperty(w->context);
}

// Gives the distance from the entry to its own complex data, found by counting back from the
// table's end. Take two complex entries with 10 and 4 bytes of data, 26 bytes in total. For the
// first, toEnd is 26 and the lengths add up to 14, giving 12. For the second, toEnd is 20,
// complexUsed 10 and the sum 4, giving 16.
int32_t Escher_ComplexDataOffset(const uint8_t* entry, int32_t toEnd, int32_t complexUsed) {
    if (toEnd - complexUsed < 6) return toEnd;
    // This entry's data follows the fixed entries and the data of the complex entries before
    // it: it starts where the data of this and every later complex entry starts.
    int32_t fixed = 0;
    // The lengths come from the file and may each fill 32 bits, so their sum is kept in 64.
    int64_t data = 0;
    while (fixed + 6 <= toEnd && toEnd - complexUsed - fixed - data > 5) {
        if (Le16(entry + fixed) & 0x8000) data += Le32(entry + fixed + 2);
        fixed += 6;
    }
    return data > toEnd ? toEnd : int32_t(toEnd - data);
}

int32_t Escher_PutProperty(ShapeTokenWriter* w, const uint8_t* entry, int32_t toEnd, int32_t complexUsed,
                           const uint32_t* palette, int32_t paletteCount) {
    if (!entry || toEnd < 6) return toEnd > 0 ? toEnd : 6;
    const uint16_t word = Le16(entry);
    // Bit 15 marks complex data and bit 14 is dropped; left in, either would make the lookups
    // miss.
    const uint16_t id = word & 0x3FFF;
    const bool complex = word & 0x8000;
    const uint32_t value = Le32(entry + 2);
    // A complex entry's data length is the file's: what it claims past the table is not there.
    const int32_t used = complex ? int32_t(std::min<int64_t>(6 + int64_t(value), std::max(toEnd, 6))) : 6;
    if (id == 260) return int32_t(value);
    for (const Simple& s : kSimple) {
        if (s.id != id) continue;
        if (id == 128 && w) w->textId = value >> 16;
        std::string text = (id == 385 || id == 387 || id == 448) ? Colour(id, value, palette, paletteCount)
                                                                 : Decimal(int32_t(value));
        // The alignment is written as a single digit, whatever the value holds beyond it.
        if (id == 194) text = text.substr(0, 1);
        PutName(w, s.name, text);
        return used;
    }
    for (const Booleans& b : kBooleans) {
        if (id < b.first || id > b.last) continue;
        for (int bit = 0; bit < 16; ++bit) {
            const char* name = b.names[bit];
            if (!name) continue;
            const bool on = value & (1u << bit);
            if (b.mask) {
                // A bit whose mask bit is clear writes nothing. For id 447, 0x00100010 writes
                // fFilled as 1, 0x00100000 writes it as 0, and 0x00000010 leaves it out.
                if (value & (1u << (16 + bit))) PutName(w, name, on ? "1" : "0");
            } else if (on) {
                PutName(w, name, "1");
            } else if (b.clearNames & (1u << bit)) {
                // For id 959 the value 0x20 writes fPrint as 0, because its bit is listed in
                // clearNames, and fBehindDocument as 1; the other names stay out.
                PutName(w, name, "0");
            }
        }
        return used;
    }
    if (!complex) return used;
    // Complex data lies after the fixed entries; what would pass the table is not read.
    const int32_t at = Escher_ComplexDataOffset(entry, toEnd, complexUsed);
    if (at < 0 || int64_t(at) + int64_t(value) > int64_t(toEnd)) return used;
    const uint8_t* data = entry + at;
    std::string text;
    switch (id) {
    case 192: {
        // Units, not bytes, and without the closing zero: 12 bytes of data give 5.
        const uint16_t units = uint16_t(value >= 2 ? value / 2 - 1 : 0);
        Escher_PutShapeProperty(w, "gtextUNICODE", 12, data, units);
        return used;
    }
    case 197: text = LowBytes(data, value); PutName(w, "gtextFont", text); return used;
    case 391:
        if (value > 0) PutName(w, "fillBlipName", LowBytes(data, value));
        return used;
    case 325:
        text = "8;" + std::to_string(value / 4);
        for (uint32_t i = 0; i + 4 <= value; i += 4)
            text += ";(" + std::to_string(Le16(data + i)) + "," + std::to_string(Le16(data + i + 2)) + ")";
        PutName(w, "pVerticies", text);
        return used;
    case 326:
        // The first 6 bytes are a header and the rest 16-bit values, so 16 bytes of data write a
        // count of 5.
        text = "2;" + std::to_string(value >= 6 ? (value - 6) / 2 : 0);
        for (uint32_t i = 6; i + 2 <= value; i += 2) text += ";" + std::to_string(Le16(data + i));
        PutName(w, "pSegmentInfo", text);
        return used;
    case 407:
        if (value == 0) return used;
        text = "8;" + std::to_string(value >= 2 ? Le16(data) : 0);
        // Pairs of 32-bit values start behind the same 6-byte header; a last pair cut short is
        // left out.
        for (uint32_t i = 6; i + 8 <= value; i += 8)
            text += ";(" + std::to_string(int32_t(Le32(data + i))) + "," + std::to_string(int32_t(Le32(data + i + 4))) + ")";
        PutName(w, "fillShadeColors", text);
        return used;
    default: return used;
    }
}

}  // namespace txt
