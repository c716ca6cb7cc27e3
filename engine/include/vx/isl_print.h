// The engine API's flat print settings: banner texts, print switches and the printer choice.
//
// Ownership: texts are copied in, cut to the field that keeps them; printer texts are
// written into the caller's buffer, never past its size.
#pragma once

#include "vx/types.h"

// Bad argument and too small a buffer.
enum { ISL_PRINT_BAD_ARGUMENT = -7003, ISL_PRINT_BUFFER_TOO_SMALL = -7002 };

VX_BEGIN_DECLS

// position 0..5 (20 is slot 3); the text is kept to 255 characters, the height to 0..4096.
VX_EXPORT int32_t ISL_SetBannerPrintOptions(int32_t position, double height, int32_t unit, const char* font,
                                            const char* text, int32_t write);
// A dither or threshold of 0x7FFF keeps the setting.
VX_EXPORT int32_t ISL_SetPrintOptions(int32_t center, int32_t dither, int32_t banner, int32_t merge,
                                      int32_t bilevel, int32_t threshold, int32_t scaleType, int32_t mode,
                                      int32_t write);
// "name","driver","port" of the current printer.
VX_EXPORT int32_t ISL_GetPrinterName(int32_t size, char* buffer);
// "count,current" then ,"name","driver","port" for each printer that fits.
VX_EXPORT int32_t ISL_GetPrinterNames(int32_t size, char* buffer);
VX_EXPORT int32_t ISL_SetPrinterName(const char* name, const char* driver, const char* port);
VX_EXPORT int32_t ISL_RefreshPrintOptions(void);

VX_END_DECLS
