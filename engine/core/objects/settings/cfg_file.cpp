// The File category, the settings file's name and the mask of unsaved categories.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/bounded_copy.h"
#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/folders.h"
#include "os/icm.h"
#include "os/never_destroyed.h"
#include "os/path.h"
#include "os/profile.h"
#include "os/protect.h"
#include "vx/rmm.h"
#include "vx/flr.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/later.h"
#include "vx/alloc_guard.h"
#include "vx/fmt.h"


using namespace vx::cfg;

namespace {

// Holds the one live record of file settings and carries it to and from the settings file.
// FileRead builds the defaults once, copies them to the live record and lets ReadFile lay the
// file's values over them; FileWrite takes in a caller's record and either marks it unsaved or has
// WriteFile store it. The same state remembers the settings file's path and which categories have
// unsaved changes, so the path must be reset when another file is chosen. The exported functions
// below mostly work straight on the live record: reference paths, input scales and the documents
// folder. The extension functions bypass it and use the file directly.
constexpr int32_t kUnknownFormat = 0x10101;
// Passed to both Protect and Unprotect, so sealing and opening name the same purpose.
constexpr char kPasswordPurpose[] = "PDF User Password";

// The path is valid only while split is set, and live holds usable values only once defaultsReady
// is set. FileClose resets the category's two flags but leaves the path, exists and pending alone.
struct FileCfgState {
    // Settings file reference.
    bool split = false;
    std::string path;
    // Only a positive answer is remembered here; see SettingsExists.
    bool exists = false;
    // One bit for each category with unsaved changes, such as CFG_PENDING_FILE.
    uint32_t pending = 0;
    // The category.
    bool defaultsReady = false;
    bool read = false;
    // Besides seeding the live record, this supplies the built-in value that the word "OFF" stands
    // for in the two indexing keys.
    CFG_FileSettings defaults{};
    // Owns its g4Headers array and its xrefs chain, both RMM memory. FileRead hands out a pointer
    // to this very record, so callers see and change it in place.
    CFG_FileSettings live{};
};
os::BuiltAtLoad<FileCfgState> g_filecfgStore{};
FileCfgState& g_filecfg = g_filecfgStore.value();

using vx::CopyBounded;

// Turns an engine format id into the number used in the settings file. Callers here that build
// lists treat -1 as "no such number" and leave the format out.
int32_t ToApi(int32_t id) { return vx::later::Get().api.formatToApi(id); }
// The reverse of ToApi. Once a real conversion is in place, a number it does not know becomes
// kUnknownFormat instead of -1, which ReadXRefs checks before it makes an entry.
int32_t FromApi(int32_t n) {
    const auto& api = vx::later::Get().api;
    // Meanwhile the settings keep the engine's own numbers, -1 included.
    if (api.formatFromApi == vx::later::StandIns().api.formatFromApi) return n;
    int32_t id = api.formatFromApi(n);
    return id == -1 ? kUnknownFormat : id;
}

// Ties a key id to a member of the settings record and gives its default: FK(OPEN_MODE, Int,
// openMode, 0, .number = 6) joins ID_OPEN_MODE in the ID_FILE section to openMode with default 6.
// A row added to one of the tables below is picked up by PrepareDefaults, ReadFile and WriteFile
// alike, but a new table has to be added to all three.
#define FK(id, kind, field, flags, ...) CFG_KEY(CFG_FileSettings, ID_FILE, ID_##id, kind, field, flags, __VA_ARGS__)
#define RO KEY_READ_ONLY

// The plain keys, in record order; the others are read and written by hand around them.
const Key kFolderKeys[] = {FK(TEMP_DIR, Text, tempDir, RO),
                           FK(OPEN_MODE, Int, openMode, 0, .number = 6),
                           FK(SAVE_MODE, Int, saveMode, 0, .number = 1),
                           FK(SET_EXTS, Text, setExts, 0, .text = "LS SEL"),
                           FK(DOC_EXTS, Text, docExts, 0, .text = "DOC DAS SMF CDS CLF"),
                           FK(RASTER_EXTS, Text, rasterExts, 0, .text = "MIL TIF"),
                           FK(OVERLAY_EXTS, Text, overlayExts, 0, .text = "EDT DXF DWG PLT"),
                           FK(TEXT_EXTS, Text, textExts, 0, .text = "TXT BAT INI WP DOC RTF"),
                           FK(SYMBOL_EXTS, Text, symbolExts, 0, .text = "SBL"),
                           FK(PEN_MAP_EXTS, Text, penMapExts, 0, .text = "SPM"),
                           FK(PDF_COLOR_PROLIFE_EXTS, Text, pdfColorProfileExts, 0, .text = "ICM ICC"),
                           FK(PDF_LOADED_RGB_COLOR_PROFILE, Text, pdfLoadedRgbProfile, 0),
                           FK(PDF_SELECTED_RGB_COLOR_PROFILE, Text, pdfSelectedRgbProfile, 0),
                           FK(PDF_LOADED_CMYK_COLOR_PROFILE, Text, pdfLoadedCmykProfile, 0),
                           FK(PDF_SELECTED_CMYK_COLOR_PROFILE, Text, pdfSelectedCmykProfile, 0)};

// A key whose value passes through ToApi and FromApi, which the plain key tables do not do. The
// offset must be that of an int32_t member, because ReadFile and WriteFile reach the value through
// a cast to that type.
struct FormatKey {
    uint16_t id;
    size_t offset;
};
const FormatKey kFormatKeys[] = {
    {ID_OUTPUT_RASTER_FORMAT, offsetof(CFG_FileSettings, outputRasterFormat)},
    {ID_OUTPUT_VECTOR_FORMAT, offsetof(CFG_FileSettings, outputVectorFormat)},
    {ID_OUTPUT_DOCUMENT_FORMAT, offsetof(CFG_FileSettings, outputDocumentFormat)},
    {ID_OUTPUT_COLOR_RASTER_FORMAT, offsetof(CFG_FileSettings, outputColorRasterFormat)},
    {ID_OCR_REGION_RASTER_FORMAT, offsetof(CFG_FileSettings, ocrRegionRasterFormat)},
    {ID_MAIL_DOCUMENT_FORMAT, offsetof(CFG_FileSettings, mailDocumentFormat)}};

// The page size has no default in this table; PrepareDefaults sets it after the tables have been
// applied.
const Key kDxfKeys[] = {FK(DXF_INPUT_SCALE_FACTOR, Double, dxfInputScaleFactor, 0, .number = 1.0),
                        FK(DXF_OUTPUT_SCALE_FACTOR, Double, dxfOutputScaleFactor, 0, .number = 1.0),
                        FK(DXF_INPUT_UNITS, Int, dxfInputUnits, 0, .number = 1),
                        FK(DXF_OUTPUT_UNITS, Int, dxfOutputUnits, 0, .number = 1),
                        FK(DXF_INPUT_AUTO_SCALE, Int, dxfInputAutoScale, 0, .number = 1),
                        FK(DXF_PAGE_SIZE, PageSize, dxfPageSize, 0),
                        FK(DXF_OVERRIDE_WITH_FILE_PLOT_SIZE, Int, dxfOverrideWithFilePlotSize, RO),
                        FK(DXF_UCS_SUPPORT, Text, dxfUcsSupport, 0, .text = "0"),
                        FK(DXF_EED_PROGRAM_LIST, Text, dxfEedProgramList, 0),
                        FK(DXF_USE_HPGL_PEN_MAPPING, Int, dxfUseHpglPenMapping, 0),
                        FK(DXF_AUTO_SCALE_MODE, Int, dxfAutoScaleMode, 0, .number = 2)};

// Kept apart from kCadKeys2 because the search criteria, which are stored as words, are read and
// written between the two.
const Key kCadKeys[] = {FK(CAD_ENTITY_INDEXING_COLOUR, Colour, cadEntityIndexingColour, 0, .number = 0xFF0000),
                        FK(CAD_ENTITY_INDEXING_SIZE, Measure, cadEntityIndexingSize, 0, .number = 0.005, .unit = 1),
                        FK(CAD_ENTITY_INDEXING_BLINK_RATE, Int, cadEntityIndexingBlinkRate, 0, .number = 1000)};
const Key kCadKeys2[] = {
    FK(CAD_ENTITY_INDEXING_SEARCH_STRING, Text, cadEntityIndexingSearchString, 0),
    FK(CAD_ENTITY_INDEXING_FIXED_SIZE, Int, cadEntityIndexingFixedSize, 0, .number = 1)};

// The PageSize rows get their defaults in PrepareDefaults: 44 by 34 for DGN and CGM, 29.7 by 21
// for PostScript. The limit on empty Excel rows defaults to 3000 and is clamped by ReadFile after
// this table is read.
const Key kMainKeys[] = {
    FK(DGN_INPUT_AUTO_SCALE, Int, dgnInputAutoScale, 0, .number = 1),
    FK(DGN_INPUT_SCALE_FACTOR, Double, dgnInputScaleFactor, 0, .number = 1.0),
    FK(DGN_INPUT_UNITS, Int, dgnInputUnits, 0, .number = 1),
    FK(DGN_PAGE_SIZE, PageSize, dgnPageSize, 0),
    FK(MI_INPUT_AUTO_SCALE, Int, miInputAutoScale, 0, .number = 1),
    FK(MI_INPUT_SCALE_FACTOR, Double, miInputScaleFactor, 0, .number = 1.0),
    FK(MI_INPUT_UNITS, Int, miInputUnits, 0, .number = 1),
    FK(CADRA_INPUT_AUTO_SCALE, Int, cadraInputAutoScale, 0),
    FK(CADRA_INPUT_SCALE, Double, cadraInputScale, 0, .number = 1.0),
    FK(CADRA_INPUT_UNITS, Int, cadraInputUnits, 0, .number = 1),
    FK(AUTOTROL_INPUT_AUTO_SCALE, Int, autoTrolInputAutoScale, 0, .number = 1),
    FK(AUTOTROL_INPUT_SCALE_FACTOR, Double, autoTrolInputScaleFactor, 0, .number = 1.0),
    FK(AUTOTROL_INPUT_UNITS, Int, autoTrolInputUnits, 0, .number = 1),
    FK(CGM_INPUT_AUTO_SCALE, Int, cgmInputAutoScale, 0, .number = 1),
    FK(CGM_INPUT_SCALE_FACTOR, Double, cgmInputScaleFactor, 0, .number = 1.0),
    FK(CGM_INPUT_UNITS, Int, cgmInputUnits, 0, .number = 1),
    FK(CGM_PAGE_SIZE, PageSize, cgmPageSize, 0),
    FK(IGS_INPUT_AUTO_SCALE, Int, igsInputAutoScale, 0, .number = 1),
    FK(IGS_INPUT_SCALE_FACTOR, Double, igsInputScaleFactor, 0, .number = 1.0),
    FK(IGS_INPUT_UNITS, Int, igsInputUnits, 0, .number = 1),
    FK(XMS_INPUT_AUTO_SCALE, Int, xmsInputAutoScale, 0, .number = 1),
    FK(XMS_INPUT_SCALE_FACTOR, Double, xmsInputScaleFactor, 0, .number = 1.0),
    FK(XMS_INPUT_UNITS, Int, xmsInputUnits, 0, .number = 1),
    FK(DGN_LOAD_STROKE_2D_OBJECT, Int, dgnLoadStroke2dObject, 0),
    FK(DGN_LOAD_STROKE_FONTS, Int, dgnLoadStrokeFonts, 0),
    FK(ENABLE_DGN_DIMENSIONS, Int, enableDgnDimensions, 0, .number = 1),
    FK(DGN_MULTIPAGE, Int16, dgnMultipage, 0, .number = 1),
    FK(DGN_MULTIVIEW, Int, dgnMultiView, 0),
    FK(DGN_LOAD_LAYERS, Int, dgnLoadLayers, 0, .number = 2),
    FK(DISABLE_MI_OFFSET_ADJUSTMENT, Int, disableMiOffsetAdjustment, 0),
    FK(IGS_INPUT_MULTIPLE_PAGES, Int, igsInputMultiplePages, 0),
    FK(IGS_VIEW_MODE, Int, igsViewMode, 0, .number = 1),
    FK(CHECKIN_STYLE, Int, checkinStyle, RO),
    FK(DISABLE_READONLY_MODS, Int, disableReadOnlyMods, 0),
    FK(RETAIN_3_2_HOTSPOTS, Int, retain32Hotspots, 0, .number = 1),
    FK(RETAIN_LAST_ACTIVE_SYMBOL, Int, retainLastActiveSymbol, 0, .number = 1),
    FK(SMF_2_0_COMPATIBILITY, Int, smf20Compatibility, RO),
    FK(TIFF_ROWSPERSTRIP, Int, tiffRowsPerStrip, RO),
    FK(TIFF_DEFAULTROWSPERSTRIP, Int, tiffDefaultRowsPerStrip, RO, .number = 1),
    FK(TIFF_PHOTOMETRIC_INTERPRETATION, Int, tiffPhotometricInterpretation, 0),
    FK(TIFF_SHOW_ANNOTATIONS, Int, tiffShowAnnotations, 0, .number = 1),
    FK(NEW_RASTER_WITH_CARRIED_FORMAT, Int, newRasterWithCarriedFormat, 0),
    FK(DEFAULT_WMF_DPI, Double, defaultWmfDpi, 0, .number = 200.0),
    FK(VIZ_OVERLAY_ROTATION, Int, vizOverlayRotation, 0, .number = 90),
    FK(USE_POSTSCRIPT_TYPE_1_FONTS, Int, usePostScriptType1Fonts, 0),
    FK(REMOVE_FROZEN_OBJECTS, Int, removeFrozenObjects, 0, .number = 1),
    FK(DWG_MULTIPAGE, Int16, dwgMultipage, 0),
    FK(EXCEL_VIEW_MODE, Int, excelViewMode, 0),
    FK(EXCEL_MAXIMUM_CONTINUOUS_EMPTY_ROWS, Int, excelMaxEmptyRows, 0, .number = 3000),
    FK(DISPLAY_PS_BOUNDING_BOX, Int, displayPsBoundingBox, 0),
    FK(PDF_LIBRARY_DISABLE, Int, pdfLibraryDisable, 0),
    FK(PDF_LIBRARY_THRESHOLD, Int, pdfLibraryThreshold, 0, .number = 80),
    FK(POSTSCRIPT_PAGE_SIZE, PageSize, postScriptPageSize, 0),
    FK(POSTSCRIPT_USE_PAGE_SIZE, Int, postScriptUsePageSize, 0, .number = 1),
    FK(USE_RASTER_MAPPING_ON_VECTOR_LOAD, Int, useRasterMappingOnVectorLoad, 0, .number = 1),
    FK(USE_CGM_PAGE_EXTENTS, Int16, useCgmPageExtents, 0, .number = 1)};

// The digit counts are missing here because both share the single key ID_GERBER_FORM, which is
// parsed by hand.
const Key kGerberKeys[] = {FK(GERBER_INPUT_UNITS, Int, gerberInputUnits, 0, .number = 1),
                           FK(GERBER_ZERO_SUPPRESSION, Int, gerberZeroSuppression, 0),
                           FK(GERBER_RELATIVE, Int, gerberRelative, 0),
                           FK(GERBER_LIGHT_MODAL, Int, gerberLightModal, 0, .number = 1),
                           FK(GERBER_FLASH_MODAL, Int, gerberFlashModal, 0, .number = 1),
                           FK(GERBER_INTERPOLATION_MODAL, Int, gerberInterpolationModal, 0, .number = 1),
                           FK(GERBER_APERTURE_FILE, Text, gerberApertureFile, 0)};

const Key kTailKeys[] = {FK(WORD_DISPLAY_TRACKED_CHANGES, Int, wordDisplayTrackedChanges, 0),
                         FK(WORD_INSERTED_TEXT_COLOR, Long, wordInsertedTextColor, 0, .number = 0xFFFFFF),
                         FK(WORD_DELETED_TEXT_COLOR, Long, wordDeletedTextColor, 0, .number = 0xFFFFFF),
                         FK(WORD_CHANGED_FORMATTING_COLOR, Long, wordChangedFormattingColor, 0, .number = 0xFFFFFF),
                         FK(WORD_CHANGED_LINES_COLOR, Long, wordChangedLinesColor, 0, .number = 0xFFFFFF),
                         FK(WORD_INSERTED_TEXT_MARK, Int, wordInsertedTextMark, 0),
                         FK(WORD_DELETED_TEXT_MARK, Int, wordDeletedTextMark, 0),
                         FK(WORD_CHANGED_FORMATTING_MARK, Int, wordChangedFormattingMark, 0),
                         FK(WORD_CHANGED_LINES_MARK, Int, wordChangedLinesMark, 0),
                         FK(WORD_SHOW_HIDDEN_TEXT, Int, wordShowHiddenText, 0),
                         FK(WORD_SHOW_HIGHLIGHT, Int, wordShowHighlight, 0, .number = 1),
                         FK(WORD_PAGING_STYLE, Int, wordPagingStyle, RO),
                         FK(WORD_RENDER_EMF_WITH_WINDOWS_API, Int, wordRenderEmfWithApi, 0, .number = 1),
                         FK(DISABLE_JPEG_OPTIMIZATION, Int, disableJpegOptimization, RO),
                         FK(PDF_POPUP_ANNOTATION, Int, pdfPopupAnnotation, 0, .number = 1),
                         FK(PDF_COLOR_MANAGEMENT, Int, pdfColorManagement, 0, .number = 1),
                         FK(PDF_USE_EMBEDDED_PROFILE, Int, pdfUseEmbeddedProfile, 0, .number = 1),
                         FK(PDF_RENDERING_INTENT, Int, pdfRenderingIntent, 0)};

// Runs parallel to kOverrideIds and to the record's invert and colorOverride arrays: one index
// means one format in all four, for example 4 for AutoCAD. Moving a row in one table alone would
// attach values to the wrong format.
const uint16_t kInvertIds[8] = {
    ID_INVERT_AUTO_TROL, ID_INVERT_CADRA, ID_INVERT_CGM,  ID_INVERT_MICROSTATION_DGN,
    ID_INVERT_AUTOCAD,   ID_INVERT_IGES,  ID_INVERT_ME10, ID_INVERT_XMS};
const uint16_t kOverrideIds[8] = {ID_AUTO_TROL_COLOR_OVERRIDE, ID_CADRA_COLOR_OVERRIDE,
                                  ID_CGM_COLOR_OVERRIDE,       ID_MICROSTATION_DGN_COLOR_OVERRIDE,
                                  ID_AUTOCAD_COLOR_OVERRIDE,   ID_IGES_COLOR_OVERRIDE,
                                  ID_ME10_COLOR_OVERRIDE,      ID_XMS_COLOR_OVERRIDE};


// CAD entity indexing words.
struct Word {
    const char* word;
    uint8_t bits;
};
// No word may contain another one or "ALL", since ParseIndexing looks for them as substrings.
const Word kIndexWords[] = {
    {"STEXT", 0x01}, {"MTEXT", 0x02}, {"ATTRIB", 0x04}, {"ATTDEF", 0x08}, {"BLOCK", 0x10}};

// Finds the words anywhere in the text, in either case and with whatever stands between them:
// "stext + Block" gives 0x01 | 0x10 = 0x11. "OFF" returns the built-in value, and text with no
// known word gives 0.
uint8_t ParseIndexing(const std::string& v, uint8_t builtIn) {
    if (strcasecmp(v.c_str(), "OFF") == 0) return builtIn;
    std::string up = v;
    for (char& c : up)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    uint8_t bits = 0;
    // Sets bit 0x20 on top of the five word bits. That extra bit is how IndexingText tells "ALL"
    // from a list that merely names all five words.
    if (up.find("ALL") != std::string::npos) bits |= 0x3F;
    for (const Word& w : kIndexWords)
        if (up.find(w.word) != std::string::npos) bits |= w.bits;
    return bits;
}

// Writes what ParseIndexing can read back: 0x11 becomes "STEXT + BLOCK", 0x3F becomes "ALL" and
// 0x1F lists the five words. With no known bit set the text is "OFF".
std::string IndexingText(uint8_t bits) {
    if (bits & 0x20) return "ALL";
    std::string out;
    for (const Word& w : kIndexWords)
        if (bits & w.bits) out += (out.empty() ? "" : " + ") + std::string(w.word);
    return out.empty() ? "OFF" : out;
}

// Picks one bit from each of two pairs: 0x01 full or 0x02 partial, 0x04 case-sensitive or 0x08
// not. "Partial + NoCase" gives 0x02 | 0x08 = 0x0A, and a word that is absent leaves the stricter
// choice, so "CASE" alone gives 0x05.
uint32_t ParseCriteria(const std::string& v, uint32_t builtIn) {
    if (strcasecmp(v.c_str(), "OFF") == 0) return builtIn;
    std::string up = v;
    for (char& c : up)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    uint32_t bits = up.find("PARTIAL") != std::string::npos ? 0x02 : 0x01;
    // Looks for "NOCASE" and not "CASE", because the longer word contains the shorter one.
    bits |= up.find("NOCASE") != std::string::npos ? 0x08 : 0x04;
    return bits;
}

// Tests only bits 0x02 and 0x08, so a value with neither reads "FULL + CASE". ParseCriteria turns
// that text back into 0x05.
std::string CriteriaText(uint32_t bits) {
    return std::string(bits & 0x02 ? "PARTIAL" : "FULL") + " + " +
           (bits & 0x08 ? "NOCASE" : "CASE");
}

// Reads one text value of the file section. ReadFile passes an empty default and takes an empty
// result to mean that there is nothing to apply, leaving the field as it was.
std::string ReadText(uint16_t key, const char* def) {
    char buf[kMaxLineBuf];
    CFG_ReadIniString(ID_FILE, key, def, buf, sizeof buf, nullptr);
    return buf;
}

// Releases both lists a record owns and clears the pointers and the count, so a second call finds
// nothing to free. Any entry pointer a caller still holds from the chain is dead afterwards.
void FreeLists(CFG_FileSettings& r) {
    if (r.g4Headers) RMM_Free(r.g4Headers);
    r.g4Headers = nullptr;
    r.g4Count = 0;
    for (CFG_XRefEntry* e = r.xrefs; e;) {
        // The link must be fetched before the entry that holds it is freed.
        CFG_XRefEntry* next = e->next;
        RMM_Free(e);
        e = next;
    }
    r.xrefs = nullptr;
}

// Whether the colour folder can be listed. When it cannot, the colour library's profile
// lists are empty whatever else holds, so that library is not loaded only to find that out.
bool ColourFolderOpens() {
    char dir[260] = "";
    uint32_t size = sizeof dir;
    if (!os::icm::GetColorDirectoryA(nullptr, dir, &size) || !dir[0]) return false;
    DIR* d = opendir(dir);
    if (!d) return false;
    closedir(d);
    return true;
}

// Builds the default record from empty: first the tables, then the values that no table can
// express, which must come later so that they are not overwritten. It does not touch the live
// record; FileRead copies the result there.
void PrepareDefaults() {
    CFG_FileSettings& d = g_filecfg.defaults;
    d = CFG_FileSettings{};
    SetDefaults(kFolderKeys, &d);
    SetDefaults(kDxfKeys, &d);
    SetDefaults(kCadKeys, &d);
    SetDefaults(kCadKeys2, &d);
    SetDefaults(kMainKeys, &d);
    SetDefaults(kGerberKeys, &d);
    SetDefaults(kTailKeys, &d);
    std::string docs = EngineDir(), key;
    const char* product = MSG_GetProductName();
    // The documents folder starts as the engine folder and gives way to a system profile entry
    // filed under the product name, when both the name and the entry are non-empty.
    if (product && *product && Text(ID_SYSTEM_DIR, key)) {
        std::string dir = os::profile::GetSystemString(product, key, "");
        if (!dir.empty()) docs = os::path::FromWindows(dir);
    }
    CopyBounded(d.documentDir, sizeof d.documentDir, docs);
    d.outputRasterFormat = 0x304;
    d.outputVectorFormat = FMT_EDT;
    d.outputDocumentFormat = FMT_MPAGE_SMF_V30;
    d.outputColorRasterFormat = 0x2109;
    d.ocrRegionRasterFormat = 0x304;
    d.mailDocumentFormat = FMT_MPAGE_SMF_V30;
    d.dxfPageSize = CFG_PageSize{254, 1, 44.0, 34.0};
    d.cadEntityIndexing = 0;
    d.cadEntityIndexingSearchCriteria = 0x05; // full match, case-sensitive: what its text reads as
    d.dgnPageSize = d.cgmPageSize = CFG_PageSize{254, 1, 44.0, 34.0};
    d.postScriptPageSize = CFG_PageSize{14, 2, 29.7, 21.0};
    d.gerberIntegerDigits = 3;
    d.gerberDecimalDigits = 4;
    for (int i = 0; i < 8; ++i) {
        d.invert[i] = 2;
        d.colorOverride[i] = 0x8000000;
    }
    // The colour folder's default profiles, when colour management is there.
    if (ColourFolderOpens() && PIL_IsColorMgtAvailable() != 0) {
        // Each row pairs a list kind with the field its default profile goes to: 0 for RGB, 1 for
        // CMYK.
        struct {
            int32_t kind;
            char* field;
        } lists[] = {{0, d.pdfSelectedRgbProfile}, {1, d.pdfSelectedCmykProfile}};
        for (auto& l : lists) {
            void* list = nullptr;
            char name[1024] = {0};
            PIL_GetProfileListFromColorDir(&list, l.kind);
            // Without a list of this kind, the field keeps what the tables gave it and the other
            // kind is still tried.
            if (!list) continue;
            PIL_GetDefaultProfile(list, name, 0);
            // Guarantees a terminator before the name is copied, whatever was written into the
            // buffer.
            name[sizeof name - 1] = 0;
            // The list is released before the copy; that works because the name sits in the local
            // buffer.
            PIL_DestroyProfilesList(list);
            CopyBounded(l.field, 256, name);
        }
    }
    g_filecfg.defaultsReady = true;
}

// Collects the headers numbered from 0 until the first one that is missing, at most 100, and then
// moves them into one RMM array. With headers 0, 1 and 3 in the file, only 0 and 1 are taken.
void ReadG4(CFG_FileSettings& r) {
    FreeLists(r); // the reference list is rebuilt below as well
    std::vector<CFG_G4Header> list;
    for (int32_t n = 0; n < 100; ++n) {
        // The default header starts with -1, so a -1 in the first value of the result marks the
        // end of the run.
        CFG_G4Header none{{-1, 0, 0, 0, 0}}, h{};
        CFG_ReadIniG4Header(ID_FILE, n, &none, &h, nullptr);
        if (h.v[0] == -1) break;
        list.push_back(h);
    }
    // FreeLists has already left a null pointer and a zero count, which is the correct state for
    // no headers and for a failed allocation below.
    if (list.empty()) return;
    r.g4Headers = static_cast<CFG_G4Header*>(RMM_Alloc(list.size(), sizeof(CFG_G4Header)));
    if (!r.g4Headers) return;
    memcpy(r.g4Headers, list.data(), list.size() * sizeof(CFG_G4Header));
    r.g4Count = static_cast<int32_t>(list.size());
}

// Makes an unlinked entry in zeroed RMM memory, so next starts as null; FreeLists later frees it.
// A null path becomes an empty one, and null is returned when memory runs out.
CFG_XRefEntry* NewXRef(int32_t formatId, const char* path) {
    auto* e = static_cast<CFG_XRefEntry*>(RMM_Calloc(1, sizeof(CFG_XRefEntry)));
    if (!e) return nullptr;
    e->formatId = formatId;
    CopyBounded(e->path, sizeof e->path, path ? path : "");
    return e;
}

// Reads the general path under key "0" and then one path for each number in the format list; for
// "12,34" it looks up keys "12" and "34". It adds to r.xrefs without clearing it, so ReadG4, which
// frees the old chain, has to run first.
void ReadXRefs(CFG_FileSettings& r) {
    char buf[kMaxLineBuf];
    std::vector<CFG_XRefEntry*> made;
    if (CFG_ReadIniStringByKeyText(ID_XREF_PATHS, "0", "", buf, sizeof buf, nullptr) == 0 && buf[0])
        if (CFG_XRefEntry* e = NewXRef(0, buf)) made.push_back(e);
    char ids[kMaxLineBuf];
    if (CFG_ReadIniString(ID_XREF_PATHS, ID_FORMAT_IDS, "", ids, sizeof ids, nullptr) == 0) {
        for (char* p = ids; *p;) {
            char* comma = strchr(p, ',');
            // Cuts the buffer in place so that Atoi sees one number; p then moves past the cut.
            if (comma) *comma = 0;
            int32_t n = Atoi(p);
            int32_t id = FromApi(n);
            std::string key = std::to_string(n);
            // A number with no known format, or one with an empty path, yields no entry.
            if (id != kUnknownFormat &&
                CFG_ReadIniStringByKeyText(ID_XREF_PATHS, key.c_str(), "", buf, sizeof buf,
                                           nullptr) == 0 &&
                buf[0])
                if (CFG_XRefEntry* e = NewXRef(id, buf)) made.push_back(e);
            if (!comma) break;
            p = comma + 1;
        }
    }
    // The newest entry is first: the last read goes to the head.
    for (CFG_XRefEntry* e : made) {
        e->next = r.xrefs;
        r.xrefs = e;
    }
}

// Writes one key per entry and then the list of format numbers that ReadXRefs follows. The general
// entry, id 0, goes to key "0" and stays out of the list, as the reader fetches it separately.
// Entries with an empty path or no API number are left out.
bool WriteXRefs(const CFG_FileSettings& r) {
    bool ok = true;
    std::string idList;
    for (const CFG_XRefEntry* e = r.xrefs; e; e = e->next) {
        if (!e->path[0]) continue;
        if (e->formatId == 0) {
            ok &= CFG_WriteIniStringByKeyText(ID_XREF_PATHS, "0", e->path, nullptr) == 0;
            continue;
        }
        int32_t n = ToApi(e->formatId);
        if (n == -1) continue;
        std::string key = std::to_string(n);
        ok &= CFG_WriteIniStringByKeyText(ID_XREF_PATHS, key.c_str(), e->path, nullptr) == 0;
        idList += (idList.empty() ? "" : ",") + key;
    }
    // Written even when empty, so that formats no longer in the chain are not picked up from an
    // older list.
    ok &= CFG_WriteIniString(ID_XREF_PATHS, ID_FORMAT_IDS, idList.c_str(), nullptr) == 0;
    return ok;
}

// Lays the file's values over the record, using its present values as defaults for the keys read
// by hand here. Some steps depend on earlier ones: the document folder comes before the two
// folders that fall back on it, and ReadG4 before ReadXRefs.
void ReadFile(CFG_FileSettings& r) {
    char buf[kMaxLineBuf];
    // Folders: a document folder must exist; the others fall back on it when empty.
    CFG_ReadIniString(ID_FILE, ID_DOCUMENT_DIR, r.documentDir, buf, sizeof buf, nullptr);
    // The converted path is only used for the test; the record keeps the text as the file has it.
    // An empty or missing folder leaves the previous one in place.
    if (buf[0] && os::path::IsDirectory(os::path::FromWindows(buf)))
        CopyBounded(r.documentDir, sizeof r.documentDir, buf);
    for (auto [id, field] :
         {std::pair{ID_SYMBOL_DIR, r.symbolDir}, std::pair{ID_PEN_MAP_DIR, r.penMapDir}}) {
        CFG_ReadIniString(ID_FILE, id, field, buf, sizeof buf, nullptr);
        // The 260 is the size of both fields, which reach this loop as plain pointers and so no
        // longer carry their length.
        CopyBounded(field, 260, buf[0] ? buf : r.documentDir);
    }
    ReadKeys(kFolderKeys, &r);
    for (const FormatKey& f : kFormatKeys) {
        int32_t& v = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&r) + f.offset);
        int32_t n = CFG_ReadIniLong(ID_FILE, f.id, ToApi(v), nullptr);
        // Converts only when the number differs from the one the present id maps to. Without this
        // check, an id that does not survive the trip through ToApi and FromApi would change
        // although the file says nothing new.
        if (n != ToApi(v)) v = FromApi(n);
    }
    ReadKeys(kDxfKeys, &r);
    std::string t = ReadText(ID_CAD_ENTITY_INDEXING, "");
    if (!t.empty()) r.cadEntityIndexing = ParseIndexing(t, g_filecfg.defaults.cadEntityIndexing);
    ReadKeys(kCadKeys, &r);
    t = ReadText(ID_CAD_ENTITY_INDEXING_SEARCH_CRITERIA, "");
    if (!t.empty())
        r.cadEntityIndexingSearchCriteria =
            ParseCriteria(t, g_filecfg.defaults.cadEntityIndexingSearchCriteria);
    ReadKeys(kCadKeys2, &r);
    ReadKeys(kMainKeys, &r);
    // Holds the limit within 1000 to 30000: 500 becomes 1000 and 50000 becomes 30000.
    if (r.excelMaxEmptyRows < 1000) r.excelMaxEmptyRows = 1000;
    if (r.excelMaxEmptyRows > 30000) r.excelMaxEmptyRows = 30000;
    // A sealed password is opened with this user's key; a plain one is taken as it is.
    t = ReadText(ID_PDF_USER_PASSWORD, "");
    if (!t.empty()) {
        if (os::protect::IsSealed(t)) {
            // When the sealed text cannot be opened, the password becomes empty instead of the
            // sealed text being used as one.
            std::optional<std::string> plain = os::protect::Unprotect(t, kPasswordPurpose);
            CopyBounded(r.pdfUserPassword, sizeof r.pdfUserPassword, plain ? *plain : std::string());
        } else {
            CopyBounded(r.pdfUserPassword, sizeof r.pdfUserPassword, t);
        }
    }
    t = ReadText(ID_GERBER_FORM, "");
    // Accepts exactly one digit, a dot and one digit: "3.4" gives 3 integer and 4 decimal digits.
    // Other text, such as "10.4", leaves both counts alone.
    if (t.size() == 3 && isdigit(static_cast<unsigned char>(t[0])) && t[1] == '.' &&
        isdigit(static_cast<unsigned char>(t[2]))) {
        r.gerberIntegerDigits = t[0] - '0';
        r.gerberDecimalDigits = t[2] - '0';
    }
    ReadKeys(kGerberKeys, &r);
    ReadKeys(kTailKeys, &r);
    for (int i = 0; i < 8; ++i) {
        r.invert[i] =
            static_cast<int16_t>(CFG_ReadIniInt(ID_FILE, kInvertIds[i], r.invert[i], nullptr));
        r.colorOverride[i] = CFG_ReadIniLong(ID_FILE, kOverrideIds[i], r.colorOverride[i], nullptr);
    }
    // Must stay ahead of ReadXRefs: it empties the reference chain that ReadXRefs then fills.
    ReadG4(r);
    ReadXRefs(r);
}

