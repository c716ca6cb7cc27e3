// Document data in memory: loading from the caller's bytes, and the two-exchange fetch that
// hands engine bytes back in memory of the data length + 10 that the caller frees.
#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>

#include "client.h"
#include "os/safefile.h"

namespace vn {
namespace {

// The largest length whose second block (length + 78) a 32-bit size holds.
constexpr uint32_t kMostData = 0x7FFFFFFFu - 78;

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w, n -= size_t(w);
    }
    return true;
}

// After the first command answered 0: the length and storage handle it left at `lengthAt`
// and `storeAt`, then "GetDocObjectData". `file` (not NULL) receives the bytes instead of
// the returned memory, which is then handed back unfilled.
int32_t FetchData(const Block& first, uint32_t lengthAt, uint32_t storeAt, void** ppBuffer, uint32_t* pNumBytes,
                  const char* file = nullptr) {
    const uint32_t length = first.U32(lengthAt), store = first.U32(storeAt);
    *pNumBytes = length;
    if (length > kMostData) return kNoMemory;
    Block second(length + 78);
    if (!second.p) return kNoMemory;
    second.Put32(60, length), second.Put32(64, store);
    const int32_t r = CallServer("GetDocObjectData", second);
    if (r != 0) return r;
    const size_t held = std::min<size_t>(length, second.size - 60);
    const os::gmem::HGLOBAL memory = os::gmem::GlobalAlloc(os::gmem::GMEM_FIXED | os::gmem::GMEM_ZEROINIT, size_t(length) + 10);
    uint8_t* out = memory ? static_cast<uint8_t*>(os::gmem::GlobalLock(memory)) : nullptr;
    if (!out) {
        if (memory) os::gmem::GlobalFree(memory);
        *ppBuffer = nullptr;
        return kNoMemory;
    }
    if (file) {
        // The whole file is replaced in one step: a stop mid-write leaves the old one.
        os::safefile::Pending pending;
        int32_t w = 0;
        if (!os::safefile::Begin(file, pending)) w = -107;
        else if (!WriteAll(pending.fd, second.p + 60, held)) os::safefile::Abandon(pending), w = -1;
        else if (!os::safefile::Commit(pending)) w = -1;
        if (w != 0) {
            os::gmem::GlobalUnlock(memory);
            os::gmem::GlobalFree(memory);
            *ppBuffer = nullptr;
            return w;
        }
    } else if (held) {
        memcpy(out, second.p + 60, held);
    }
    *ppBuffer = out;
    return r;
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_FreeDocObjectMemory(void* pBuffer) {
    if (!pBuffer) return 0;
    const os::gmem::HGLOBAL memory = os::gmem::GlobalHandle(pBuffer);
    if (!memory) return vn::kBadArgument;
    os::gmem::GlobalUnlock(memory);
    os::gmem::GlobalFree(memory);
    return 0;
}

VN_API int32_t VN_LoadMemoryDocument(const void* pFileData, int32_t numBytes, int32_t* pDocumentID) {
    if (!pFileData || numBytes < 1 || !pDocumentID || uint32_t(numBytes) > 0x7FFFFFFFu - 76) return vn::kBadArgument;
    Block b(uint32_t(numBytes) + 76);
    if (!b.p) return vn::kNoMemory;
    b.Put32(68, uint32_t(numBytes));
    memcpy(b.p + 72, pFileData, size_t(numBytes));
    const int32_t r = vn::CallServer("LoadMemoryDocument", b);
    if (r == 0) *pDocumentID = int32_t(b.U32(60));
    return r;
}

VN_API int32_t VN_SaveDocObjectToMemory(int32_t documentID, int16_t formatID, void** ppBuffer, uint32_t* pNumBytes) {
    if (!ppBuffer || !pNumBytes) return vn::kBadArgument;
    *ppBuffer = nullptr, *pNumBytes = 0;
    Block b(68);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(documentID)), b.Put16(64, uint16_t(formatID));
    const int32_t r = vn::CallServer("SaveDocObjectToMemory", b);
    return r != 0 ? r : vn::FetchData(b, 60, 64, ppBuffer, pNumBytes);
}

VN_API int32_t VN_Load3DDocument(int16_t location, const char* pFilename, int32_t* pDocumentID, void** ppBuffer,
                                 uint32_t* pNumBytes) {
    if (!pFilename || !pDocumentID || !ppBuffer || !pNumBytes) return vn::kBadArgument;
    Block b(uint32_t(strlen(pFilename)) + 72);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(location));
    b.PutText(62, pFilename);
    const int32_t r = vn::CallServer("Load3DDocument", b);
    if (r != 0) return r;
    *pDocumentID = int32_t(b.U32(60));
    return vn::FetchData(b, 64, 68, ppBuffer, pNumBytes);
}

