// Metafiles: recording contexts that write Windows (WMF) and enhanced (EMF) metafiles,
// metafile handles made from bits and files, the player, and the conversions between the
// two formats. Both formats are little-endian record streams written and read field by
// field; every size, count and offset read from bits is checked against the bits.
//
// Recording contexts are drawing contexts (os/gdi.h): every call on them is also written
// as records, and GetDeviceCaps(TECHNOLOGY) answers DT_METAFILE. EMF device units are the
// reference context's pixels; the frame is in 0.01 mm, its right and bottom edges
// exclusive (a frame as wide as W pixels is W pixels played at one to one).
#pragma once

#include "os/export.h"
#include "os/gdi.h"

#include <cstddef>
#include <cstdint>

OS_API_BEGIN

namespace os::metafile {

using os::bitmap::PaletteEntry;
using os::gdi::HDC;
using os::gdi::Rect;
using os::gdi::Size;
using HENHMETAFILE = Handle;
using HMETAFILE = Handle;

// The enhanced metafile header as GetEnhMetaFileHeader gives it.
struct EnhMetaHeader {
    uint32_t type = 1, size = 0;
    Rect bounds;   // device units, inclusive; empty (0, 0, -1, -1) when nothing was drawn
    Rect frame;    // 0.01 mm
    uint32_t signature = 0x464D4520u, version = 0x10000u;
    uint32_t bytes = 0, records = 0;
    uint16_t handles = 0, reserved = 0;
    uint32_t descriptionChars = 0, descriptionOffset = 0;
    uint32_t paletteEntries = 0;
    Size device, millimeters, micrometers;
};

// The picture record that goes with Windows metafile bits.
struct MetaFilePict {
    int32_t mm = 0;     // mapping mode
    int32_t xExt = 0, yExt = 0;   // MM_ISOTROPIC, MM_ANISOTROPIC: the suggested size (0.01 mm, or a negative ratio)
    HMETAFILE hMF = 0;
};

// ---- enhanced metafiles ----
// ref: the reference context (NULL: the screen). file: NULL records in memory. frame: NULL
// takes the bounds of what was drawn. description: NULL, or an application name and a
// picture name, each NUL-ended, followed by a further NUL.
HDC CreateEnhMetaFileA(HDC ref, const char* file, const Rect* frame, const char* description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);   // 0 on failure; the context is gone either way
HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* bits);
// With out NULL, the size; otherwise the bytes copied (0 when size is too small).
uint32_t GetEnhMetaFileBits(HENHMETAFILE mf, uint32_t size, uint8_t* out);
HENHMETAFILE GetEnhMetaFileA(const char* file);
HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE mf, const char* file);   // file NULL: in memory
bool DeleteEnhMetaFile(HENHMETAFILE mf);
uint32_t GetEnhMetaFileHeader(HENHMETAFILE mf, uint32_t size, EnhMetaHeader* out);
// With out NULL, the number of entries of the palette stored with the metafile.
uint32_t GetEnhMetaFilePaletteEntries(HENHMETAFILE mf, uint32_t count, PaletteEntry* out);
// Plays the frame onto rect (logical units of dc, under its world transform and map mode)
// with the player's own object table; dc's state is as before afterwards. False when a
// record is bad (what came before it stays drawn).
bool PlayEnhMetaFile(HDC dc, HENHMETAFILE mf, const Rect* rect);

// ---- Windows metafiles ----
HDC CreateMetaFileA(const char* file);
HMETAFILE CloseMetaFile(HDC dc);
HMETAFILE SetMetaFileBitsEx(uint32_t size, const uint8_t* bits);
uint32_t GetMetaFileBitsEx(HMETAFILE mf, uint32_t size, uint8_t* out);
HMETAFILE GetMetaFileA(const char* file);
bool DeleteMetaFile(HMETAFILE mf);
// Plays in dc's own mapping, restoring dc's state afterwards.
bool PlayMetaFile(HDC dc, HMETAFILE mf);

// ---- conversions ----
// WMF bits to an EMF: the picture record's mapping mode and extents size the picture
// (NULL or extents 0: the reference context's size).
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* bits, HDC ref, const MetaFilePict* pict);
// EMF to WMF bits in mapMode (the frame in that mode's units; MM_ANISOTROPIC and
// MM_ISOTROPIC in 0.01 mm); with out NULL, the size.
uint32_t GetWinMetaFileBits(HENHMETAFILE mf, uint32_t size, uint8_t* out, int mapMode, HDC ref);

// Live metafile handles, for leak checks.
size_t MetaFileCount();

} // namespace os::metafile
OS_API_END
