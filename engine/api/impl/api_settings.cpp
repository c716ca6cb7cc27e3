// Resolver location ids, cross-reference paths, the symbol list, the hotspot prompt flag, the
// measuring system with its custom units, the notification units and the COLD lookup tables.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/csl_handlers.h"

#include "impl/api_frame.h"
#include "impl/api_settings.h"
#include "vx/fmt.h"

namespace {

// Size of the scratch buffer a path is read into, well above kXRefMax, the longest text accepted
// when a path is set; kXRefMax leaves out the terminator.
constexpr int32_t kXRefWork = 4096;
constexpr size_t kXRefMax = 1024;
constexpr int32_t kHotspotPromptProperty = 11;
constexpr int32_t kNotifyMouseKey = 33892;    // "Notify Mouse Units"
constexpr int32_t kNotifyHotspotKey = 33893;  // "Notify Hotspot Units"

// Keeps the low 32 bits of the address, enough to tell pointers apart in a trace line; the result
// can't be turned back into a pointer.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The engine format whose path serves an API format, 0 for the general path, -1 for none.
int32_t XRefGroup(int32_t apiFormatID) {
    // 0 is a real group, the general path, so callers test for group >= 0 and not for a nonzero
    // value.
    if (apiFormatID == 0) return 0;
    const int32_t engine = API_FFConvertFromAPI(apiFormatID);
    if (engine < 1) return -1;
    // 505 and 508 act as anchors: their engine ids name the two shared paths, and related API
    // formats fold onto them. Format 503, for example, passes the engine check with its own id but
    // returns the id of 505.
    const int32_t dwg = API_FFConvertFromAPI(505);
    const int32_t dgn = API_FFConvertFromAPI(508);
    switch (apiFormatID) {
    case 505: case 503: case 502: case 529: case 558: case 531: case 534: case 538: case 557: return dwg;
    case 508: return dgn;
    // These two formats keep a path of their own, so the converted id goes back unchanged.
    case 526: case 704: return engine;
    default: break;
    }
    // Engine ids of the DGN family that the API table also names.
    if (engine == FMT_DGN_2D || engine == FMT_DGN_3D) return dgn;
    // The format is known to the engine but has no cross-reference path; both path calls report it
    // as an invalid format.
    return -1;
}

// The notification's key, with the unit mask of its group; 0 for a notification outside both.
int32_t NotifyKey(int32_t notifyID, int32_t* mask) {
    // The mask is written only together with a nonzero key. A caller must start it at 0 and test
    // the key before using the mask in a unit conversion.
    switch (notifyID) {
    case 4: case 6: case 18: case 20: *mask = VN_UNIT_CLASS_HOTSPOT_NOTIFY; return kNotifyHotspotKey;
    case 11: case 31: *mask = VN_UNIT_CLASS_MOUSE_NOTIFY; return kNotifyMouseKey;
    default: return 0;
    }
}

// State carried through the symbol enumeration by way of its context argument. used counts the
// bytes written so far, terminators included, and stays below size, so the closing zero of the
// list has a place.
struct SymbolWalk {
    vx::api::Call* call;
    char* buffer;
    int32_t size, used, count;
    bool refused;
};

// Enumeration callback that appends one name with its terminator. With size 10 and used 0, a name
// of 8 characters gives n = 9 and 0 + 9 + 1 = 10, which fits; one of 9 characters is refused. A
// null name returns -1 without setting refused.
int32_t AddSymbol(uint32_t, int32_t, const char* name, VXLPARAM, VXLPARAM context) {
    auto* w = reinterpret_cast<SymbolWalk*>(context);
    if (w->refused || !name) return -1;
    const int32_t n = int32_t(strlen(name)) + 1;
    // The list's closing zero must still fit after this name.
    if (w->used + n + 1 > w->size) {
        // Sticky: if the enumeration still goes on, a later and shorter name must not slip in
        // after the gap.
        w->refused = true;
        return -1;
    }
    memcpy(w->buffer + w->used, name, size_t(n));
    w->used += n;
    ++w->count;
    w->call->Info("filename=%s", name);
    return 0;
}

} // namespace

