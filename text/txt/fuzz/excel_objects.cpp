// Bytes as the drawing objects, page setup and charts of a workbook: the first byte chooses
// a workbook stream (0: its globals, then its first worksheet with its drawing objects, text
// boxes, check boxes and embedded charts; bit 7 page-layout mode), a header or footer text
// (1: bit 7 a footer) or a chart substream with cells offered to it (2: bit 7 written as a chart
// sheet).
#include "excel.h"
#include "excelcht.h"

#include "fuzz/fuzz_input_file.h"
#include "os/module.h"
#include "platform/imh_internal.h"

namespace {

char g_source;

extern "C" int32_t TouchObjectTokens(void*, const EtxToken* t, int32_t n) {
    volatile uint8_t sink = 0;
    for (int32_t i = 0; t && i < n; ++i)
        if (t[i].text && t[i].length > 0) sink = sink + static_cast<const uint8_t*>(t[i].text)[t[i].length - 1];
    return 0;
}

void Bind() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    os::module::SetSystemEntry("VX_etx_xlsobjfuzz.dll", "iETX_SrcAppendTokens", reinterpret_cast<void*>(&TouchObjectTokens));
    os::module::SetSystemModule("VX_etx_xlsobjfuzz.dll", true);
    vx::imh::SetRowModule(11, os::module::LoadLibrary("VX_etx_xlsobjfuzz.dll"));
}

bool SkipBof(OBJ_Object* h) {
    uint8_t bof[4];
    return FLR_Read(h, bof, 4) == 4 && txt::xls::Skip(h, txt::xls::U16(bof + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    Bind();
    const uint8_t mode = data[0] % 3;
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzxlsobj", "in.xls", data + 1, size - 1, &spec)) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ, &h) != 0 || !h) return 0;
    if (ExcelReader* r = XLS_CreateReader(&g_source, h, &spec)) {
        r->biffVersion = 0x0600;
        if (mode == 0) {
            r->viewMode = data[0] >> 7;
            r->maxEmptyRows = 1000;
            if (SkipBof(h)) XLS_ReadGlobalsBiff8(r, h, &r->strings);
            if (SkipBof(h)) XLS_ReadSheetBiff8(r, h, r->sheets, &r->strings);
            XLS_ChartFreeQueue(r);
        } else if (mode == 1) {
            r->viewMode = 1;
            XLS_AddSheet(r, 0, 0, "Sheet");
            if (size - 1 <= 0xFFFF) XLS_HeaderFooterBody(r, data + 1, (data[0] & 0x80) ? 0x15 : 0x14, uint16_t(size - 1), "Sheet");
        } else {
            XLS_ChartRead(r, h);
            // Cells offered as the worksheet writer offers them.
            for (uint32_t row = 0; row < 6; ++row)
                for (uint32_t col = 0; col < 4; ++col) {
                    XLS_ChartCollectValueCell(r, row, col, row * 1.5 + col);
                    XLS_ChartCollectCategoryCell(r, row, col, "Cell", 4, row + 0.5, int32_t(col & 1));
                }
            // Bit 7: written as a chart sheet's page.
            if (data[0] & 0x80) XLS_ChartSheetEmit(r, r->sheets);
            // Each chart drawn, at its own size and then at an object's, and written.
            for (int32_t k = 0; r->charts && k < 4; ++k) {
                const int32_t width = (k & 1) ? 2880 : 0, height = (k & 1) ? 1440 : 0;
                XLS_ChartEmitPicture(width, r, height, XLS_ChartRender(r, width, height));
            }
            XLS_ChartFreeQueue(r);
        }
        XLS_TokFlush(r->tokens);
        XLS_FreeReader(r);
    }
    FLR_Close(h);
    return 0;
}
