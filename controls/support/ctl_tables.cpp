// The UI setting map (generated from controls_shared.idl.tsv), stamp positions and units.
#include "ctl_support.h"

namespace vx::ctl {

int32_t ToEngineUISetting(int32_t setting) {
    const auto* row = UISettingMap;
    while (row[0][0] != 0 && row[0][1] != setting) ++row;
    return row[0][0];
}

int32_t FromEngineUISetting(int32_t item) {
    if (item == 0) return 0;
    for (const auto* row = UISettingMap; row[0][0] != 0; ++row)
        if (row[0][0] == item) return row[0][1];
    return 0;
}

int16_t StampPositionToEngine(int32_t position) {
    switch (position) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 9: return 4;
    case 10: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 8;
    default: return 0;
    }
}

int32_t UnitTypeToEngine(int32_t unit) {
    switch (unit) {
    case VN_UNITS_PROPORTIONAL: return 13;
    case VN_UNITS_INCH: return 1;
    case VN_UNITS_CM: return 2;
    case VN_UNITS_PIXEL: return 0;
    case VN_UNITS_FT: return 5;
    case VN_UNITS_MM: return 3;
    case VN_UNITS_M: return 4;
    case VN_UNITS_POINTS: return 6;
    case VN_UNITS_TWIPS: return 7;
    case VN_UNITS_CUSTOM1: return 8;
    case VN_UNITS_CUSTOM2: return 9;
    case VN_UNITS_CUSTOM3: return 10;
    case VN_UNITS_PERCENT: return 12;
    case VN_UNITS_DEFAULT: return 2;
    case 14: return 8;
    default: return 2;
    }
}

int32_t UnitTypeFromEngine(int32_t unit) {
    switch (unit) {
    case 0: return VN_UNITS_PIXEL;
    case 1: return VN_UNITS_INCH;
    case 2: return VN_UNITS_CM;
    case 3: return VN_UNITS_MM;
    case 4: return VN_UNITS_M;
    case 5: return VN_UNITS_FT;
    case 6: return VN_UNITS_POINTS;
    case 7: return VN_UNITS_TWIPS;
    case 8: return VN_UNITS_CUSTOM1;
    case 9: return VN_UNITS_CUSTOM2;
    case 10: return VN_UNITS_CUSTOM3;
    case 12: return VN_UNITS_PERCENT;
    case 13: return VN_UNITS_PROPORTIONAL;
    case 14: return 14;
    default: return VN_UNITS_DEFAULT;
    }
}

} // namespace vx::ctl