// Writes the whole record and returns false if any part failed. The results are gathered with &=
// after each call, so one failure does not stop the remaining keys from being written.
bool WriteFile(const CFG_FileSettings& r) {
    bool ok = true;
    ok &= CFG_WriteIniString(ID_FILE, ID_DOCUMENT_DIR, r.documentDir, nullptr) == 0;
    ok &= CFG_WriteIniString(ID_FILE, ID_SYMBOL_DIR, r.symbolDir, nullptr) == 0;
    ok &= CFG_WriteIniString(ID_FILE, ID_PEN_MAP_DIR, r.penMapDir, nullptr) == 0;
    ok &= WriteKeys(kFolderKeys, &r);
    for (const FormatKey& f : kFormatKeys)
        ok &= CFG_WriteIniLong(ID_FILE, f.id,
                               ToApi(*reinterpret_cast<const int32_t*>(
                                   reinterpret_cast<const char*>(&r) + f.offset)),
                               nullptr) == 0;
    ok &= WriteKeys(kDxfKeys, &r);
    ok &= CFG_WriteIniString(ID_FILE, ID_CAD_ENTITY_INDEXING,
                             IndexingText(r.cadEntityIndexing).c_str(), nullptr) == 0;
    ok &= WriteKeys(kCadKeys, &r);
    ok &= CFG_WriteIniString(ID_FILE, ID_CAD_ENTITY_INDEXING_SEARCH_CRITERIA,
                             CriteriaText(r.cadEntityIndexingSearchCriteria).c_str(), nullptr) == 0;
    ok &= WriteKeys(kCadKeys2, &r);
    ok &= WriteKeys(kMainKeys, &r);
    // The password is stored only sealed; without a key it is not stored at all.
    std::string pw(r.pdfUserPassword, strnlen(r.pdfUserPassword, sizeof r.pdfUserPassword));
    if (pw.empty()) {
        ok &= CFG_WriteIniString(ID_FILE, ID_PDF_USER_PASSWORD, "", nullptr) == 0;
    } else if (std::optional<std::string> sealed = os::protect::Protect(pw, kPasswordPurpose)) {
        // A file holding a secret, sealed or not, is for its owner only; a replaced file
        // keeps these permissions.
        const std::string& file = SettingsPath();
        // Narrows an existing file before the sealed text goes in. The call after the write covers
        // a file that the write itself created, which this one could not reach. An empty path
        // means there is no file to set.
        if (!file.empty()) chmod(file.c_str(), 0600);
        ok &= CFG_WriteIniString(ID_FILE, ID_PDF_USER_PASSWORD, sealed->c_str(), nullptr) == 0;
        if (!file.empty()) chmod(file.c_str(), 0600);
    } else {
        // Reports the failure without touching the stored password; the keys that follow are still
        // written.
        ok = false;
    }
    char form[16];
    // The remainder keeps each count to one digit, the only form ReadFile accepts.
    snprintf(form, sizeof form, "%d.%d", r.gerberIntegerDigits % 10, r.gerberDecimalDigits % 10);
    ok &= CFG_WriteIniString(ID_FILE, ID_GERBER_FORM, form, nullptr) == 0;
    ok &= WriteKeys(kGerberKeys, &r);
    ok &= WriteKeys(kTailKeys, &r);
    for (int i = 0; i < 8; ++i) {
        ok &= CFG_WriteIniInt(ID_FILE, kInvertIds[i], r.invert[i], nullptr) == 0;
        ok &= CFG_WriteIniLong(ID_FILE, kOverrideIds[i], r.colorOverride[i], nullptr) == 0;
    }
    ok &= WriteXRefs(r);
    return ok;
}

