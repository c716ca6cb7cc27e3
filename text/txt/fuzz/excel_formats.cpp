// Bytes as a number format and values: the first eight bytes a double (NaN and infinities
// included), the ninth the index the text goes to, the rest the format text. Every value of a
// small set and the double are rendered through it as tokens and as text, and a text through
// its text section.
#include "excel.h"

#include "vx/rmm.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > 4096) return 0;
    double own = 0;
    std::memcpy(&own, data, 8);
    const uint16_t index = uint16_t(data[8] < 50 ? data[8] : 164 + data[8]);
    std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    ExcelFormatTable* t = XLS_FmtTableCreate(data[8] & 1);
    if (!t) return 0;
    // FORMAT texts carry zero bytes too: stored as read.
    ExcelFormatEntry* e = nullptr;
    XLS_FmtSetText(t, index, "0");
    e = &t->entries[index];
    RMM_Free(e->text);
    e->text = static_cast<uint8_t*>(RMM_Calloc(text.size() + 1, 1));
    if (e->text) std::memcpy(e->text, text.data(), text.size());
    e->length = e->text ? uint16_t(text.size()) : 0;
    ExcelTokenBuffer* tokens = XLS_TokCreate(nullptr);
    auto* scratch = static_cast<ExcelScratch*>(RMM_Calloc(1, sizeof(ExcelScratch)));
    if (tokens && scratch) {
        tokens->cellWidth = 100;
        for (double v : {own, 0.0, -1.5, 1234567.891, 0.999994, 60.0, 1e300, -1e-300, 2958466.0}) {
            tokens->count = 0;
            scratch->used = 0;
            XLS_FmtNumber(t, index, v, 40, scratch, tokens, 0, 0, nullptr);
            char out[64];
            XLS_FmtNumberToText(t, index, v, sizeof out, out);
        }
        tokens->count = 0;
        XLS_FmtText(t, index, "text", 4, tokens);
    }
    RMM_Free(scratch);
    XLS_TokFree(tokens);
    XLS_FmtTableFree(t);
    return 0;
}
