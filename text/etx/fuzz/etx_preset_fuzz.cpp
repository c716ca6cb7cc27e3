// Preset shapes: the bytes choose the shape type, the box and the ten adjust values (limits
// or any 32-bit value), a geometry box, the fill and line switches; the shape is read from
// RTF, built from its preset and laid out as the page's drawing does.
#include "etxoshp.h"
#include "etxshplay.h"
#include "etxshppre.h"
#include "etxobj.h"
#include "etxsrc.h"

#include "vx/eel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include "vx/fmt.h"

namespace {

// The bytes are borrowed, not owned. Once n reaches 0 every read gives 0, so an input of any
// length still yields a complete shape description.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint32_t Next() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t Word() { return Next() | (Next() << 8); }
};

// A first byte under 160 picks one of the 14 limits by remainder: 20 gives 20 % 14 = 6, so
// "10800". From 160 up, four more bytes form any 32-bit value. Exhausted input gives "0".
std::string Number(Bytes& b) {
    static const char* const kLimits[] = {"0",          "21600", "2147483647", "-2147483648", "-1",    "1",
                                          "10800",      "43200", "-5898240",   "-11796480",   "65536", "32768",
                                          "4294967295", "-21600"};
    const uint32_t k = b.Next();
    if (k < 160) return kLimits[k % (sizeof kLimits / sizeof *kLimits)];
    return std::to_string(int32_t((b.Word() << 16) | b.Word()));
}

std::string Sp(const char* name, const std::string& value) { return std::string("{\\sp{\\sn ") + name + "}{\\sv " + value + "}}"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    const uint32_t type = b.Next() % 210;
    const uint32_t sizes[] = {0, 1, 1440, 2880, 21600, 316800, 16777216};
    // Each dimension spends one byte on choosing between the table and a free value. A free value
    // is at most 65535 * 16 = 1048560, so only the table reaches 16777216. The width's bytes are
    // read before the height's.
    const uint32_t w = b.Next() & 1 ? sizes[b.Next() % 7] : b.Word() * 16, h = b.Next() & 1 ? sizes[b.Next() % 7] : b.Word() * 16;
    const uint32_t switches = b.Next();
    std::string props = Sp("shapeType", std::to_string(type));
    static const char* const kNames[] = {"adjustValue",  "adjust2Value", "adjust3Value", "adjust4Value", "adjust5Value",
                                         "adjust6Value", "adjust7Value", "adjust8Value", "adjust9Value", "adjust10Value"};
    // A name that is left out still costs its deciding byte.
    for (const char* n : kNames)
        if (b.Next() & 1) props += Sp(n, Number(b));
    if (switches & 1) props += Sp("fFilled", "0");
    if (switches & 2) props += Sp("fLine", "0");
    if (switches & 4) props += Sp("geoRight", Number(b)) + Sp("geoBottom", Number(b));
    if (switches & 8) props += Sp("fillType", std::to_string(b.Next() % 10));
    const std::string rtf = "{\\rtf1\\ansi{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright" + std::to_string(w) +
                            "\\shpbottom" + std::to_string(h) + props + "}}\\par }";
    etx::EtxSource* src = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!src) return 0;
    etx::EtxSrcAppendRtf(src, rtf.data(), int32_t(rtf.size()));
    // The null append ends the stream and has to come before the tree is walked.
    etx::EtxSrcAppendRtf(src, nullptr, 0);
    for (etx::EtxObject* o = etx::etxobj_WalkNext(src->root); o; o = etx::etxobj_WalkNext(o)) {
        if (o->kind != etx::kShape) continue;
        // Bits 4 and 5 of the switches give 1 to 4 for this field: 0x30 gives 1 + 3 = 4.
        const etx::EtxShapeOutput out{nullptr, nullptr, int32_t(1 + (switches >> 4) % 4), nullptr, nullptr, 0};
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        if (g) {
            // The file carries the raw width and height, while the direct build gets them clamped.
            const int32_t W = etx::etxoshp_ClampCoord(w), H = etx::etxoshp_ClampCoord(h);
            etx::etxShapeBuildPreset(nullptr, nullptr, o, &out, W, H, g);
            EEL_DestroyObject(g);
        }
        // This layout does not depend on the group above, so it runs even when that allocation
        // failed.
        etx::etxshp_LayoutSingle(o, &out, 0, 0, 1.0f, 1.0f);
    }
    etx::EtxSrcDestroy(src);
    return 0;
}