// Returns the live record, loading it on first use. Later calls with reload 0 only return the
// pointer, so edits made in memory survive; a nonzero reload reads the file again, if there is
// one.
void* FileRead(uint32_t reload) {
    if (!g_filecfg.read) {
        g_filecfg.read = true;
        // The first call counts as a reload, whatever the caller passed.
        reload = 1;
    }
    if (!g_filecfg.defaultsReady) {
        PrepareDefaults();
        // Happens before the file is read, so that keys missing there keep their defaults. It also
        // overwrites the list pointers, which is why FileClose frees the lists before it clears
        // defaultsReady.
        g_filecfg.live = g_filecfg.defaults;
    }
    if (reload && SettingsExists()) {
        // Values about to be read replace unsaved ones, so the unsaved mark goes as well.
        ClearPending(CFG_PENDING_FILE);
        ReadFile(g_filecfg.live);
    }
    return &g_filecfg.live;
}

// Takes in a record, if one is given, and then either marks it unsaved (write 0) or writes it to
// the file. A null record, or the live one itself, means that the live record was edited in place.
// Returns -1 when a key could not be written.
VXSTATUS FileWrite(const void* record, uint32_t write) {
    // Makes sure the first load is over; otherwise a later FileRead would load the file over the
    // values stored here.
    FileRead(0);
    if (record && record != &g_filecfg.live) {
        // Lists in this record must be RMM memory and belong to the store after the call. A caller
        // that copied the live record passes the same pointers back, and the comparisons below
        // keep those lists from being freed while still in use.
        const auto* in = static_cast<const CFG_FileSettings*>(record);
        // The store takes over the lists the copy refers to.
        if (in->g4Headers != g_filecfg.live.g4Headers && g_filecfg.live.g4Headers)
            RMM_Free(g_filecfg.live.g4Headers);
        if (in->xrefs != g_filecfg.live.xrefs)
            for (CFG_XRefEntry* e = g_filecfg.live.xrefs; e;) {
                CFG_XRefEntry* next = e->next;
                RMM_Free(e);
                e = next;
            }
        g_filecfg.live = *in;
    }
    if (!write) {
        SetPending(CFG_PENDING_FILE);
        return 0;
    }
    SettingsExists();
    ClearPending(CFG_PENDING_FILE);
    return WriteFile(g_filecfg.live) ? 0 : -1;
}

