// The printer's papers and paper sources in the print sheet state, the paper chosen by the
// document's page size, and the orientation the page pictures draw. A driver's answers are
// outside data: counts beyond the state's arrays are refused, and each name is copied
// within its width and terminated.
#include <cstddef>
#include <cstring>
#include <vector>

#include "print_devmode.h"
#include "print_pages.h"
#include "os/print.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/prn_state.h"

namespace vx::cdl {

namespace pr = os::print;

namespace {

// A block of `count` names of `width` units each, into the state's terminated arrays.
template <size_t W>
void CopyNames(const std::vector<char16_t>& block, int32_t count, char16_t (*out)[W + 1]) {
    for (int32_t i = 0; i < count; ++i) {
        const char16_t* src = block.data() + size_t(i) * W;
        // A name that fills its whole width carries no terminator in the block, so the scan also
        // stops at W. The array's extra unit then takes the zero.
        size_t n = 0;
        while (n < W && src[n]) ++n;
        memcpy(out[i], src, n * sizeof(char16_t));
        out[i][n] = 0;
    }
}

// A null buffer asks only for the number of entries. With a buffer the driver fills it and returns
// that number again, so callers can compare the two answers. The size is in bytes.
int32_t Capability(int cap, void* out, size_t size) {
    PrintSheetState& ps = PS();
    return pr::DeviceCapabilitiesW(ps.printerName, ps.portName, cap, out, size, nullptr, 0);
}

// The document's page size in millimetres, by its first layer: a raster's pixels at its
// resolution. False when the layer gives none.
bool DocumentSize(double* w, double* h) {
    OBJ_Object* win = COM_GetActiveDocwin();
    // With no active document window, the window kept in the current print state stands in for it.
    if (!win) win = PS().current ? cdl_PrintStateOf(PS().current)->window : nullptr;
    auto* page = win ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(win, ISL_WINPROP_PAGE)) : nullptr;
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    if (!layer || ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) != 1) return false;
    if (ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT) != 1) return false;
    auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER));
    const int32_t* useful = header ? HEL_QueryUsefulInfo(header) : nullptr;
    if (!useful) return false;
    // The pointer returned addresses the format member inside a Header, so stepping back by that
    // member's offset reaches the start of the record with its width, length and resolution.
    const auto* hd = reinterpret_cast<const Header*>(reinterpret_cast<const char*>(useful) - offsetof(Header, format));
    // The resolutions divide below, so zero or less is refused before the outputs are written. For
    // example, 2550 pixels at 300 per inch give 2550 * 25.4 / 300 = 215.9 mm.
    if (hd->xres <= 0 || hd->yres <= 0) return false;
    *w = hd->width * 25.4 / hd->xres;
    *h = hd->length * 25.4 / hd->yres;
    return true;
}

} // namespace

// The locale's unit 2 defers to the session's own measure. Whatever is stored, the result is 1 or
// 2, and a missing record counts as 2.
int32_t cdl_LocaleMarginUnit() {
    const auto* l = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    int32_t m = l ? l->units : 0;
    if (m == 2) {
        const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        m = s ? s->iMeasure : 0;
    }
    return m == 1 ? 1 : 2;
}

bool cdl_PaperOffered(int32_t id) {
    const PrintSheetState& ps = PS();
    for (int32_t i = 0; i < ps.paperCount; ++i)
        if (ps.paperIds[i] == id) return true;
    return false;
}

// Takes an area in square millimetres, so both orientations of a sheet match alike: 210 by 297
// gives 62370 and returns 9. The first match wins, which matters between 61370 and 61480, where
// the ranges of 1 and 9 overlap and 1 is returned. An area outside the ranges gives 0.
int32_t cdl_PaperByArea(double a) {
    const struct {
        double low, high;
        int32_t id;
    } ranges[] = {{59480, 61480, 1},   {75896, 77896, 5},   {110960, 121960, 17}, {248480, 250480, 66},
                  {123740, 125740, 8}, {61370, 63370, 9},   {30080, 32080, 11}};
    for (const auto& r : ranges)
        if (a >= r.low && a <= r.high) return r.id;
    return 0;
}

// Tries the picked paper first, then the one named by the settings' default code, then the
// printer's first paper. With picked 9 not offered and default code 2, it looks for paper 1. The
// result is 0 only when the first id is 0 or the list is empty.
int32_t cdl_ChoosePaper(int32_t picked, int32_t defaultCode) {
    const PrintSheetState& ps = PS();
    const int32_t first = ps.paperCount > 0 ? ps.paperIds[0] : 0;
    auto offered = [](int32_t id) -> int32_t {
        if (cdl_PaperOffered(id)) return id;
        // 11 by 17 inches goes by other numbers on some printers
        if (id == 17) {
            if (cdl_PaperOffered(4)) return 4;
            if (cdl_PaperOffered(3)) return 3;
        }
        return 0;
    };
    if (picked)
        if (const int32_t id = offered(picked)) return id;
    // A default code without a case keeps the picked id, which has already failed if it was
    // nonzero, so such codes end at the first paper.
    int32_t want = picked;
    switch (defaultCode) {
    case 0: return first;
    case 1: want = 5; break;
    case 2: want = 1; break;
    case 4: want = 17; break;
    case 13: want = 8; break;
    case 14: want = 9; break;
    default: break;
    }
    if (!want) return first;
    const int32_t id = offered(want);
    return id ? id : first;
}

