// A scripted 3D modelling library (bound under its library id by the tests): every call of
// its one entry is kept with its block, and answered with the script's value.
#include <cstdint>
#include <cstring>

namespace {
constexpr int kMostCalls = 64;
struct Call {
    int32_t operation;
    unsigned char block[52];
};
Call g_calls[kMostCalls];
int32_t g_count = 0;
int32_t g_answer = 0;
} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t iACIS_Process(int32_t operation, const void* block) {
    if (g_count < kMostCalls) {
        Call& c = g_calls[g_count++];
        c.operation = operation;
        std::memset(c.block, 0, sizeof c.block);
        // Operations 11 and 12 hand a 32-byte block, the others up to thirteen words.
        if (block) std::memcpy(c.block, block, operation == 11 || operation == 12 ? 32 : 52);
    }
    return g_answer;
}

__attribute__((visibility("default"))) int32_t acis_script_Count() { return g_count; }
__attribute__((visibility("default"))) int32_t acis_script_Operation(int32_t i) {
    return i >= 0 && i < g_count ? g_calls[i].operation : -1;
}
__attribute__((visibility("default"))) const unsigned char* acis_script_Block(int32_t i) {
    return i >= 0 && i < g_count ? g_calls[i].block : nullptr;
}
__attribute__((visibility("default"))) void acis_script_Reset(int32_t answer) {
    g_count = 0;
    g_answer = answer;
}
}
