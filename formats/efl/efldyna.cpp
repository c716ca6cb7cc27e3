// On-demand page resources: which plug-in (or reader of this library) builds the dynamic
// resource of a multi-page document, by format.
#include "aqua.h"
#include "cold.h"
#include "efl_internal.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

#include <cstring>
#include <string>

namespace {

constexpr MSGID kMsgLoading = 943;
constexpr int32_t kPdfLibrary = 77;
constexpr uint32_t kPdf = FMT_PDF, kIllustrator9 = FMT_ILLUSTRATOR9, kSvg = FMT_SVG;

// Message 943 with the label in its one "%s"; the text comes from the language files, so it
// is never used as a printf format.
void showLoading(uint32_t format) {
    // A format with no label, or an empty one, shows no status line, and the resource is still
    // built.
    const char* label = FMT_GetFormatLabel(format);
    if (!label || !*label) return;
    char text[256] = {};
    // Without language files the message answers the missing-text marker, never a line to show.
    if (!MSG_LoadStringEx(0, kMsgLoading, text, sizeof text) || !text[0] || strcmp(text, "[string not available]") == 0)
        snprintf(text, sizeof text, "Loading %%s");
    // The loop below stops at a zero byte, so the last byte is set to zero however the text came
    // into the buffer.
    text[sizeof text - 1] = 0;
    std::string line;
    bool used = false;
    // The label is put in by hand. With the label "SVG", "Loading %s" becomes "Loading SVG", "%%"
    // becomes one "%", and a second "%s" is copied as it stands. Reading p[1] at the last
    // character meets the closing zero, so the test stays inside the text.
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && !used) {
            line += label;
            used = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            line += '%';
            ++p;
        } else {
            line += *p;
        }
    }
    // The cut comes after the label is in place, so a long label counts towards the 79 bytes as
    // well.
    if (line.size() > 79) line.resize(79);
    COM_ModalStatusMsg(line.c_str());
}

// How TXT_W4WSrcRead is combined with the built-in reader: kNone leaves it out, kOnly uses nothing
// else, and kFirst tries it before the built-in reader when the external loader is set.
// kFirstAndAfter does the same and adds a last try once the built-in reader has failed. Neither
// kOnly nor that last try looks at the setting.
enum Filters { kNone, kOnly, kFirst, kFirstAndAfter };

// The text-source pattern: readers tried in order on one source, which goes to the resource
// when one is made and is destroyed otherwise.
void* textResource(FLR_FileSpec* spec, uint32_t format, int32_t resolution, Filters filters,
                   int32_t (*builtIn)(void* source, FLR_FileSpec* spec)) {
    const auto* ft = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    // Without settings the external loader counts as off, so the built-in reader goes first.
    const bool external = ft && ft->externalLoader != 0;
    void* source = ETX_SrcCreate(spec, format);
    if (!source) return nullptr;
    auto filter = [&] { return TXT_W4WSrcRead(source, spec, format) == 0; };
    bool read = false;
    if (filters == kOnly) {
        read = filter();
    } else {
        if (filters != kNone && external) read = filter();
        // The readers answer 0 for success. Each step runs only while read is still false, so the
        // first reader that succeeds ends the chain.
        if (!read && builtIn) read = builtIn(source, spec) == 0;
        if (!read && filters == kFirstAndAfter) read = filter();
    }
    // A null resource stands for a failed read and for a failed creation alike, so the one test
    // below frees the source exactly once in both cases.
    void* resource = read ? ETX_CreateDynaLoadResource(spec, source, resolution, format, 0x01130000) : nullptr;
    if (!resource) ETX_SrcDestroy(source);
    return resource;
}

// Both ranges include their ends. The code 0x322E0000 lies in the gap between them and is taken by
// the lotus test in the entry instead.
bool inOfficeRest(uint32_t f) {
    return (f >= 0x321E0000 && f <= 0x322D0000) || (f >= 0x32300000 && f <= 0x32470000);
}

// Does nothing without a target or without a map on its view, so callers need not test for either.
void elementMap(OBJ_Object* target, int32_t x, int32_t y) {
    if (!target) return;
    if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, target, DOC_VIEW_MAP))) MPL_SetElemMap(x, y, 0, 0, map);
}

// The PDF extension library is outside this system: without it PDF goes to the PostScript
// and PDF import, as setting 1 does, so that a PDF still opens.
bool pdfLibraryPresent() { return SEL_IMH_GetLibraryInstance(kPdfLibrary, nullptr) != 0; }

