// A printer's paper and bin lists, as its driver answers them, into the print sheet state:
// counts up to and past the state's arrays and names of any length. Input: a 16-bit paper
// count, an 8-bit bin count, then for each paper and bin a length byte and that many bytes
// of name (taken again from the start when the input runs out).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/printer.h"
#include "print_sheet.h"
#include "print_pages.h"

namespace {

std::string Name(const uint8_t* data, size_t size, size_t* at) {
    if (size <= 3) return "P";
    auto next = [&] {
        if (*at >= size) *at = 3;
        return data[(*at)++];
    };
    const size_t n = next() % 90;
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char(0x20 + next() % 0x5F));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vx::cdl;
    if (size < 3) return 0;
    const size_t papers = size_t(data[0] | data[1] << 8) % 320, bins = data[2] % 24;
    os::printer::Printer p;
    p.name = "Fuzz", p.port = "FILE:";
    size_t at = 3;
    for (size_t i = 0; i < papers; ++i) p.pageSizes.push_back({Name(data, size, &at), 2100, 2970, int16_t(i + 1)});
    for (size_t i = 0; i < bins; ++i) p.bins.push_back({int16_t(i + 1), Name(data, size, &at)});
    os::printer::Set({p});
    PrintSheetState& ps = PS();
    cdl_CopyToWide(ps.printerName, "Fuzz");
    cdl_CopyToWide(ps.portName, "FILE:");
    cdl_RefreshPaperList(nullptr);
    cdl_RefreshPaperSources();
    if (ps.paperCount < 0 || ps.paperCount > kMaxPapers || ps.sourceCount < 0 || ps.sourceCount > kMaxSources) abort();
    for (int32_t i = 0; i < ps.paperCount; ++i)
        if (ps.paperNames[i][kPaperChars] != 0) abort();
    for (int32_t i = 0; i < ps.sourceCount; ++i)
        if (ps.sourceNames[i][kSourceChars] != 0) abort();
    for (int32_t i = 0; i < ps.paperCount; ++i) cdl_SelectPaperById(ps.paperIds[i]);
    return 0;
}