void cdl_RefreshPaperList(const CFG_PrintSettings* print) {
    PrintSheetState& ps = PS();
    // The count is cleared first and set again only after the arrays are filled, so each early
    // return leaves an empty list instead of the previous printer's papers.
    ps.paperCount = 0;
    pr::HPRINTER h = 0;
    if (!ps.printerName[0] || !pr::OpenPrinterW(ps.printerName, &h)) return;
    const int32_t n = Capability(pr::DC_PAPERNAMES, nullptr, 0);
    if (n <= 0 || n > kMaxPapers) {
        pr::ClosePrinter(h);
        return;
    }
    std::vector<char16_t> names(size_t(n) * kPaperChars);
    std::vector<uint16_t> ids(static_cast<size_t>(n));
    std::vector<int32_t> sizes(size_t(n) * 2);
    // Names, ids and sizes are parallel arrays. Each answer must repeat the first count, or their
    // entries could not be matched by index.
    const bool ok = Capability(pr::DC_PAPERNAMES, names.data(), names.size() * sizeof(char16_t)) == n &&
                    Capability(pr::DC_PAPERS, ids.data(), ids.size() * sizeof(uint16_t)) == n &&
                    Capability(pr::DC_PAPERSIZE, sizes.data(), sizes.size() * sizeof(int32_t)) == n;
    pr::ClosePrinter(h);
    if (!ok) return;
    CopyNames<kPaperChars>(names, n, ps.paperNames);
    for (int32_t i = 0; i < n; ++i) {
        // One index ties a paper's name, id and size together. The sizes arrive as width and
        // height pairs, so paper 3 reads elements 6 and 7.
        ps.paperIds[i] = ids[size_t(i)];
        ps.paperSizes[i][0] = sizes[size_t(i) * 2];
        ps.paperSizes[i][1] = sizes[size_t(i) * 2 + 1];
        if (ps.paperIds[i] == 256 && std::u16string(ps.printerName) == u"Acrobat PDFWriter") {
            const std::u16string custom = u"Custom Size";
            memcpy(ps.paperNames[i], custom.c_str(), (custom.size() + 1) * sizeof(char16_t));
        }
    }
    // This must come before the automatic choice, because cdl_ChoosePaper and cdl_SelectPaperById
    // search only the first paperCount entries.
    ps.paperCount = n;
    // the automatic choice by the document's size, only with a kept device mode
    if (!print || !print->autoPaperSelection || !cdl_DevModeGet()) return;
    double w = 0, hgt = 0;
    // A document without a usable size picks 0, which leaves the choice to the default code.
    const int32_t picked = DocumentSize(&w, &hgt) ? cdl_PaperByArea(w * hgt) : 0;
    const int32_t id = cdl_ChoosePaper(picked, print->defaultPaperSize);
    if (id) cdl_DevModeSetField(pr::DM_PAPERSIZE, id);
    // The paper is read back from the device mode, so the state's size follows what the mode
    // holds, even when no id was set.
    pr::DevMode d;
    if (pr::ReadDevModeW(cdl_DevModeGet(), cdl_DevModeSize(), &d)) cdl_SelectPaperById(d.paperSize);
}

void cdl_RefreshPaperSources() {
    PrintSheetState& ps = PS();
    // As with the papers, a failed or refused answer leaves the count at zero.
    ps.sourceCount = 0;
    pr::HPRINTER h = 0;
    if (!ps.printerName[0] || !pr::OpenPrinterW(ps.printerName, &h)) return;
    const int32_t n = Capability(pr::DC_BINNAMES, nullptr, 0);
    if (n >= 1 && n <= kMaxSources) {
        std::vector<char16_t> names(size_t(n) * kSourceChars);
        std::vector<uint16_t> ids(static_cast<size_t>(n));
        if (Capability(pr::DC_BINNAMES, names.data(), names.size() * sizeof(char16_t)) == n &&
            Capability(pr::DC_BINS, ids.data(), ids.size() * sizeof(uint16_t)) == n) {
            CopyNames<kSourceChars>(names, n, ps.sourceNames);
            for (int32_t i = 0; i < n; ++i) ps.sourceIds[i] = ids[size_t(i)];
            ps.sourceCount = n;
        }
    }
    pr::ClosePrinter(h);
}

// Id 0 clears the size. An id missing from the list leaves the previous width and height in place.
void cdl_SelectPaperById(int32_t id) {
    PrintSheetState& ps = PS();
    if (id == 0) {
        ps.paperWidth = ps.paperHeight = 0;
        return;
    }
    for (int32_t i = 0; i < ps.paperCount; ++i)
        if (ps.paperIds[i] == id) {
            ps.paperWidth = ps.paperSizes[i][0];
            ps.paperHeight = ps.paperSizes[i][1];
            return;
        }
}

// Orientation 16 takes the answer from the kept device mode. The result is 1 or 2, and 1 also
// covers an absent or unreadable mode.
int32_t cdl_PreviewOrientation(int32_t orientation) {
    if (orientation == 16) {
        pr::DevMode d;
        const uint8_t* dm = cdl_DevModeGet();
        return dm && pr::ReadDevModeW(dm, cdl_DevModeSize(), &d) && d.orientation == 2 ? 2 : 1;
    }
    return orientation == 2 ? 2 : 1;
}

} // namespace vx::cdl
