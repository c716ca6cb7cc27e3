// Stands in for the recognition library: data that starts with "RECOG:" and a hexadecimal
// format id is recognised as that id; anything else is not. What each entry was handed is
// kept for the tests to look at.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Recognises a made-up tagged format and records the calls made to it. Buffer and file calls both
// end in one parser, so the same leading bytes get the same answer by either route. The results
// sit in exported globals with unmangled names, which can be looked up by name from outside the
// library. Those values stay until a later call overwrites them, while the call counts only grow
// here.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int32_t g_recogCreateAnswer = 0;
__attribute__((visibility("default"))) int32_t g_recogResources = 0;
__attribute__((visibility("default"))) int32_t g_recogBufferCalls = 0;
__attribute__((visibility("default"))) int32_t g_recogFileCalls = 0;
__attribute__((visibility("default"))) int32_t g_recogLastLength = 0;
__attribute__((visibility("default"))) int32_t g_recogLastMode = -1;
__attribute__((visibility("default"))) uint8_t g_recogLastData[16] = {};
__attribute__((visibility("default"))) uint8_t g_recogLastTail[16] = {};
__attribute__((visibility("default"))) char g_recogLastName[1100] = "";
}

namespace {

// Returns 0 when recognised and 1 otherwise, writing the id only on success. "RECOG:1060000" gives
// 0x1060000, and "RECOG:12xy" gives 0x12 because parsing stops at the first non-hexadecimal
// character.
int32_t Answer(const uint8_t* data, int32_t length, int32_t* id) {
    static const char kTag[] = "RECOG:";
    // Seven bytes are the tag plus at least one digit; testing length first also keeps memcmp off
    // short or empty data.
    if (length < 7 || memcmp(data, kTag, 6) != 0) return 1;
    // Eight digits at most, so the ninth byte stays zero and ends the string for strtoul.
    char digits[9] = {};
    int32_t n = 0;
    for (int32_t i = 6; i < length && n < 8; ++i, ++n) {
        char c = char(data[i]);
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) break;
        digits[n] = c;
    }
    if (!n) return 1;
    if (id) *id = int32_t(strtoul(digits, nullptr, 16));
    return 0;
}

} // namespace

PROBE_EXPORT int32_t iRECOG_CreateResource(void) {
    // A test that sets a nonzero answer makes creation fail, and a failed creation is not counted
    // as a live resource.
    if (g_recogCreateAnswer == 0) ++g_recogResources;
    return g_recogCreateAnswer;
}

PROBE_EXPORT int32_t iRECOG_DestroyResource(void) {
    if (g_recogResources > 0) --g_recogResources;
    return 0;
}

PROBE_EXPORT int32_t iRECOG_Buffer(const uint8_t* buffer, int32_t length, int32_t* id, int32_t* second,
                                   int32_t* flag, int32_t mode) {
    ++g_recogBufferCalls;
    g_recogLastLength = length;
    g_recogLastMode = mode;
    memset(g_recogLastData, 0, sizeof g_recogLastData);
    memset(g_recogLastTail, 0, sizeof g_recogLastTail);
    if (length > 0) {
        // Under 16 bytes, head and tail hold the same data, zero padded; with 40 bytes the tail
        // starts at offset 24.
        int32_t n = length < 16 ? length : 16;
        memcpy(g_recogLastData, buffer, size_t(n));
        memcpy(g_recogLastTail, buffer + length - n, size_t(n));
    }
    if (second) *second = 0;
    if (flag) *flag = 0;
    return Answer(buffer, length, id);
}

PROBE_EXPORT int32_t iRECOG_File(const char* name, int32_t* id, int32_t* second, int32_t* value,
                                 int32_t mode) {
    ++g_recogFileCalls;
    g_recogLastMode = mode;
    snprintf(g_recogLastName, sizeof g_recogLastName, "%s", name ? name : "");
    if (second) *second = 0;
    if (value) *value = 0;
    FILE* f = name ? fopen(name, "rb") : nullptr;
    if (!f) return 1;
    // Tag and digits take at most 14 bytes, so 32 are enough for the parser.
    uint8_t head[32];
    int32_t n = int32_t(fread(head, 1, sizeof head, f));
    fclose(f);
    return Answer(head, n, id);
}
