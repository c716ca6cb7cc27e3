// Typed measure texts: unit names, numbers and the clamped rewrite.
#include "vx/mpl.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first zero, as a caller's text would be
    int32_t unit = MPL_XlatSTRtoUNITS(text.c_str());
    MPL_XlatSTRtoRESN(text.c_str());
    MPL_Meas m;
    MPL_XlatSTRtoMEAS(text.c_str(), unit, &m);
    char out[MPL_MEAS_TEXT_SIZE];
    MPL_XlatMEAStoSTR(&m, out);
    MPL_Meas2 pair = {unit | int32_t(size & 0x60), m.value, -m.value};
    MPL_XlatMEAS2toCOORDSTR_MEAS(&pair, out);

    char bounded[MPL_NUMBER_TEXT_SIZE];
    size_t n = text.size() < sizeof bounded - 1 ? text.size() : sizeof bounded - 1;
    memcpy(bounded, text.data(), n);
    bounded[n] = 0;
    MPL_Map* map = MPL_AllocMap();
    if (map) {
        MPL_SetElemMap(300, 150, 0, 0, map);
        MPL_XlatSTRtoMEAS_Bounded(bounded, unit, &m, 10, 5000, map);
        MPL_FreeMap(map);
    }
    return 0;
}