// XRefGroup has internal linkage, so tests reach it through this forwarder.
int32_t API_XRefGroupForTests(int32_t apiFormatID) { return XRefGroup(apiFormatID); }

int32_t IMPL_AllocateLocationID(uint16_t* pLocationID) {
    VN_IMPL_FRAME("AllocateLocationID", "pLocationID=%#lX", Ptr(pLocationID));
    call.Check(pLocationID != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // The second argument picks the operation: 2 here to allocate, 3 in FreeLocationID to release.
    // An id of 0 means that none was given out.
    const int32_t id = int32_t(ACL_Func(VXLPARAM(""), 2, 0, 0));
    if (call.Finish(id == 0 ? VN_ERR_FAILURE : 0) != 0) return call.Result();
    // The id leaves as 16 bits, the same width FreeLocationID takes back.
    call.Out(pLocationID, id & 0xFFFF, "*pLocationID=%d");
    return 0;
}

int32_t IMPL_FreeLocationID(uint16_t locationID) {
    VN_IMPL_FRAME("FreeLocationID", "locationID=%d", int(locationID));
    // The result of the release is not looked at, so the caller gets 0 even for an id that was not
    // allocated.
    ACL_Func(VXLPARAM(locationID), 3, 0, 0);
    return 0;
}

int32_t IMPL_GetXRefPath(int32_t apiFormatID, int32_t maxLen, char* pXRefPath) {
    VN_IMPL_FRAME("GetXRefPath", "apiFormatID=%d, maxLen=%d, pXRefPath=%#lX", int(apiFormatID), int(maxLen),
                  Ptr(pXRefPath));
    // A buffer without room for the terminator cannot take even an empty path.
    call.Check(pXRefPath != nullptr && maxLen > 0, VN_ERR_INVALID_PARAMETERS);
    // Looked up before the failure test, so both argument checks run before the early return.
    const int32_t group = XRefGroup(apiFormatID);
    call.Check(group >= 0, VN_ERR_INVALID_FORMAT);
    if (call.Failed()) return call.Result();
    // Zero-filled, so a read that writes nothing still leaves an empty, terminated string to copy.
    std::unique_ptr<char[]> work(new (std::nothrow) char[kXRefWork]());
    if (!work) return call.Finish(VN_ERR_MEMORY);
    if (CFG_GetXRefPath(group, work.get()) != 0) return call.Finish(VN_ERR_FAILURE);
    // The copy's own result is what the call returns, so a path too long for maxLen shows in the
    // return value and not as a general failure.
    const int32_t r = API_CopyText(pXRefPath, maxLen, work.get());
    API_TraceReturnValues(call.Label(), __FILE__, __LINE__, "pXRefPath=%s", pXRefPath);
    return call.Finish(r);
}

// Takes one or more folders separated by ';', checks them in place and stores the whole text for
// the format's group. The text must be writable, because separators are overwritten with zero for
// a moment and then put back.
int32_t IMPL_SetXRefPath(int32_t apiFormatID, char* pXRefPath) {
    VN_IMPL_FRAME("SetXRefPath", "apiFormatID=%d, pXRefPath=%#lX", int(apiFormatID), Ptr(pXRefPath));
    const int32_t group = XRefGroup(apiFormatID);
    call.Check(group >= 0, VN_ERR_INVALID_FORMAT);
    // strnlen stops after kXRefMax + 1 bytes, so a much longer text is not scanned to its end;
    // 1024 characters pass and 1025 fail.
    call.Check(pXRefPath && *pXRefPath && strnlen(pXRefPath, kXRefMax + 1) <= kXRefMax, VN_ERR_INVALID_DIRECTORY);
    if (call.Failed()) return call.Result();
    call.Info("pXRefPath=%s", pXRefPath);
    // Each entry is tested alone; after a failure the caller's text ends at the failing entry.
    for (char* entry = pXRefPath;;) {
        // For "a;b" the first round tests "a" and the second "b", where no separator is left and
        // the loop ends. A trailing ';' gives an empty last entry, which is tested like the
        // others.
        char* semi = strchr(entry, ';');
        if (semi) *semi = 0;
        if (FLR_IsDir(entry) != 1) return call.Finish(VN_ERR_INVALID_DIRECTORY);
        if (!semi) break;
        *semi = ';';
        entry = semi + 1;
    }
    // Reached only when the last separator is back in place, so the store sees the full list.
    return call.Finish(IMPL_ConvertResultToAPI(CFG_SetXRefPath(group, pXRefPath)));
}

int32_t IMPL_GetSymbolList(int32_t* pNumSymbols, char* pFileBuf, int32_t bufSize) {
    VN_IMPL_FRAME("GetSymbolList", "pNumSymbols=%#lX, pFileBuf=%#lX, bufSize=%d", Ptr(pNumSymbols), Ptr(pFileBuf),
                  int(bufSize));
    // At least one byte is required, so that an empty list can still be closed with a zero.
    call.Check(pFileBuf != nullptr && bufSize >= 1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    SymbolWalk walk{&call, pFileBuf, bufSize, 0, 0, false};
    // AddSymbol fills the buffer with names that each end in a zero. A further zero after the last
    // one closes the list, so two names "a" and "b" take 5 bytes.
    int32_t r = CSL_EnumSymbolList(AddSymbol, VXLPARAM(&walk));
    // A refused name ends the list as a failure of the enumeration.
    if (r == 0 && walk.refused) r = -1;
    // On failure the names copied so far stay in the buffer, but the closing zero and the count
    // are not written.
    if (r != 0) return call.Finish(IMPL_ConvertResultToAPI(r));
    pFileBuf[walk.used] = 0;
    call.Out(pNumSymbols, walk.count, "*pNumSymbols=%d");
    return 0;
}

int32_t IMPL_SetHotspotPromptDataFlag(int32_t setValue) {
    VN_IMPL_FRAME("SetHotspotPromptDataFlag", "setValue=%d", int(setValue));
    call.Check(setValue == 0 || setValue == 1 || setValue == -1, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    return call.Finish(IMPL_ConvertResultToAPI(ISL_SetProperty(nullptr, kHotspotPromptProperty, VXLPARAM(setValue))));
}

int32_t IMPL_GetHotspotPromptDataFlag(int32_t* pValue) {
    VN_IMPL_FRAME("GetHotspotPromptDataFlag", "pValue=%#lX", Ptr(pValue));
    call.Check(pValue != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    // A nonzero property value reads as 1, so the caller sees only 0 or 1.
    call.Out(pValue, ISL_GetProperty(nullptr, kHotspotPromptProperty) != 0 ? 1 : 0, "*pValue=%d");
    return 0;
}

int32_t IMPL_SetSystemUnit(int16_t MeasSys, int16_t customIndex, const char* name, int16_t unit, double value) {
    VN_IMPL_FRAME("SetSystemUnit", "MeasSys=%d, customIndex=%d, name=%s, unit=%d, value=%f", int(MeasSys),
                  int(customIndex), name ? name : "", int(unit), value);
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    // Every argument is checked before the first store, so a refused call changes nothing.
    call.Check(customIndex >= 0 && customIndex <= 3, VN_ERR_INVALID_PARAMETERS);
    // The name matters only when a custom unit is set. The strict comparison keeps one byte for
    // the terminator; a null name is allowed and stored as an empty one.
    if (customIndex > 0)
        call.Check(!name || strnlen(name, sizeof locale->custom[0].name) < sizeof locale->custom[0].name,
                   VN_ERR_INVALID_PARAMETERS);
    call.Check(locale != nullptr, VN_ERR_FAILURE);
    if (call.Failed()) return call.Result();
    locale->units = MeasSys;
    // With index 0 only the measuring system is set; name, unit and value are ignored.
    if (customIndex == 0) return 0;
    // customIndex counts from 1, so 1 to 3 select entries 0 to 2.
    CFG_NamedMeasure& m = locale->custom[customIndex - 1];
    // Built aside from a zeroed record, which supplies the terminator and clears what is left of a
    // longer old name. It also lets name point into the entry being replaced, since it is read
    // before the overwrite.
    CFG_NamedMeasure fresh{};
    if (name) memcpy(fresh.name, name, strlen(name));
    fresh.unit = unit;
    fresh.value = value;
    m = fresh;
    return call.Finish(CFG_SetDefaults(CFG_LOCALE, locale, 1));
}

int32_t IMPL_GetNotifyUnits(int32_t* pUnits, int32_t notifyID) {
    VN_IMPL_FRAME("GetNotifyUnits", "pUnits=%#lX, notifyID=%d", Ptr(pUnits), int(notifyID));
    int32_t mask = 0;
    const int32_t key = NotifyKey(notifyID, &mask);
    call.Check(key != 0, VN_ERR_INVALID_PARAMETERS);
    call.Check(pUnits != nullptr, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    const int32_t engine = CFG_GetAPINotifyUnits(key);
    // -1 is tested before the conversion, so the failure value is not taken for a unit.
    if (engine == -1) return call.Finish(VN_ERR_FAILURE);
    call.Out(pUnits, IMPL_ConvertUnitsToAPI(engine, mask), "*pUnits=%d");
    return 0;
}

int32_t IMPL_SetNotifyUnits(int32_t notifyID, int32_t units) {
    VN_IMPL_FRAME("SetNotifyUnits", "notifyID=%d, units=%d", int(notifyID), int(units));
    int32_t mask = 0;
    const int32_t key = NotifyKey(notifyID, &mask);
    call.Check(key != 0, VN_ERR_INVALID_PARAMETERS);
    // Converted only for a known notification, as the mask is still 0 otherwise. The mask limits
    // the units to those of the notification's group.
    const int32_t engine = key ? IMPL_ConvertUnitsFromAPI(units, mask) : -1;
    call.Check(engine != -1, VN_ERR_INVALID_UNITS);
    if (call.Failed()) return call.Result();
    CFG_SetAPINotifyUnits(engine, key);
    return 0;
}

// ---- COLD formatting attributes ------------------------------------------------------------

namespace {
// The gate for the three lookups below: for other formats they return -1 whatever the tag.
bool IsColdFormat(int32_t apiFormat) { return apiFormat == 528 || apiFormat == 535; }
} // namespace

int32_t vx::api::ColdAttribute(int32_t apiFormat, int32_t tag) {
    // Indexed by tag - 1. Tag 1 keeps its number, tag 2 becomes 8, and tags 3 to 8 move down by
    // one to 2 to 7.
    static const int32_t kAttributes[] = {1, 8, 2, 3, 4, 5, 6, 7};
    if (!IsColdFormat(apiFormat) || tag < 1 || tag > 8) return -1;
    return kAttributes[tag - 1];
}

// Only tags 1 and 8 have values to translate. Tag 1 passes 1 and 2 through; tag 8 maps the API's 2
// and 3 to the engine's 1 and 2. Keep it the exact inverse of ColdValueToAPI, or a value set and
// read back will differ.
int32_t vx::api::ColdValueToEngine(int32_t apiFormat, int32_t tag, int32_t apiValue) {
    if (!IsColdFormat(apiFormat)) return -1;
    if (tag == 1 && (apiValue == 1 || apiValue == 2)) return apiValue;
    if (tag == 8 && (apiValue == 2 || apiValue == 3)) return apiValue - 1;
    return -1;
}

int32_t vx::api::ColdValueToAPI(int32_t apiFormat, int32_t tag, int32_t engineValue) {
    if (!IsColdFormat(apiFormat)) return -1;
    if (tag == 1 && (engineValue == 1 || engineValue == 2)) return engineValue;
    // Reverses the shift of ColdValueToEngine: engine value 1 returns as 2, and 2 as 3.
    if (tag == 8 && (engineValue == 1 || engineValue == 2)) return engineValue + 1;
    return -1;
}
