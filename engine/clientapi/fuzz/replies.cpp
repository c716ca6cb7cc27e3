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

int32_t Answer(vn::Block& b) {
    if (g_size < 1) return 0;
    // The first byte picks the result: 0, 2 or another code.
    const int32_t results[] = {0, 2, -8, -3};
    const int32_t r = results[g_data[0] % 4];
    const size_t n = g_size - 1 < b.size ? g_size - 1 : b.size;
    memcpy(b.p, g_data + 1, n);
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
    for (void* p : {static_cast<void*>(text), static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(c),
                    static_cast<void*>(record), property16, property32, static_cast<void*>(d), static_cast<void*>(i1),
                    static_cast<void*>(i2)})
        free(p);
    return 0;
}
