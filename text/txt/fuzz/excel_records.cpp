// Bytes as Excel records: the first byte chooses the BIFF8 globals reader (0), the BIFF5 one
// (1), the shared strings (2) or a Pocket workbook (3); the rest is the stream. The globals'
// cell formats are then written as cells write them, and the substream after the globals is
// read as a worksheet. With bit 6 of that byte set the stream is a read-only memory handle,
// as the reader makes of a workbook it opens itself (its records then read from the block).
#include "excel.h"

#include "fuzz/fuzz_input_file.h"
#include "os/module.h"
#include "platform/imh_internal.h"

namespace {

char g_source;

extern "C" int32_t TouchExcelTokens(void*, const EtxToken* t, int32_t n) {
    volatile uint8_t sink = 0;
    for (int32_t i = 0; t && i < n; ++i)
        if (t[i].text && t[i].length > 0) sink = sink + static_cast<const uint8_t*>(t[i].text)[0];
    return 0;
}

void Bind() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    os::module::SetSystemEntry("VX_etx_excelfuzz.dll", "iETX_SrcAppendTokens", reinterpret_cast<void*>(&TouchExcelTokens));
    os::module::SetSystemModule("VX_etx_excelfuzz.dll", true);
    vx::imh::SetRowModule(11, os::module::LoadLibrary("VX_etx_excelfuzz.dll"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    Bind();
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzexcel", "in.xls", data + 1, size - 1, &spec)) return 0;
    OBJ_Object* h = nullptr;
    const int32_t opened = data[0] & 0x40 ? FLR_OpenMemory(data + 1, FLR_READ, int32_t(size - 1), &h)
                                          : FLR_OpenFile(&spec, FLR_READ, &h);
    if (opened != 0 || !h) return 0;
    if (data[0] % 4 == 3) {
        XLS_ReadPocketWorkbook(&g_source, h, &spec);
    } else if (ExcelReader* r = XLS_CreateReader(&g_source, h, &spec)) {
        if (data[0] % 4 == 2) {
            uint8_t head[4];
            if (FLR_Read(h, head, 4) == 4) XLS_ReadSharedStrings(&r->continued, h, &r->strings, data[0] >> 7);
        } else if (data[0] % 4 == 1) {
            r->biffVersion = 0x0500;
            XLS_ReadGlobalsBiff5(r, h);
            for (uint32_t i = 0; i < r->xfs->count; ++i) XLS_XfEmitBiff5(r->xfs, i, int32_t(i % 3), r->fonts, r->tokens);
            uint8_t bof[4];
            if (FLR_Read(h, bof, 4) == 4 && txt::xls::Skip(h, txt::xls::U16(bof + 2))) XLS_ReadSheetBiff5(r, h, r->sheets);
        } else {
            r->viewMode = data[0] >> 7;  // names are read in page-layout mode only
            XLS_ReadGlobalsBiff8(r, h, &r->strings);
            // Every cell format written as a cell would write it, with its font.
            for (uint32_t i = 0; i < r->xfs->count; ++i) {
                XLS_XfEmitBiff8(r->xfs, i, int32_t(i % 3), r->fonts, r->tokens, int32_t(i & 4), int32_t(i & 8));
                XLS_XfEmitMergeRight(r->xfs, i, r->tokens, 0);
                XLS_XfEmitPocket(r->xfs, i, int32_t(i % 3), r->fonts, r->tokens);
            }
            r->maxEmptyRows = 1000;
            uint8_t bof[4];
            if (FLR_Read(h, bof, 4) == 4 && txt::xls::Skip(h, txt::xls::U16(bof + 2))) XLS_ReadSheetBiff8(r, h, r->sheets, &r->strings);
        }
        XLS_TokFlush(r->tokens);
        XLS_FreeReader(r);
    }
    FLR_Close(h);
    return 0;
}