VN_API int32_t VN_GetDocument3DData(int32_t documentID, void** ppBuffer, uint32_t* pNumBytes) {
    if (!ppBuffer || !pNumBytes) return vn::kBadArgument;
    Block b(68);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(documentID));
    const int32_t r = vn::CallServer("GetDocument3DData", b);
    return r != 0 ? r : vn::FetchData(b, 60, 64, ppBuffer, pNumBytes);
}

VN_API int32_t VN_RasterizeFileToMemory(VN_RasterizeSettings* pSettings, void** ppBuffer, uint32_t* pNumBytes) {
    static_assert(sizeof(VN_RasterizeSettings) == 376, "the rasterize settings are 376 bytes");
    if (!pSettings || !ppBuffer || !pNumBytes) return vn::kBadArgument;
    VN_RasterizeSettings& s = *pSettings;
    char file[100] = "";
    if (s.toFile) {
        const char* name = static_cast<const char*>(*ppBuffer);
        // A longer name would be cut into another file's name.
        if (!name || strnlen(name, 100) > 99) return vn::kBadArgument;
        strcpy(file, name);
    } else {
        *ppBuffer = nullptr;
    }
    *pNumBytes = 0;
    Block b(436);
    if (!b.p) return vn::kNoMemory;
    if (s.setting24 < 0 || s.setting24 > 15) s.setting24 = 1;
    if (s.setting25 < 1 || s.setting25 > 3) s.setting25 = 2;
    auto low = [](int32_t v) { return uint32_t(v) & 0xFFFF; };
    b.Put32(60, uint32_t(s.documentID));
    b.Put32(64, uint32_t(s.setting2[0])), b.Put32(68, uint32_t(s.setting2[1])), b.Put16(72, low(s.setting2[2]));
    b.Put32(76, uint32_t(s.setting2[3])), b.Put32(80, uint32_t(s.setting2[4]));
    b.Put16(84, low(s.formatID));
    for (uint32_t i = 0; i < 6; ++i) b.Put16(88 + 4 * i, low(s.setting8[i]));
    for (uint32_t i = 6; i < 10; ++i) b.Put16(116 + 4 * (i - 6), low(s.setting8[i]));
    b.Put16(132, low(s.toFile)), b.Put32(136, uint32_t(s.setting19));
    b.Put16(408, low(s.setting24)), b.Put16(404, low(s.setting25)), b.Put16(112, low(s.setting28));
    for (uint32_t i = 0; i < 4; ++i) b.Put32(420 + 4 * i, uint32_t(s.setting29[i]));
    if (strnlen(s.text, sizeof s.text)) {
        b.PutTextField(140, s.text, 128);
        b.Put16(268, low(s.textSetting21));
        b.PutTextField(272, s.fontName, 128);
        b.Put32(400, uint32_t(s.textSetting23)), b.Put32(416, uint32_t(s.textSetting26)), b.Put32(412, uint32_t(s.textSetting27));
    }
    const int32_t r = vn::CallServer("RasterizeFileToMemory", b);
    return r != 0 ? r : vn::FetchData(b, 60, 64, ppBuffer, pNumBytes, s.toFile ? file : nullptr);
}

VN_API int32_t VN_GetRasterTile(int32_t layerID, int32_t x, int32_t y, int32_t width, int32_t height, double zoomFactor,
                                int16_t formatID, int16_t scaleToGray, int32_t maxSize, void* pTileBuf, uint32_t* pNumBytes) {
    if (maxSize < 1 || !pTileBuf || !pNumBytes || uint32_t(maxSize) > 0x7FFFFFFFu - 104) return vn::kBadArgument;
    Block b(uint32_t(maxSize) + 104);
    if (!b.p) return vn::kNoMemory;
    b.PutF64(64, zoomFactor), b.Put32(72, uint32_t(layerID)), b.Put32(76, uint32_t(x)), b.Put32(80, uint32_t(y));
    b.Put32(84, uint32_t(width)), b.Put32(88, uint32_t(height)), b.Put16(92, uint16_t(formatID)), b.Put16(94, uint16_t(scaleToGray));
    b.Put32(96, uint32_t(maxSize));
    const int32_t r = vn::CallServer("GetRasterTile", b);
    if (r != 0) return r;
    const uint32_t n = std::min({b.U32(64), uint32_t(maxSize), b.size - 68});
    memcpy(pTileBuf, b.p + 68, n);
    *pNumBytes = n;
    return r;
}

VN_API int32_t VN_GetObjectPalette(int32_t objectID, int16_t flags, int16_t* pNumColours, uint32_t* pColours) {
    if (!pNumColours || !pColours) return vn::kBadArgument;
    Block b(1088);
    if (!b.p) return vn::kNoMemory;
    b.Put32(60, uint32_t(objectID)), b.Put16(64, uint16_t(flags));
    const int32_t r = vn::CallServer("GetObjectPalette", b);
    if (r != 0) return r;
    const uint32_t n = std::min<uint32_t>(b.U16(60), 256);
    for (uint32_t i = 0; i < n; ++i) pColours[i] = b.U32(64 + 4 * i);
    *pNumColours = int16_t(n);
    return r;
}

} // extern "C"
