// Command handlers for printing, faxing, the printer's settings, stamps and watermarks.
#include <cstring>
#include <vector>

#include "vx/api.h"
#include "vx/impl.h"
#include "vx/obj.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

using namespace vx::api::dde;

namespace {

constexpr int16_t kNameRoom = 32000;

int32_t Fax(const Args& A, int32_t banner, int32_t watermark) {
    return IMPL_FaxDocumentWindow(A.U(0), A.T(1), A.I(2), A.I(3), A.I(4), A.I(5), A.I(6), A.I(7), A.I(8), A.I(9),
                                  banner, watermark, nullptr);
}
int32_t FaxDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("FaxDocwin");
    return Fax(A, 0, 0);
}
int32_t FaxDocwinEx(int32_t n, char** a, char*) {
    DSVR_ARGS("FaxDocwinEx");
    return Fax(A, A.I(10), A.I(11));
}
// By reference: the value is read after the call that fills it, in any order of evaluation.
int32_t Number(char* reply, int32_t r, const int32_t& v) { return r == 0 ? Put(reply, "%d", int(v)) : r; }
int32_t GetPagesPerSheet(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPagesPerSheet");
    int32_t v = 0;
    return Number(reply, IMPL_GetPagesPerSheet(&v), v);
}
int32_t GetPrinterName(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterName");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_GetPrinterName(kNameRoom, reply);
}
int32_t GetPrinterNames(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterNames");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_GetPrinterNames(kNameRoom, reply);
}
int32_t GetPrinterTrayCount(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterTrayCount");
    int32_t v = 0;
    return Number(reply, IMPL_GetPrinterTrayCount(&v), v);
}
int32_t GetPrinterTrayID(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterTrayID");
    int32_t v = 0;
    return Number(reply, IMPL_GetPrinterTrayID(&v), v);
}
int32_t GetPrinterTrayIDNames(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterTrayIDNames");
    return reply ? IMPL_GetPrinterTrayIDNames(reply, kReplySize) : 0;
}
int32_t GetPrinterTrayNames(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterTrayNames");
    return reply ? IMPL_GetPrinterTrayNames(reply, kReplySize) : 0;
}
int32_t GetStandardPaperSizes(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetStandardPaperSizes");
    return reply ? IMPL_GetStandardPaperSizes(reply, kReplySize) : 0;
}
int32_t GetPrinterTrayIDs(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrinterTrayIDs");
    int32_t count = 0;
    int32_t r = IMPL_GetPrinterTrayCount(&count);
    if (r != 0) return r;
    if (count <= 0) return Put(reply, "0");
    std::vector<int16_t> ids;
    try {
        ids.assign(size_t(count), 0);
    } catch (...) {
        return VN_ERR_MEMORY;
    }
    r = IMPL_GetPrinterTrayIDs(ids.data());
    if (r != 0) return r;
    r = Put(reply, "%d", int(count));
    for (int32_t i = 0; i < count && r == 0; ++i) r = Add(reply, ",%d", int(ids[size_t(i)]));
    return r;
}
int32_t GetPrintMargins(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrintMargins");
    double top = 0, bottom = 0, left = 0, right = 0;
    int32_t units = 0;
    const int32_t r = IMPL_GetPrinterMargins(&top, &bottom, &left, &right, &units);
    return r == 0 ? Put(reply, "%.2f,%.2f,%.2f,%.2f,%d", top, bottom, left, right, int(units)) : r;
}
int32_t GetPrintMode(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrintMode");
    int32_t mode = 0;
    const int32_t r = IMPL_GetPrinterMode(&mode);
    return Number(reply, r, mode == 4 ? 36 : mode);
}
int32_t GetPrintOptions(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrintOptions");
    int16_t v[8] = {};
    std::vector<char> file(513, 0);
    const int32_t r = IMPL_GetPrintOptions(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], file.data());
    if (r != 0) return r;
    file[512] = 0;
    return Put(reply, "%d,%d,%d,%d,%d,%d,%d,%d,%s", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], file.data());
}
int32_t GetPrintToFileName(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPrintToFileName");
    return reply ? IMPL_GetPrintToFileName(reply, kReplySize) : 0;
}
int32_t GetWatermarkFont(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetWatermarkFont");
    char name[512] = {};
    double size = 0;
    int32_t units = 0, colour = 0;
    const int32_t r = IMPL_GetStampFont(A.I(0), int16_t(A.I(1)), 511, name, &size, &units, &colour);
    if (r != 0) return r;
    char b[64];
    return Put(reply, "\"%s\",%s,%u,%lu", name, Real(b, sizeof b, size, 5), unsigned(units),
               (unsigned long)uint32_t(colour));
}
int32_t GetWatermarkPageView(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetWatermarkPageView");
    int16_t v = 0;
    const int32_t r = IMPL_GetStampPageView(A.U(0), n == 2 ? A.U(1) : 0, &v);
    return r == 0 ? Put(reply, "%u", unsigned(uint16_t(v))) : r;
}
int32_t GetWatermarkParameter(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetWatermarkParameter");
    if (A.I(2) < 1 || A.I(2) > 3) return VN_ERR_INVALID_PARAMETERS;
    int32_t v = 0;
    const int32_t r = IMPL_GetStampParameter(A.I(0), 0, int16_t(A.I(2)), &v);
    return r == 0 ? Put(reply, "%lu", (unsigned long)uint32_t(v)) : r;
}
int32_t GetWatermarkString(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetWatermarkString");
    if (!reply || A.I(1) < 1 || A.I(1) > 8) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_GetStampString(A.I(0), int16_t(A.I(1)), kNameRoom, reply);
}
int32_t PrintAreaDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("PrintAreaDocwin");
    return IMPL_PrintAreaDocumentWindow(A.U(0), A.I(1), A.I(2), A.I(3), A.I(4), A.I(5), n == 7 ? A.I(6) : 0);
}
int32_t PrintDocwin(int32_t n, char** a, char*) {
    DSVR_ARGS("PrintDocwin");
    return IMPL_PrintDocumentWindow(A.U(0), 0, A.I(5), A.I(1), A.I(2), A.I(3), A.I(4), A.I(6), n > 7 ? A.I(7) : 0,
                                    n > 8 ? A.I(8) : -1, n > 9 ? A.I(9) : -1, n > 10 ? A.I(10) : 0);
}
int32_t RefreshPrintOptions(int32_t n, char** a, char*) {
    DSVR_ARGS("RefreshPrintOptions");
    return IMPL_RefreshPrintOptions();
}
int32_t ResetPrinterPaperSize(int32_t n, char** a, char*) {
    DSVR_ARGS("ResetPrinterPaperSize");
    return IMPL_ResetPrinterPaperSize();
}
int32_t SetBannerPrintOptions(int32_t n, char** a, char*) {
    DSVR_ARGS("SetBannerPrintOptions");
    const int32_t at = A.I(0);
    if (at > 7) return VN_ERR_INVALID_PARAMETERS;
    static const int16_t kLocations[8] = {6, 3, 3, 4, 5, 6, 7, 8};
    static const int16_t kUnits[13] = {2, 2, 1, 3, 5, 6, 4, 7, 8, 9, 10, 11, 12};
    const int16_t location = at >= 0 ? kLocations[at] : 3;
    const int32_t u = A.I(2);
    const int16_t units = u >= 2 && u <= 12 ? kUnits[u] : 2;
    return IMPL_SetBannerOptions(location, A.R(1), units, A.T(3), A.T(4), A.I(5) != 0);
}
int32_t SetMinOutputLineWidth(int32_t n, char** a, char*) {
    DSVR_ARGS("SetMinOutputLineWidth");
    static const uint32_t kUnits[8] = {3, 1, 2, 5, 6, 4, 7, 8};
    if (A.I(1) < 0 || A.I(1) > 7) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetPropertyDouble(0, 34, kUnits[A.I(1)], A.R(0));
}
int32_t SetMinOutputTextWidth(int32_t n, char** a, char*) {
    DSVR_ARGS("SetMinOutputTextWidth");
    return IMPL_SetPropertyDouble(0, 35, A.U(1), A.R(0));
}
int32_t SetPagesPerSheet(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPagesPerSheet");
    return IMPL_SetPagesPerSheet(A.I(0));
}
int32_t SetPrinterName(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrinterName");
    return IMPL_SetPrinterName(A.T(0), A.T(1), A.T(2));
}
int32_t SetPrinterPaperSize(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrinterPaperSize");
    return IMPL_SetPrinterPaperSize(A.R(0), A.R(1), 3);
}
int32_t SetPrinterTrayID(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrinterTrayID");
    return IMPL_SetPrinterTrayID(A.I(0));
}
int32_t SetPrintMargins(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrintMargins");
    return IMPL_SetMorePrintOptions(0, 1, A.R(0), A.R(1), A.R(2), A.R(3), A.I(4), 0, 0, 0.0, 0, A.I(5));
}
int32_t SetPrintMode(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrintMode");
    return IMPL_SetMorePrintOptions(A.I(0), 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0, A.I(1));
}
int32_t SetPrintOptions(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrintOptions");
    const int16_t colour = int16_t(A.I(4) ? (A.I(3) ? 4 : 1) : 0);
    const int32_t flags = (A.I(0) ? 16 : 0) | (A.I(1) ? 64 : 0) | (A.I(2) ? 8 : 0);
    return IMPL_SetPrintOptions(colour, 0, 0, int16_t(A.I(5)), int16_t(A.I(6)), 0, 0, flags, nullptr, A.I(7) != 0, 1);
}
int32_t SetPrintOptionsEx(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrintOptionsEx");
    return IMPL_SetPrintOptions(int16_t(A.I(0)), int16_t(A.I(1)), int16_t(A.I(2)), int16_t(A.I(3)), int16_t(A.I(4)),
                                int16_t(A.I(5)), int16_t(A.I(6)), A.I(7), A.TOrNull(8), A.I(9), 2);
}
int32_t SetPrintTileOptions(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPrintTileOptions");
    return IMPL_SetPrintTileOptions(A.I(0), A.I(1), A.I(2), A.TOrNull(3), 0);
}
int32_t SetStandardPaperSize(int32_t n, char** a, char*) {
    DSVR_ARGS("SetStandardPaperSize");
    return IMPL_SetStandardPaperSize(A.I(0));
}
int32_t SetWatermarkFont(int32_t n, char** a, char*) {
    DSVR_ARGS("SetWatermarkFont");
    return IMPL_SetStampFont(A.I(0), int16_t(A.I(1)), A.T(2), A.R(3), A.I(4), A.I(5));
}
int32_t SetWatermarkPageView(int32_t n, char** a, char*) {
    DSVR_ARGS("SetWatermarkPageView");
    return IMPL_SetStampPageView(A.U(0), A.U(1), A.I(2));
}
int32_t SetWatermarkParameter(int32_t n, char** a, char*) {
    DSVR_ARGS("SetWatermarkParameter");
    if (A.I(2) < 1 || A.I(2) > 3) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetStampParameter(A.I(0), 0, int16_t(A.I(2)), A.I(3));
}
int32_t SetWatermarkString(int32_t n, char** a, char*) {
    DSVR_ARGS("SetWatermarkString");
    if (A.I(1) < 1 || A.I(1) > 8) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetStampString(A.I(0), int16_t(A.I(1)), A.T(2));
}
int32_t Stamp(int32_t n, char** a, char* reply) {
    DSVR_ARGS("Stamp");
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_Stamp(A.U(0), A.U(1), &page);
    if (r != 0) return r;
    return Put(reply, "%lu", (unsigned long)(page ? IMPL_CreateNewDocwinForNewDocument(A.U(0), page) : A.U(0)));
}

