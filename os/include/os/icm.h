// Colour management over LittleCMS: the platform's colour-management library, offered as
// the virtual system module "mscms.dll" with the entries the engine binds by name, and the
// colour profile of a context. Profiles handed in (files or memory) are outside data:
// every size and offset is checked before LittleCMS sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/bitmap.h"
#include "os/export.h"
#include "os/os.h"

OS_API_BEGIN
namespace os::icm {

using os::bitmap::HDC;
using HPROFILE = Handle;
using HTRANSFORM = Handle;

// ---- numbers that travel: the platform's values ----
enum : uint32_t { PROFILE_FILENAME = 1, PROFILE_MEMBUFFER = 2 };
enum : uint32_t { PROFILE_READ = 1, PROFILE_READWRITE = 2 };
enum : uint32_t { FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2 };
enum : uint32_t { CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4 };
// Bitmap formats: "RGB" triplets and "xRGB" quads are the platform's bitmap byte order
// (blue first in memory), "BGR" ones red first; "KYMC" quads are cyan first in memory.
enum : uint32_t {
    BM_RGBTRIPLETS = 0x0002, BM_BGRTRIPLETS = 0x0004, BM_xRGBQUADS = 0x0008, BM_xBGRQUADS = 0x0010,
    BM_CMYKQUADS = 0x0020, BM_KYMCQUADS = 0x0305,
};
enum : uint32_t { LCS_SIGNATURE = 0x50534F43, LCS_sRGB = 0x73524742, LCS_CALIBRATED_RGB = 0 };
enum : uint32_t { LCS_GM_BUSINESS = 1, LCS_GM_GRAPHICS = 2, LCS_GM_IMAGES = 4, LCS_GM_ABS_COLORIMETRIC = 8 };
enum : uint32_t {
    ERROR_INVALID_PROFILE = 2011, ERROR_TAG_NOT_FOUND = 2302, ERROR_INVALID_TRANSFORM = 2020,
    ERROR_INVALID_COLORSPACE = 2017,
};
enum : uint32_t {   // signatures
    kSigDesc = 0x64657363, kSigMonitor = 0x6D6E7472, kSigPrinter = 0x70727472, kSigRgb = 0x52474220,
    kSigCmyk = 0x434D594B, kSigXyz = 0x58595A20, kSigLab = 0x4C616220, kSigAcsp = 0x61637370,
};

struct Profile {
    uint32_t type = PROFILE_FILENAME;
    const void* data = nullptr;   // a file name (zero-terminated) or the profile's bytes
    uint32_t size = 0;            // bytes of data
};

// The 128-byte profile header, read from the file's big-endian fields, in our own layout.
struct ProfileHeader {
    uint32_t size = 0, cmmType = 0, version = 0, deviceClass = 0, colorSpace = 0, connectionSpace = 0;
    uint32_t dateTime[3] = {};   // year and month, day and hour, minute and second
    uint32_t signature = 0, platform = 0, flags = 0, manufacturer = 0, model = 0;
    uint32_t attributes[2] = {};
    uint32_t renderingIntent = 0;
    int32_t illuminant[3] = {};   // s15.16
    uint32_t creator = 0;
    uint8_t profileId[16] = {};
    uint8_t reserved[28] = {};
};
static_assert(sizeof(ProfileHeader) == 128, "the header is 128 bytes");

// An input colour space as the platform describes one: sRGB, a profile file, or
// calibrated RGB from end points (2.30 fixed point) and gammas (16.16).
struct LogColorSpaceA {
    uint32_t signature = LCS_SIGNATURE, version = 0x400, size = 328, csType = LCS_sRGB, intent = LCS_GM_IMAGES;
    int32_t endpoints[9] = {};   // X, Y, Z of red, then green, then blue
    uint32_t gammaRed = 0, gammaGreen = 0, gammaBlue = 0;
    char filename[260] = {};
};

// ---- the library's entries ----
bool GetColorDirectoryA(const char* machine, char* buffer, uint32_t* size);
HPROFILE OpenColorProfileA(const Profile* profile, uint32_t access, uint32_t share, uint32_t creation);
bool CloseColorProfile(HPROFILE profile);
bool GetColorProfileHeader(HPROFILE profile, ProfileHeader* out);
// With buffer NULL: the tag's size into *size. Else copies up to *size bytes from offset
// into the tag and sets *size to the bytes copied.
bool GetColorProfileElement(HPROFILE profile, uint32_t tag, uint32_t offset, uint32_t* size, void* buffer,
                            bool* reference);
bool IsColorProfileTagPresent(HPROFILE profile, uint32_t tag, bool* present);
bool IsColorProfileValid(HPROFILE profile, bool* valid);
// The transform from the input colour space to the destination profile (target, for
// proofing, is not used); flags are accepted as the platform's.
HTRANSFORM CreateColorTransformA(const LogColorSpaceA* input, HPROFILE destination, HPROFILE target,
                                 uint32_t flags);
bool DeleteColorTransform(HTRANSFORM transform);
// Strides 0: rows padded to 4 bytes. The callback is never called.
bool TranslateBitmapBits(HTRANSFORM transform, const void* src, uint32_t srcFormat, uint32_t width,
                         uint32_t height, uint32_t srcStride, void* dst, uint32_t dstFormat, uint32_t dstStride,
                         void* callback, uintptr_t callbackData);

// The colour profile of a context: the sRGB profile for the screen and windows (written
// into the colour folder when missing), the configured profile for a printer. With name
// NULL or *size too small, the size needed (terminator included) and false.
bool GetICMProfileA(HDC dc, uint32_t* size, char* name);

// The colour folder; empty: "color" under the Windows folder.
void SetColorDirectory(const std::string& dir);
std::string ColorDirectory();
// Profiles and transforms open, for leak checks.
size_t OpenHandles();
// Switches the "mscms.dll" module on (the default) or off.
void SetAvailable(bool on);
bool Available();

} // namespace os::icm
OS_API_END
