// The W4W filter bridge's table of filter numbers and format ids.
#include "w4wread.h"
#include "vx/fmt.h"

namespace txt {
namespace {

struct FilterFormat {
    int32_t filter;
    uint32_t format;
};

constexpr FilterFormat kFilters[] = {
    {2, 0x321F0000},   {3, 0x32200000},   {4, 0x32210000},   {5, 0x32220000},   {6, 0x32230000},
    {7, FMT_WPERFECT},   {8, 0x32240000},   {9, 0x32250000},   {10, 0x32260000},  {11, 0x32270000},
    {13, 0x32280000},  {14, 0x32290000},  {15, 0x322A0000},  {16, 0x322B0000},  {17, 0x322C0000},
    {18, 0x322D0000},  {20, 0x322E0000},  {21, FMT_WPERFECTMAC2},  {22, 0x32300000},  {23, 0x32310000},
    {24, 0x32320000},  {25, 0x32330000},  {26, 0x32340000},  {27, 0x32350000},  {28, 0x32360000},
    {29, 0x32370000},  {30, 0x32380000},  {31, 0x32390000},  {32, 0x323A0000},  {33, 0x323B0000},
    {34, 0x32480000},  {35, 0x323C0000},  {36, 0x32490000},  {37, 0x323D0000},  {39, 0x324A0000},
    {40, 0x323E0000},  {42, 0x323F0000},  {43, 0x32400000},  {44, 0x32410000},  {45, 0x324B0000},
    {46, 0x32420000},  {47, 0x324C0000},  {48, FMT_WPERFECT6},  {49, FMT_MSWORD6},  {51, 0x32430000},
    {52, 0x32440000},  {54, 0x32450000},  {56, 0x324D0000},  {57, 0x324E0000},  {58, 0x324F0000},
    {59, 0x32460000},  {60, 0x32470000},  {62, 0x32500000},  {63, FMT_EXCEL97},  {703, 0x321E0000},
    {801, 0x321D0000},
};

constexpr uint32_t kUnknownFormat = 0x10101;

}  // namespace

int32_t W4wFilterOf(uint32_t format) {
    for (const FilterFormat& f : kFilters)
        if (f.format == format) return f.filter;
    return -1;
}

uint32_t W4wFormatOf(int32_t filter) {
    for (const FilterFormat& f : kFilters)
        if (f.filter == filter) return f.format;
    return kUnknownFormat;
}

bool W4wIsSpreadsheet(uint32_t format) {
    return format == FMT_WPERFECTMAC2 || format == 0x322E0000 || format == 0x321D0000 || format == FMT_EXCEL97;
}

}  // namespace txt