// Frees the lists and clears both flags, so the next FileRead starts from fresh defaults and reads
// the file again. Pointers into the lists are no longer valid after this.
void FileClose() {
    FreeLists(g_filecfg.live);
    g_filecfg.read = false;
    g_filecfg.defaultsReady = false;
}

} // namespace

constinit const Category vx::cfg::kFileCategory{FileRead, FileWrite, FileClose, CFG_PENDING_FILE};

namespace {

// Input scale fields of a format.
struct ScaleRef {
    int32_t* autoScale;
    double* scale;
    int32_t* unit;
    CFG_PageSize* page; // nullptr: no page layout
};

// Finds the scale fields for a format; the three DXF ids share one set. For a format without such
// settings it returns false and leaves s unset, so callers must check the result first.
bool ScaleOf(int32_t formatId, CFG_FileSettings& r, ScaleRef& s) {
    switch (static_cast<uint32_t>(formatId)) {
    case FMT_DXFBINARY:
    case FMT_DXFASCII:
    case FMT_DXF:
        s = {&r.dxfInputAutoScale, &r.dxfInputScaleFactor, &r.dxfInputUnits, &r.dxfPageSize};
        return true;
    case FMT_DGN:
        s = {&r.dgnInputAutoScale, &r.dgnInputScaleFactor, &r.dgnInputUnits, &r.dgnPageSize};
        return true;
    case FMT_CGM:
        s = {&r.cgmInputAutoScale, &r.cgmInputScaleFactor, &r.cgmInputUnits, &r.cgmPageSize};
        return true;
    case FMT_MI:
        s = {&r.miInputAutoScale, &r.miInputScaleFactor, &r.miInputUnits, nullptr};
        return true;
    case FMT_CADRA:
        s = {&r.cadraInputAutoScale, &r.cadraInputScale, &r.cadraInputUnits, nullptr};
        return true;
    case 0x2827:
        s = {&r.autoTrolInputAutoScale, &r.autoTrolInputScaleFactor, &r.autoTrolInputUnits,
             nullptr};
        return true;
    case FMT_IGS:
        s = {&r.igsInputAutoScale, &r.igsInputScaleFactor, &r.igsInputUnits, nullptr};
        return true;
    case FMT_XMS:
        s = {&r.xmsInputAutoScale, &r.xmsInputScaleFactor, &r.xmsInputUnits, nullptr};
        return true;
    default:
        return false;
    }
}

} // namespace