const DSVR_Binding kHandlers[] = {
    {"FaxDocwin", FaxDocwin},
    {"FaxDocwinEx", FaxDocwinEx},
    {"GetPagesPerSheet", GetPagesPerSheet},
    {"GetPrinterName", GetPrinterName},
    {"GetPrinterNames", GetPrinterNames},
    {"GetPrinterTrayCount", GetPrinterTrayCount},
    {"GetPrinterTrayID", GetPrinterTrayID},
    {"GetPrinterTrayIDNames", GetPrinterTrayIDNames},
    {"GetPrinterTrayIDs", GetPrinterTrayIDs},
    {"GetPrinterTrayNames", GetPrinterTrayNames},
    {"GetPrintMargins", GetPrintMargins},
    {"GetPrintMode", GetPrintMode},
    {"GetPrintOptions", GetPrintOptions},
    {"GetPrintToFileName", GetPrintToFileName},
    {"GetStandardPaperSizes", GetStandardPaperSizes},
    {"GetWatermarkFont", GetWatermarkFont},
    {"GetWatermarkPageView", GetWatermarkPageView},
    {"GetWatermarkParameter", GetWatermarkParameter},
    {"GetWatermarkString", GetWatermarkString},
    {"PrintAreaDocwin", PrintAreaDocwin},
    {"PrintDocwin", PrintDocwin},
    {"RefreshPrintOptions", RefreshPrintOptions},
    {"ResetPrinterPaperSize", ResetPrinterPaperSize},
    {"SetBannerPrintOptions", SetBannerPrintOptions},
    {"SetMinOutputLineWidth", SetMinOutputLineWidth},
    {"SetMinOutputTextWidth", SetMinOutputTextWidth},
    {"SetPagesPerSheet", SetPagesPerSheet},
    {"SetPrinterName", SetPrinterName},
    {"SetPrinterPaperSize", SetPrinterPaperSize},
    {"SetPrinterTrayID", SetPrinterTrayID},
    {"SetPrintMargins", SetPrintMargins},
    {"SetPrintMode", SetPrintMode},
    {"SetPrintOptions", SetPrintOptions},
    {"SetPrintOptionsEx", SetPrintOptionsEx},
    {"SetPrintTileOptions", SetPrintTileOptions},
    {"SetStandardPaperSize", SetStandardPaperSize},
    {"SetWatermarkFont", SetWatermarkFont},
    {"SetWatermarkPageView", SetWatermarkPageView},
    {"SetWatermarkParameter", SetWatermarkParameter},
    {"SetWatermarkString", SetWatermarkString},
    {"Stamp", Stamp},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* PrintHandlers() { return kHandlers; }
