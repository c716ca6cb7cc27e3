// Printing, print options and fax: the commands whose packing or copy-out is more than one
// table row. Returned texts never run past the caller's record or buffer.
#include <algorithm>

#include "client.h"

namespace vn {
namespace {

int32_t PackPrintOptions(int16_t colorType, int16_t threshold, int16_t brightness, int16_t scaleType,
                         int16_t orientation, int16_t annotations, int16_t hotspots, int16_t flags, const char* filename,
                         int16_t writeToINI, int16_t version) {
    Block b(84 + (filename ? uint32_t(strlen(filename)) : 0));
    if (!b.p) return kNoMemory;
    const int16_t values[] = {colorType, threshold, brightness, scaleType, orientation,
                              annotations, hotspots, flags, writeToINI, version};
    for (uint32_t i = 0; i < 10; ++i) b.Put16(60 + 2 * i, uint16_t(values[i]));
    b.PutText(80, filename);
    return CallServer("SetPrintOptions", b);
}

struct FaxFields {
    int32_t docwinID;
    const char* phoneNumber;
    int16_t values[10];  // pageRange to bWatermark
};

int32_t PackFaxDocumentWindow(const FaxFields& f, int16_t jobNameSize, char* jobName) {
    if (!jobName) return -100;
    if (f.phoneNumber && strnlen(f.phoneNumber, 60) >= 60) return kBadArgument;
    Block b(uint32_t(std::max<int16_t>(jobNameSize, 0)) + 144);
    if (!b.p) return kNoMemory;
    b.Put32(60, uint32_t(f.docwinID));
    for (uint32_t i = 0; i < 10; ++i) b.Put16(124 + 2 * i, uint16_t(f.values[i]));
    b.PutTextField(64, f.phoneNumber, 60);
    const int32_t r = CallServer("FaxDocumentWindow", b);
    if (r != 0) return r;
    const size_t n = strnlen(reinterpret_cast<const char*>(b.p + 60), b.size - 60);
    if (n >= size_t(std::max<int16_t>(jobNameSize, 0))) return -223;
    memcpy(jobName, b.p + 60, n);
    jobName[n] = 0;
    return r;
}

} // namespace
} // namespace vn

using vn::Block;