namespace vx::cfg {

// Prefers the system path set through SEL and falls back on the engine folder when that is null or
// empty.
std::string EngineDir() {
    const char* p = SEL_GetSystemPath();
    return p && *p ? os::path::FromWindows(p) : os::folders::Engine();
}

// The reset has to follow the new name, as SettingsPath would otherwise go on returning the
// remembered path. Settings already loaded stay as they are until a category is read again with
// reload.
void ChooseSettingsFile(const std::string& path) {
    SEL_SetINIFilename(path.c_str());
    ResetSettingsFile();
}

// Drops the remembered path state; the next SettingsPath or SettingsExists call fetches the name
// again.
void ResetSettingsFile() {
    g_filecfg.split = false;
    g_filecfg.exists = false;
}

// Fetches the file name from SEL once and keeps it until ResetSettingsFile. A null name gives an
// empty path, which SettingsExists reports as no file.
static void SplitSettingsFile() {
    if (g_filecfg.split) return;
    const char* p = SEL_GetINIFilename();
    g_filecfg.path = p ? os::path::FromWindows(p) : std::string();
    g_filecfg.exists = false;
    g_filecfg.split = true;
}

// The reference is to the shared state, so its text changes when a path is fetched after a reset.
const std::string& SettingsPath() {
    SplitSettingsFile();
    return g_filecfg.path;
}

// Looks at the disk until the file is found, then remembers that. A file created later is
// therefore noticed, while one deleted after being seen still counts as present until the reset.
bool SettingsExists() {
    SplitSettingsFile();
    if (!g_filecfg.exists)
        g_filecfg.exists = !g_filecfg.path.empty() && os::path::Exists(g_filecfg.path);
    return g_filecfg.exists;
}

// Joins a file spec into one path; a null spec means the settings file. A spec without a name
// gives an empty string even if it has a folder, and CFG_LocateXRef relies on that to tell that
// there is no referencing file.
std::string FilePath(const FLR_FileSpec* spec) {
    if (!spec) return SettingsPath();
    // The length is bounded by the field, so a name that fills it without a terminator is still
    // read correctly.
    std::string name(spec->name, strnlen(spec->name, sizeof spec->name));
    std::string folder(spec->folder, strnlen(spec->folder, sizeof spec->folder));
    if (name.empty()) return std::string();
    if (folder.empty()) return os::path::FromWindows(name);
    return os::path::Join(os::path::FromWindows(folder), os::path::FromWindows(name));
}

uint32_t Pending() {
    return g_filecfg.pending;
}
// Adds bits and leaves those of other categories in place; ClearPending likewise removes only the
// bits it is given.
void SetPending(uint32_t bits) {
    g_filecfg.pending |= bits;
}
void ClearPending(uint32_t bits) {
    g_filecfg.pending &= ~bits;
}

} // namespace vx::cfg

