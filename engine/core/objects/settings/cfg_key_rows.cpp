// Reading, writing and defaulting one settings key row.
#include "objects/settings/cfg_key_rows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace vx::cfg {

namespace {
// Moves single values between a category record and the settings file, driven by a key row. The
// row's kind selects the C++ type, and At applies that type at the row's byte offset, so kind and
// field type must agree. SetDefault is meant to run before ReadKey, because ReadKey offers the
// value already in the record as the fallback. WriteKey goes the other way and reports success as
// a bool, which the table walkers combine.
template <class T> T& At(void* rec, uint32_t off) { return *reinterpret_cast<T*>(static_cast<char*>(rec) + off); }
template <class T> const T& At(const void* rec, uint32_t off) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(rec) + off);
}
} // namespace

void ReadKey(const Key& k, void* r, const FLR_FileSpec* f) {
    const uint16_t s = k.section, id = k.id;
    switch (k.kind) {
    case Kind::Int: At<int32_t>(r, k.offset) = CFG_ReadIniInt(s, id, At<int32_t>(r, k.offset), f); break;
    case Kind::Long: At<int32_t>(r, k.offset) = CFG_ReadIniLong(s, id, At<int32_t>(r, k.offset), f); break;
    case Kind::Int16:
        // The value is read as a full integer and then cut to 16 bits, so 65537 would be stored as
        // 1.
        At<int16_t>(r, k.offset) = static_cast<int16_t>(CFG_ReadIniInt(s, id, At<int16_t>(r, k.offset), f));
        break;
    // Goes through ToFloat because a double from the file may lie outside the float range or not
    // be a number.
    case Kind::Float: At<float>(r, k.offset) = ToFloat(CFG_ReadIniReal(s, id, At<float>(r, k.offset), f)); break;
    case Kind::Double: At<double>(r, k.offset) = CFG_ReadIniReal(s, id, At<double>(r, k.offset), f); break;
    case Kind::Colour: At<uint32_t>(r, k.offset) = CFG_ReadIniColour(s, id, At<uint32_t>(r, k.offset), f); break;
    case Kind::Text: {
        char* buf = &At<char>(r, k.offset);
        // The field is both the fallback and the destination, so the fallback is copied out before
        // the reader writes to the buffer. strnlen keeps the copy inside the field even when no
        // terminator is present.
        std::string def(buf, strnlen(buf, k.size));
        CFG_ReadIniString(s, id, def.c_str(), buf, static_cast<int32_t>(k.size), f);
        break;
    }
    case Kind::Measure:
        At<CFG_Measure>(r, k.offset) = CFG_ReadIniMeasure(s, id, At<CFG_Measure>(r, k.offset), f);
        break;
    case Kind::PageSize: CFG_ReadIniPageSize(s, id, &At<CFG_PageSize>(r, k.offset), f); break;
    case Kind::Rect: {
        int32_t def[4];
        // Copied for the same reason as the text fallback. The field must hold four consecutive
        // 32-bit integers, since the offset is all that locates it.
        memcpy(def, &At<int32_t>(r, k.offset), sizeof def);
        CFG_ReadIniRect(s, id, def, &At<int32_t>(r, k.offset), f);
        break;
    }
    case Kind::Pair: {
        int32_t def[2];
        memcpy(def, &At<int32_t>(r, k.offset), sizeof def);
        CFG_ReadIniPair(s, id, def, &At<int32_t>(r, k.offset), f);
        break;
    }
    case Kind::Unit: At<int32_t>(r, k.offset) = CFG_ReadIniUnit(s, id, At<int32_t>(r, k.offset), f); break;
    case Kind::Triple: {
        double def[3];
        memcpy(def, &At<double>(r, k.offset), sizeof def);
        CFG_ReadIniRealTriple(s, id, def, &At<double>(r, k.offset), f);
        break;
    }
    }
}

bool WriteKey(const Key& k, const void* r) {
    // Skipping counts as success; otherwise one read-only row would make WriteKeys report failure
    // for the whole table.
    if (k.flags & KEY_READ_ONLY) return true;
    const uint16_t s = k.section, id = k.id;
    // Starts as a failure, so a kind without a case below is reported as not written.
    VXSTATUS st = -1;
    switch (k.kind) {
    case Kind::Int: st = CFG_WriteIniInt(s, id, At<int32_t>(r, k.offset), nullptr); break;
    case Kind::Long: st = CFG_WriteIniLong(s, id, At<int32_t>(r, k.offset), nullptr); break;
    case Kind::Int16: st = CFG_WriteIniInt(s, id, At<int16_t>(r, k.offset), nullptr); break;
    case Kind::Float: st = CFG_WriteIniReal(s, id, At<float>(r, k.offset), nullptr); break;
    case Kind::Double: st = CFG_WriteIniReal(s, id, At<double>(r, k.offset), nullptr); break;
    case Kind::Colour: st = CFG_WriteIniColour(s, id, At<uint32_t>(r, k.offset), nullptr); break;
    case Kind::Text: {
        const char* buf = &At<char>(r, k.offset);
        st = CFG_WriteIniString(s, id, std::string(buf, strnlen(buf, k.size)).c_str(), nullptr);
        break;
    }
    case Kind::Measure: st = CFG_WriteIniMeasure(s, id, &At<CFG_Measure>(r, k.offset), nullptr); break;
    case Kind::PageSize: st = CFG_WriteIniPageSize(s, id, &At<CFG_PageSize>(r, k.offset), nullptr); break;
    case Kind::Rect: st = CFG_WriteIniRect(s, id, &At<int32_t>(r, k.offset), nullptr); break;
    case Kind::Pair: st = CFG_WriteIniPair(s, id, &At<int32_t>(r, k.offset), nullptr); break;
    case Kind::Unit: st = CFG_WriteIniUnit(s, id, At<int32_t>(r, k.offset), nullptr); break;
    case Kind::Triple: st = CFG_WriteIniRealTriple(s, id, &At<double>(r, k.offset), nullptr); break;
    }
    return st == 0;
}

void SetDefault(const Key& k, void* r) {
    const double n = k.def.number;
    switch (k.kind) {
    case Kind::Int:
    case Kind::Long:
    // A double holds any 32-bit integer exactly, so passing defaults through it loses nothing.
    case Kind::Unit: At<int32_t>(r, k.offset) = static_cast<int32_t>(n); break;
    case Kind::Int16: At<int16_t>(r, k.offset) = static_cast<int16_t>(n); break;
    case Kind::Float: At<float>(r, k.offset) = static_cast<float>(n); break;
    case Kind::Double: At<double>(r, k.offset) = n; break;
    case Kind::Colour: At<uint32_t>(r, k.offset) = static_cast<uint32_t>(n); break;
    case Kind::Text: {
        char* buf = &At<char>(r, k.offset);
        const char* t = k.def.text ? k.def.text : "";
        // Cuts the text to leave room for the terminator: an 8-byte field takes at most 7
        // characters. The size must be at least 1, because 0 - 1 would wrap to a huge length.
        size_t len = std::min(strlen(t), size_t(k.size) - 1);
        memcpy(buf, t, len);
        buf[len] = 0;
        break;
    }
    case Kind::Measure: At<CFG_Measure>(r, k.offset) = CFG_Measure{k.def.unit, n}; break;
    case Kind::PageSize:
    case Kind::Rect:
    case Kind::Pair:
    // These kinds have no default in the row and leave the record untouched, so the category's
    // code has to fill them before ReadKey uses them as fallbacks.
    case Kind::Triple: break;
    }
}

} // namespace vx::cfg
