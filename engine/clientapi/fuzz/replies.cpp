// Every reply decoder against a transport that answers with the fuzzer's bytes: the result
// code, then bytes laid over the returned block. Callers' buffers are of exact size, so a
// copy-out beyond them is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;

bool IsFetchFirst(const char* name) {
    for (const char* first : {"SaveDocObjectToMemory", "GetDocument3DData", "Load3DDocument", "RasterizeFileToMemory"})
        if (strcmp(name, first) == 0) return true;
    return false;
}

int32_t Answer(vn::Block& b) {
    if (g_size < 1) return 0;
    // The first byte picks the result: 0, 2 or another code.
    const int32_t results[] = {0, 2, -8, -3};
    const int32_t r = results[g_data[0] % 4];
    // The command's name, before the reply's bytes cover it.
    char name[40] = {};
    memcpy(name, b.p + 20, sizeof name - 1);
    const size_t n = g_size - 1 < b.size ? g_size - 1 : b.size;
    memcpy(b.p, g_data + 1, n);
    // A fetch's length is either small or one near the 32-bit end, never one that would ask
    // this process for gigabytes it is allowed to refuse.
    const uint32_t at = strcmp(name, "Load3DDocument") == 0 ? 64 : 60;
    if (IsFetchFirst(name) && b.size >= at + 4) {
        const uint32_t v = b.U32(at);
        b.Put32(at, v & 0x80000000u ? 0xFFFFFF00u | v : v % 4096);
    }
    return r;
}