// A compressed file arrives expanded in temp, and the resource is then built on a storage made for
// that file with 1 as the last argument, not 0. The storage is released whether or not the
// resource was made. The temporary file is deleted here only when there is no resource; otherwise
// it stays on disk.
void* svgResource(OBJ_Object* storage, FLR_FileSpec* spec) {
    FLR_FileSpec temp{};
    int32_t expanded = 0;
    if (SVG_checkCompression(spec, &temp, &expanded) != 0) return nullptr;
    if (expanded == 0) return SVG_CreateDynaLoadResource(storage, kSvg, 0);
    OBJ_Object* expandedStorage = FLR_CreateFileStorage(&temp, 0, 0);
    void* resource = expandedStorage ? SVG_CreateDynaLoadResource(expandedStorage, kSvg, 1) : nullptr;
    if (expandedStorage) OBJ_DestroyObjectTrace(expandedStorage, __FILE__, __LINE__);
    if (!resource) FLR_DeleteFile(&temp);
    return resource;
}

} // namespace

// The steps run in a fixed order: resolution, file spec, support test, status line, reader. Null
// is the answer both for a format with no reader here and for a reader that made nothing.
EFL_EXPORT void* iEFL_CreateDynaLoadResource(OBJ_Object* storage, int32_t formatId, OBJ_Object* target) {
    const uint32_t format = uint32_t(formatId);
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    int32_t resolution = 1200;
    const bool spreadsheet = format == FMT_EXCEL97 || format == FMT_EXCEL2000 || format == FMT_EXCEL2002 ||
                             format == FMT_POCKET_EXCEL || format == FMT_EXCEL2003 || format == FMT_WPERFECTMAC2;
    // Two single codes plus a range that includes FMT_LOTUS123_9.
    const bool lotus = format == 0x321D0000 || format == 0x322E0000 || (format >= 0x72620000 && format <= FMT_LOTUS123_9);
    // A target outranks the defaults by format. A spreadsheet without a target gets 100, but with
    // a target whose map gives no factor it keeps 1200. The factor is truncated, so 299.9 becomes
    // 299.
    if (target) {
        double factor = 0;
        auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, target, DOC_VIEW_MAP));
        if (map && MPL_GetResXFactor(1, 1, map, &factor) == 0) resolution = int32_t(factor);
    } else if (spreadsheet) {
        resolution = 100;
    } else if (lotus) {
        resolution = 200;
    }
    // The spec starts zeroed, so without a storage its name and folder stay empty strings.
    FLR_FileSpec spec{};
    if (storage) {
        FLR_GetBaseFilename(storage, spec.name);
        spec.vRefNum = int16_t(FLR_GetVRefNum(storage));
        FLR_GetPath(storage, spec.folder);
    }
    // The formats are tested ahead of the reader switch so that an unsupported one returns before
    // a loading message appears. The two lists must be kept in step: a format added to the reader
    // switch alone is refused here, and one added here alone falls through to the last
    // textResource call.
    auto handled = [&]() -> bool {
        switch (format) {
        case FMT_RTF: case FMT_WPERFECT: case FMT_WPERFECT6: case FMT_MSWORD6: case FMT_ASCIITEXT: case FMT_UNICODETEXT_LE:
        case FMT_UNICODETEXT_BE: case FMT_MSWORD97: case FMT_MSWORD2000: case FMT_MSWORD2002: case FMT_MSWORD2003: case FMT_PS:
        case kPdf: case kIllustrator9: case FMT_MSVISIO: case FMT_POWERPOINT97: case FMT_POWERPOINT2000: case FMT_POWERPOINT4:
        case FMT_HPGL: case FMT_HPGL2: case FMT_HPGL2_RTL: case FMT_HPGL2_RTL_PCL: case kSvg: case FMT_GERBER:
        case FMT_GERBER_X: case FMT_DGN_V8: case 0x38280000: case FMT_ZIP: case FMT_SLDWKS_2D: case FMT_SOLIDWORKS:
        case 0x34120000: case 0x00004249: case 0x0000434A: case FMT_AQUA: case FMT_COLD: case FMT_TWCOLD:
            return true;
        default: return spreadsheet || lotus || inOfficeRest(format);
        }
    };
    if (!handled()) return nullptr;
    showLoading(format);
    FLR_FileSpec* s = &spec;
    switch (format) {
    case FMT_RTF:
        // A lambda without captures converts to the plain function pointer textResource takes, and
        // supplies the reader's extra arguments.
        return textResource(s, format, resolution, kNone, [](void* src, FLR_FileSpec* sp) { return TXT_RtfSrcRead(src, sp, 0, 0); });
    case FMT_WPERFECT:
        return textResource(s, format, resolution, kFirst, [](void* src, FLR_FileSpec* sp) { return TXT_WpfSrcRead(src, sp, 0); });
    case FMT_WPERFECT6:
        return textResource(s, format, resolution, kFirst, [](void* src, FLR_FileSpec* sp) { return TXT_Wpf6SrcRead(src, sp, 0); });
    case FMT_MSWORD6:
        // With the external loader set, this row can run the filter twice on the same source,
        // before and after TXT_WrdSrcRead.
        return textResource(s, format, resolution, kFirstAndAfter,
                            [](void* src, FLR_FileSpec* sp) { return TXT_WrdSrcRead(src, sp, 0); });
    case FMT_ASCIITEXT:
    case FMT_UNICODETEXT_LE:
    case FMT_UNICODETEXT_BE:
        return textResource(s, format, resolution, kNone, [](void* src, FLR_FileSpec* sp) { return TXT_AscSrcRead(src, sp, 0); });
    case FMT_MSWORD97:
    case FMT_MSWORD2000:
    case FMT_MSWORD2002:
    case FMT_MSWORD2003:
        return textResource(s, format, resolution, kNone, [](void* src, FLR_FileSpec* sp) { return W97_ReadFile(src, sp, 0); });
    case FMT_PS: return PSI_CreateDynaLoadResource(s, resolution);
    // The setting picks the builder. 0 takes the extension library when it is present and
    // PDF_CreateDynaLoadResource otherwise, and 1 goes straight to the latter. 2 asks
    // PdfExH_CheckBilevelRasterOnPage, where a nonzero answer also chooses
    // PDF_CreateDynaLoadResource.
    case kPdf: {
        const int32_t disable = file ? file->pdfLibraryDisable : 0;
        void* r = nullptr;
        if (disable == 0)
            r = pdfLibraryPresent() ? PdfExH_CreateDynaLoadResource(s, resolution) : PDF_CreateDynaLoadResource(s, resolution);
        else if (disable == 1)
            r = PDF_CreateDynaLoadResource(s, resolution);
        else if (disable == 2)
            r = PdfExH_CheckBilevelRasterOnPage(s, file ? file->pdfLibraryThreshold : 80) != 0
                    ? PDF_CreateDynaLoadResource(s, resolution)
                    : PdfExH_CreateDynaLoadResource(s, resolution);
        // The resolution was read from this same map at the top of the function, before this call
        // changes it, so the resource is built with the factor the map had on entry.
        elementMap(target, 400, 400);
        return r;
    }
    case kIllustrator9: {
        void* r = PDF_CreateDynaLoadResource(s, resolution);
        elementMap(target, 400, 400);
        return r;
    }
    case FMT_MSVISIO: return VSD_CreateDynaLoadResource(storage, formatId);
    case FMT_POWERPOINT97:
    case FMT_POWERPOINT2000:
    case FMT_POWERPOINT4: return PowerPoint_CreateDynaLoadResource(storage, formatId);
    case FMT_HPGL:
    case FMT_HPGL2:
    case FMT_HPGL2_RTL:
    case FMT_HPGL2_RTL_PCL: {
        void* r = HPGL_CreateDynaLoadResource(storage);
        const auto* hpgl = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
        // A missing setting, zero or a negative value gives 1016; a setting of 600 is used as it
        // is, for both axes.
        const int32_t res = hpgl && hpgl->resolution > 0 ? hpgl->resolution : 1016;
        elementMap(target, res, res);
        return r;
    }
    case kSvg: return svgResource(storage, s);
    case FMT_GERBER:
    case FMT_GERBER_X: {
        void* r = Gerber_CreateDynaLoadResource(storage, formatId);
        elementMap(target, 1200, 1200);
        return r;
    }
    case FMT_DGN_V8: return DGN8_CreateDynaLoadResource(storage, formatId);
    case 0x38280000: return ESRI_CreateDynaLoadResource(storage, formatId);
    case FMT_ZIP: return ZIP_CreateDynaLoadResource(storage, formatId);
    case FMT_SLDWKS_2D: return SldWk2D_CreateDynaLoadResource(storage, formatId);
    case FMT_SOLIDWORKS: return SldWk_CreateDynaLoadResource(storage, formatId);
    case 0x34120000: return ADInv3D_CreateDynaLoadResource(storage, formatId);
    case 0x00004249:
    case 0x0000434A: return RASTA_CreateDynaLoadResource(storage, formatId);
    case FMT_AQUA: return aqua::CreateResource(storage, resolution);
    case FMT_COLD:
    case FMT_TWCOLD: return cold::Create(storage, resolution, format);
    default: break;
    }
    // Spreadsheets and the formats after them are not cases of the switch; they arrive here
    // through its default.
    if (spreadsheet)
        return textResource(s, format, resolution, kFirstAndAfter,
                            [](void* src, FLR_FileSpec* sp) { return TXT_ExcelSrcRead(src, sp, 0); });
    // What is left are the lotus codes and the inOfficeRest ranges. They have no built-in reader,
    // and the null pointer is harmless because kOnly does not look at it.
    return textResource(s, format, resolution, kOnly, nullptr);
}