// Splits the settings path into name and folder. Either output may be null, and a missing file is
// not an error: it only sets exists to 0. Running out of memory while the strings are built
// returns VX_ERR_NOMEM.
VXSTATUS CFG_GetFileName(FLR_FileSpec* spec, int32_t* exists) try {
    bool there = SettingsExists();
    if (spec) {
        const std::string& p = SettingsPath();
        memset(spec, 0, sizeof *spec);
        CopyBounded(spec->name, sizeof spec->name, os::path::Basename(p));
        CopyBounded(spec->folder, sizeof spec->folder, os::path::Dirname(p));
    }
    if (exists) *exists = there ? 1 : 0;
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

void CFG_ClearAllChanges(void) {
    g_filecfg.pending = 0;
}

// Returns the live record's own buffer, not a copy, so the text can change with a later reload or
// write. An empty folder is filled in with the engine folder first.
char* CFG_GetDrawingsDir(void) {
    auto* r = static_cast<CFG_FileSettings*>(FileRead(0));
    if (!r->documentDir[0]) CopyBounded(r->documentDir, sizeof r->documentDir, EngineDir());
    return r->documentDir;
}

// Puts the new entry at the head, where FindXRef meets it before any older entry for the same
// format. The entry belongs to the live record and must not be freed by the caller.
CFG_XRefEntry* CFG_AddXRefEntry(int32_t formatId, const char* path) {
    auto* r = static_cast<CFG_FileSettings*>(FileRead(0));
    CFG_XRefEntry* e = NewXRef(formatId, path);
    if (!e) return nullptr;
    e->next = r->xrefs;
    r->xrefs = e;
    return e;
}

// Returns the first match, which is the newest entry. Key 0 finds the general entry that serves
// all formats.
static CFG_XRefEntry* FindXRef(int32_t key) {
    auto* r = static_cast<CFG_FileSettings*>(FileRead(0));
    for (CFG_XRefEntry* e = r->xrefs; e; e = e->next)
        if (e->formatId == key) return e;
    return nullptr;
}

// Changes the path of an existing entry or adds one, then marks the category unsaved without
// writing the file. A null or empty path cannot create an entry and returns -1; on an existing
// entry it empties the path, and WriteXRefs then skips it.
VXSTATUS CFG_SetXRefPath(int32_t key, const char* path) {
    CFG_XRefEntry* e = FindXRef(key);
    if (!e) {
        if (!path || !*path) return -1;
        e = CFG_AddXRefEntry(key, path);
        if (!e) return -1;
    }
    CopyBounded(e->path, sizeof e->path, path ? path : "");
    SetPending(CFG_PENDING_FILE);
    return 0;
}

// With a null buffer this only tells whether an entry exists. Otherwise the buffer must have room
// for a full path field, and it is set to an empty string when there is no entry.
VXSTATUS CFG_GetXRefPath(int32_t key, char* buffer) {
    CFG_XRefEntry* e = FindXRef(key);
    if (!buffer) return e ? 0 : -1;
    if (!e) {
        buffer[0] = 0;
        return -1;
    }
    size_t n = strnlen(e->path, sizeof e->path - 1);
    memcpy(buffer, e->path, n);
    buffer[n] = 0;
    return 0;
}

// Tries each folder of a semicolon list in order and stops at the first that has the file. For
// "a;;b" the pieces are "a", an empty one that is skipped, and "b". A null or empty list finds
// nothing.
static bool TryFolders(const char* list, const std::string& name, std::string& found) {
    std::string folders = list ? list : "";
    size_t i = 0;
    // The bound includes the end of the text, as the last folder has no semicolon after it; i then
    // becomes size + 1 and the loop ends.
    while (i <= folders.size()) {
        size_t semi = folders.find(';', i);
        if (semi == std::string::npos) semi = folders.size();
        std::string dir = folders.substr(i, semi - i);
        if (!dir.empty()) {
            std::string full = os::path::Join(os::path::FromWindows(dir), name);
            if (os::path::Exists(full)) {
                found = full;
                return true;
            }
        }
        i = semi + 1;
    }
    return false;
}

// Looks for a referenced file in a fixed order: the path as given, the folder of the referencing
// file, the folders set for the format, the general folders, and finally a client's answer.
// fileName is both input and output and needs room for 260 characters; it is left unchanged on
// failure.
VXSTATUS CFG_LocateXRef(int32_t formatId, const FLR_FileSpec* referencing, char* fileName) try {
    if (!fileName) return -1;
    std::string given = os::path::FromWindows(fileName);
    std::string name = os::path::Basename(given), found;
    if (name.empty()) return -1;
    if (os::path::Exists(given)) {
        found = given;
    } else if (referencing && !FilePath(referencing).empty()) {
        // Only the base name is looked for here and in the steps below; the folder part of the
        // given path has already failed.
        std::string full = os::path::Join(os::path::Dirname(FilePath(referencing)), name);
        if (os::path::Exists(full)) found = full;
    }
    if (found.empty()) {
        CFG_XRefEntry* e = FindXRef(formatId);
        CFG_XRefEntry* any = FindXRef(0);
        if (!(e && TryFolders(e->path, name, found)) &&
            !(any && TryFolders(any->path, name, found)))
            found.clear();
    }
    // Last, a client process may know where the file is.
    if (found.empty()) {
        FLR_FileSpec answer{};
        if (vx::later::Get().api.queryResolveXref(formatId, 0, referencing, name.c_str(), &answer) == 0 &&
            (answer.name[0] || answer.folder[0])) {
            answer.name[sizeof answer.name - 1] = 0;
            answer.folder[sizeof answer.folder - 1] = 0;
            // An answer with only a folder means that folder together with the name that was asked
            // for. The fill-in is needed because FilePath returns nothing for a spec without a
            // name.
            if (!answer.name[0]) CopyBounded(answer.name, sizeof answer.name, name);
            found = FilePath(&answer);
        }
    }
    if (found.empty()) return -1;
    // A path of 259 characters still fits with its terminator; a longer one is refused, not cut.
    if (found.size() >= 260) return -1;
    memcpy(fileName, found.c_str(), found.size() + 1);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_GetFormatInputScale(int32_t formatId, double* scale, int32_t* unit, int32_t fit,
                                 double* fitWidth, double* fitHeight, int32_t* fitUnit,
                                 int32_t* inUse) {
    auto* r = static_cast<CFG_FileSettings*>(FileRead(0));
    ScaleRef s;
    if (!ScaleOf(formatId, *r, s)) return -1;
    // Both questions share the inUse output but answer it in opposite ways: with autoScale at 1, a
    // call with fit 0 reports 0 and a call with fit 1 reports 1.
    if (!fit) {
        if (inUse) *inUse = *s.autoScale ? 0 : 1;
        if (scale) *scale = *s.scale;
        if (unit) *unit = *s.unit;
        return 0;
    }
    if (inUse) *inUse = *s.autoScale;
    // Formats without a page layout of their own report 44 by 34 in unit 1, the same as the DXF,
    // DGN and CGM defaults.
    if (fitWidth) *fitWidth = s.page ? s.page->width : 44.0;
    if (fitHeight) *fitHeight = s.page ? s.page->height : 34.0;
    if (fitUnit) *fitUnit = s.page ? s.page->unit : 1;
    return 0;
}

// Stores only the values of the chosen mode: a fit changes the page size and keeps the old scale
// and unit, and a fixed scale keeps the page size. For a format without a page layout, a fit only
// sets the flag, and the size is ignored.
VXSTATUS CFG_SetFormatInputScale(int32_t formatId, double scale, int32_t unit, int32_t fit,
                                 double fitWidth, double fitHeight, int32_t fitUnit) {
    auto* r = static_cast<CFG_FileSettings*>(FileRead(0));
    ScaleRef s;
    if (!ScaleOf(formatId, *r, s)) return -1;
    *s.autoScale = fit;
    if (fit) {
        if (s.page) {
            s.page->width = fitWidth;
            s.page->height = fitHeight;
            s.page->unit = fitUnit;
        }
    } else {
        *s.scale = scale;
        *s.unit = unit;
    }
    return 0;
}

namespace {

// One long list of "number:extension" pairs is spread over these keys; the order must be the same
// for reading and writing.
const uint16_t kExtensionKeys[4] = {ID_OUTPUT_RASTER_EXTENSIONS, ID_OUTPUT_RASTER_EXTENSIONS1,
                                    ID_OUTPUT_RASTER_EXTENSIONS2, ID_OUTPUT_RASTER_EXTENSIONS3};

// Checks that a four-byte id and a four-byte extension, three characters and a terminator, both
// lie inside one record. With itemSize 8, offsets 0 and 4 pass, but an extension at 5 would end at
// 9 and is refused.
bool ValidLayout(int32_t itemSize, int32_t idOffset, int32_t extOffset) {
    return itemSize > 0 && idOffset >= 0 && extOffset >= 0 && idOffset + 4 <= itemSize &&
           extOffset + 4 <= itemSize;
}

} // namespace

// Fills in the extensions of the caller's records from pairs such as "33:TIF". Records that no
// pair names keep what they have. An empty list, a bad layout or a missing settings file returns 0
// with nothing changed.
VXSTATUS CFG_GetExtensionsFromIni(void* list, int32_t itemSize, int32_t idOffset,
                                  int32_t extOffset) try {
    int32_t count = LST_Count(list);
    if (count == 0 || !ValidLayout(itemSize, idOffset, extOffset) || !SettingsExists()) return 0;
    std::string all;
    // The pieces are joined with a space so that the last pair of one key does not run into the
    // first pair of the next.
    for (uint16_t key : kExtensionKeys) {
        char buf[kMaxLineBuf];
        if (CFG_ReadIniString(ID_FILE, key, "", buf, sizeof buf, nullptr) == 0)
            all += std::string(buf) + " ";
    }
    char* base = static_cast<char*>(list);
    size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && all[i] == ' ')
            ++i;
        size_t start = i;
        while (i < all.size() && all[i] != ' ')
            ++i;
        if (i == start) break;
        std::string token = all.substr(start, i - start);
        size_t colon = token.find(':');
        // A token without a colon ends the reading; pairs before it have already been applied.
        if (colon == std::string::npos) break;
        int32_t id = FromApi(Atoi(token.substr(0, colon).c_str()));
        // At most three characters are taken, so that with the terminator they fit the four bytes
        // ValidLayout checked.
        std::string ext = token.substr(colon + 1, 3);
        for (int32_t r = 0; r < count; ++r) {
            // The cast makes the product a size_t, so a large list does not overflow 32-bit
            // arithmetic.
            char* rec = base + static_cast<size_t>(r) * itemSize;
            int32_t recId;
            // Copied out byte by byte because the caller's offset need not be aligned for an
            // int32_t.
            memcpy(&recId, rec + idOffset, sizeof recId);
            if (recId != id) continue;
            memcpy(rec + extOffset, ext.c_str(), ext.size() + 1);
            break;
        }
    }
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS CFG_WriteExtensionsToIni(const void* list, int32_t itemSize, int32_t idOffset,
                                  int32_t extOffset) try {
    int32_t count = LST_Count(list);
    if (count == 0) return 0;
    if (!ValidLayout(itemSize, idOffset, extOffset)) return -1;
    const char* base = static_cast<const char*>(list);
    bool ok = true;
    size_t key = 0;
    std::string text;
    // Writes the collected text to the next key and starts a new piece. Pairs are never split,
    // because this runs only between records.
    auto flush = [&] {
        if (key >= 4) return;
        if (!text.empty() && text.back() == ' ') text.pop_back();
        ok &= CFG_WriteIniString(ID_FILE, kExtensionKeys[key++], text.c_str(), nullptr) == 0;
        text.clear();
    };
    for (int32_t r = 0; r < count; ++r) {
        const char* rec = base + static_cast<size_t>(r) * itemSize;
        int32_t id;
        memcpy(&id, rec + idOffset, sizeof id);
        int32_t api = ToApi(id);
        if (api == -1) continue;
        text += std::to_string(api) + ":" +
                std::string(rec + extOffset, strnlen(rec + extOffset, 3)) + " ";
        // The last key takes whatever is left, so that no format loses its extension.
        if (text.size() > 175 && key < 3) flush();
    }
    flush();
    // Writes empty text to the unused keys, so that pairs from an earlier, longer list do not
    // remain. Each call advances key, which ends the loop.
    while (key < 4)
        flush();
    return ok ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