template <class T> T* Exact(size_t n = 1) { return static_cast<T*>(malloc(sizeof(T) * n)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vn::SetTransport(Answer);
    g_data = data;
    g_size = size;
    const int16_t length = size > 1 ? int16_t(1 + data[size - 1] % 64) : 1;
    char* text = Exact<char>(size_t(length));
    uint16_t* a = Exact<uint16_t>();
    uint16_t* b = Exact<uint16_t>();
    uint16_t* c = Exact<uint16_t>();
    VN_GetVXVersion(a, b, c, length, text);
    VN_GetPropertyString(-1, 0x110016, 0, length, text);
    VN_GetMenuDefinition(1, length, text);
    VN_GetErrorMessage(1, length, text);
    // The version record at exactly the size asked for.
    const uint16_t recordSize = uint16_t(2 + (size ? data[0] % 40 : 0));
    uint8_t* record = Exact<uint8_t>(recordSize);
    VN_GetVersionEx(reinterpret_cast<VN_VersionRecord*>(record), recordSize, a);
    void* property16 = Exact<uint16_t>();
    VN_GetProperty(-1, 0x11, 0, property16);
    void* property32 = Exact<uint32_t>();
    VN_GetProperty(-1, 0x101010, 0, property32);
    double* d = Exact<double>();
    VN_UnitConversion(1, 1.0, 5, d);
    int32_t* i1 = Exact<int32_t>();
    int32_t* i2 = Exact<int32_t>();
    VN_ProcessOperations(1, 1, i1, "ops", i2, a);
    VN_GetUIConfiguration(1, a);
    VN_AllocateLocationID(a);
    VN_GetMouseNotifyUnits(a);
    VN_GetHotspotNotifyUnits(a);
    // The rows of the table, each output a variable of its own size.
#include "client_rows_calls.inc"
    // The lists, records and data of their own rules, into arrays of exact capacity.
    int16_t* count = Exact<int16_t>();
    int32_t* ids = Exact<int32_t>(4);
    VN_OpenDocumentWindow(0, "a.tif", 4, count, ids);
    VN_OpenPages(0, "a.tif", 1, 4, 4, count, ids);
    VN_GetDocumentWindows(4, count, ids);
    VN_GetDocumentWindows(0, count, nullptr);
    VN_GetDirtyDocumentWindows(4, count, ids);
    VN_GetDocumentViewDocwins(1, 4, count, ids);
    VN_GetPageIDs(1, 4, count, ids);
    VN_GetDirtyPageIDs(1, 4, count, ids);
    VN_GetLayerIDs(1, 4, count, ids);
    VN_ImportPages(1, 1, 0, 0, 0, "a.tif", -1, 4, ids);
    VN_ImportPages(1, 1, 0, 0, 0, "a.tif", 1, 4, ids);
    VN_LayerInfo* info = Exact<VN_LayerInfo>();
    VN_GetLayerInfo(1, 1, info);
    VN_GetLayerProperties(1, length, "Width", text);
    double* r4 = Exact<double>(4);
    VN_GetObjectMER(1, 0, r4, r4 + 1, r4 + 2, r4 + 3);
    uint8_t* tile = Exact<uint8_t>(size_t(length));
    uint32_t* bytes = Exact<uint32_t>();
    VN_GetRasterTile(1, 0, 0, 8, 8, 1.0, 75, 0, length, tile, bytes);
    uint32_t* colours = Exact<uint32_t>(256);
    VN_GetObjectPalette(1, 0, count, colours);
    void* memory = nullptr;
    if (VN_SaveDocObjectToMemory(1, 75, &memory, bytes) == 0) VN_FreeDocObjectMemory(memory);
    memory = nullptr;
    if (VN_GetDocument3DData(1, &memory, bytes) == 0) VN_FreeDocObjectMemory(memory);
    memory = nullptr;
    if (VN_Load3DDocument(0, "a.igs", i1, &memory, bytes) == 0) VN_FreeDocObjectMemory(memory);
    VN_RasterizeSettings* settings = Exact<VN_RasterizeSettings>();
    memset(settings, 0, sizeof *settings);
    memory = nullptr;
    if (VN_RasterizeFileToMemory(settings, &memory, bytes) == 0) VN_FreeDocObjectMemory(memory);
    // Printing, formats, the interface and languages, each into memory of exactly its size.
    VN_PrintOptions* options = Exact<VN_PrintOptions>();
    VN_GetPrintOptions(options);
    VN_FaxDocumentWindow(1, "1", 0, 0, 0, 0, 0, 0, 0, 0, length, text);
    VN_FaxRecord* fax = Exact<VN_FaxRecord>();
    memset(fax, 0, sizeof *fax);
    fax->recordSize = sizeof *fax;
    VN_FaxDocumentWindowEx(fax, length, text);
    VN_GetPrintMode(i1);
    int16_t* ids16 = Exact<int16_t>(4);
    VN_GetPrinterTrayIDs(4, count, ids16);
    VN_EnumerateDocumentPens(1, 4, count, ids16);
    VN_GetFormatList(1, 4, count, ids16);
    VN_GetButtonBarDefinition(1, 4, reinterpret_cast<uint16_t*>(ids16), count);
    VN_LoadMaskTableFile("m.tbl", 4, ids, count);
    VN_GetAvailableMaskTables(4, ids, count);
    VN_GetFileType("a.tif", count);
    char* info10 = Exact<char>(2 * 5 + 8);
    VN_GetFileInfo("a.tif", 1, info10);
    int16_t* result = Exact<int16_t>();
    VN_InvokeExternalDialog(1, 1, "a\0b\0", uint16_t(length), text, result);
    char* english = Exact<char>(81);
    char* local = Exact<char>(81);
    VN_GetLanguage(english, local);
    VN_RegisterLanguageTable("/l", "*.lng", i1);
    VN_GetAvailableLanguages(uint16_t(length), text);
    // Descriptions, BLOBs, attributes and matches of the caller's size alone.
    int16_t* desc16 = Exact<int16_t>();
    VN_GetVectorObjectDescription(1, 1, length, text, desc16);
    VN_GetHotspotBLOB(1, "id", uint16_t(length), reinterpret_cast<uint16_t*>(desc16), text);
    VN_GetUserAttribute(1, "a", length, text);
    VN_TextSearch(1, 1, 0, "s", 1, 0x10000 | uint16_t(length), i1, desc16, i2, i1, i2, i1, text);
    free(desc16);
    // Outlines with whatever counts the reply holds; a download's name into its 260 bytes.
    const uint16_t codes[] = {65, 66, 0xFFFF};
    VN_CharInfo** infos = Exact<VN_CharInfo*>(2);
    infos[0] = infos[1] = nullptr;
    VN_GetCharInfo("F", 0, 12.0, 0.0, codes, infos);
    VN_FreeCharInfo(infos, 2);
    free(infos);
    char* localFile = Exact<char>(260);
    VN_HttpFileDownload("s", "u", "p", 80, "r", 0, localFile);
    free(localFile);
    VN_GetExtDocumentWindowMode(1, i1);
    for (void* p : {static_cast<void*>(options), static_cast<void*>(fax), static_cast<void*>(ids16),
                    static_cast<void*>(info10), static_cast<void*>(result), static_cast<void*>(english),
                    static_cast<void*>(local)})
        free(p);
    for (void* p : {static_cast<void*>(count), static_cast<void*>(ids), static_cast<void*>(info), static_cast<void*>(r4),
                    static_cast<void*>(tile), static_cast<void*>(bytes), static_cast<void*>(colours),
                    static_cast<void*>(settings)})
        free(p);
    for (void* p : {static_cast<void*>(text), static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(c),
                    static_cast<void*>(record), property16, property32, static_cast<void*>(d), static_cast<void*>(i1),
                    static_cast<void*>(i2)})
        free(p);
    return 0;
}