extern "C" {

VN_API int32_t VN_SetPrintOptions(int16_t s1, int16_t s2, int16_t s3, int16_t s4, int16_t s5, int16_t s6, int16_t s7,
                                  int16_t s8) {
    const int16_t colorType = s5 == 0 ? 0 : (s4 != 0 ? 4 : 1);
    const int16_t flags = int16_t((s1 ? 0x10 : 0) | (s2 ? 0x40 : 0) | (s3 ? 0x08 : 0));
    return vn::PackPrintOptions(colorType, 0, 0, s6, s7, 0, 0, flags, nullptr, s8, 1);
}

VN_API int32_t VN_SetPrintOptionsEx(int16_t colorType, int16_t threshold, int16_t brightness, int16_t scaleType,
                                    int16_t orientation, int16_t annotations, int16_t hotspots, int16_t flags,
                                    const char* filename, int16_t writeToINI) {
    return vn::PackPrintOptions(colorType, threshold, brightness, scaleType, orientation, annotations, hotspots, flags,
                                filename, writeToINI, 2);
}

VN_API int32_t VN_GetPrintOptions(VN_PrintOptions* pOptions) {
    if (!pOptions) return vn::kBadArgument;
    Block b(592);
    if (!b.p) return vn::kNoMemory;
    const int32_t r = vn::CallServer("GetPrintOptions", b);
    if (r != 0) return r;
    int16_t* values[] = {&pOptions->ColorType, &pOptions->Threshold, &pOptions->Brightness, &pOptions->ScaleType,
                         &pOptions->Orientation, &pOptions->Annotation, &pOptions->Hotspot, &pOptions->fileinfo};
    for (uint32_t i = 0; i < 8; ++i) *values[i] = int16_t(b.U16(60 + 2 * i));
    b.CopyText(76, pOptions->fileName, int32_t(sizeof pOptions->fileName));
    return r;
}

VN_API int32_t VN_SetPrinterName(const char* printerName, const char* driverName, const char* deviceName) {
    if (!printerName || !driverName || !deviceName) return vn::kBadArgument;
    const size_t a = strlen(printerName), d = strlen(driverName), e = strlen(deviceName);
    Block b(uint32_t(a + d + e) + 66);
    if (!b.p) return vn::kNoMemory;
    b.PutText(62, printerName);
    b.PutText(uint32_t(63 + a), driverName);
    b.PutText(uint32_t(64 + a + d), deviceName);
    return vn::CallServer("SetPrinterName", b);
}

VN_API int32_t VN_GetPrinterTrayIDs(int16_t maxCount, int16_t* pCount, int16_t* pTrayIDs) {
    if (maxCount < 1 || !pTrayIDs || !pCount) return vn::kBadArgument;
    Block b(uint32_t(maxCount) * 2 + 68);
    if (!b.p) return vn::kNoMemory;
    b.Put16(60, uint16_t(maxCount));
    const int32_t r = vn::CallServer("GetPrinterTrayIDs", b);
    if (r == 0) *pCount = int16_t(vn::CopyEntries(b, 62, 2, int16_t(b.U16(60)), maxCount, pTrayIDs));
    return r;
}

VN_API int32_t VN_GetPrintMode(int32_t* pMode) {
    Block b(68);
    if (!b.p) return vn::kNoMemory;
    const int32_t r = vn::CallServer("GetPrintMode", b);
    if ((r == 0 || r == 2) && pMode) {
        const int32_t mode = int32_t(b.U32(60));
        *pMode = mode == 4 ? 36 : mode;
    }
    return r;
}

VN_API int32_t VN_SetBannerPrintOptions(int16_t bannerLocation, double fontSize, int16_t units, const char* bannerFont,
                                        const char* bannerText, int16_t writeToINI) {
    if (!bannerFont || !bannerText) return vn::kBadArgument;
    const size_t font = strlen(bannerFont);
    Block b(uint32_t(font + strlen(bannerText)) + 81);
    if (!b.p) return vn::kNoMemory;
    b.PutF64(64, fontSize);
    b.Put16(72, uint16_t(bannerLocation)), b.Put16(74, uint16_t(units)), b.Put16(76, uint16_t(writeToINI));
    b.PutText(78, bannerFont);
    b.PutText(uint32_t(79 + font), bannerText);
    return vn::CallServer("SetBannerPrintOptions", b);
}

VN_API int32_t VN_FaxDocumentWindow(int32_t docwinID, const char* phoneNumber, int16_t pageRange, int16_t firstPage,
                                    int16_t lastPage, int16_t mode, int16_t resolution, int16_t bTile, int16_t scale,
                                    int16_t orientation, int16_t jobNameSize, char* jobName) {
    const vn::FaxFields f{docwinID, phoneNumber,
                          {pageRange, firstPage, lastPage, mode, resolution, bTile, scale, orientation, 0, 0}};
    return vn::PackFaxDocumentWindow(f, jobNameSize, jobName);
}

VN_API int32_t VN_FaxDocumentWindowEx(const VN_FaxRecord* pFax, int16_t jobNameSize, char* jobName) {
    if (!pFax) return vn::kBadArgument;
    static_assert(sizeof(VN_FaxRecord) == 88, "the fax record is 88 bytes");
    if (pFax->recordSize != sizeof(VN_FaxRecord)) return -60;
    // A number filling its 60 bytes without a NUL is refused as a 60-character one is.
    char phone[61];
    memcpy(phone, pFax->phoneNumber, 60);
    phone[60] = 0;
    const vn::FaxFields f{pFax->docwinID, phone,
                          {pFax->pageRange, pFax->firstPage, pFax->lastPage, pFax->mode, pFax->resolution, pFax->bTile,
                           pFax->scale, pFax->orientation, pFax->bBanner, pFax->bWatermark}};
    return vn::PackFaxDocumentWindow(f, jobNameSize, jobName);
}

} // extern "C"
