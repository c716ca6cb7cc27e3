// The Excel workbook reader: its entry, the reader, the substream loops of OLE and Pocket
// workbooks, the continue calls, and the token buffer that carries each worksheet's batch.
#include "excel.h"
#include "eastasian.h"
#include "excelcht.h"
#include "wrd97ids.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_cp.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

// Reads an Excel workbook substream by substream and turns it into RTF-like tokens for the source
// that asked for it. The entry point opens the workbook stream if it was given none, and XlsFirst
// builds the reader and sends the opening words. XlsDrive then reads and flushes one worksheet at
// a time until the stream ends or the source supplies a delay. In that case the reader passes to
// XlsSrc_NextBatch, which hands over one batch per call, and XlsSrc_Close frees it. The reader
// carries the state between these calls: the stream with its position, the sheet list, the strings
// and the token buffer. Globals have to be read before the sheets that use them.
constexpr MSGID kXlsMsgText = 34051;     // "%s"
constexpr MSGID kMsgRemoved = 0x8503;  // the removed-rows line

ExcelReader* XlsReaderOf(void* state) { return static_cast<ExcelReader*>(state); }

// The group opened here is closed in XlsDrive, once its loop has come to the end of the stream.
void XlsPrologue(ExcelTokenBuffer* t) {
    XLS_TokAppend(t, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
    for (auto [id, v] : {std::pair{Id("rtf"), 1}, {Id("quorelpgexpandx"), 1}, {Id("quorelpgexpandy"), 1},
                         {Id("marglsxn"), 180}, {Id("margrsxn"), 180}, {Id("margtsxn"), 180}, {Id("margbsxn"), 180},
                         {Id("pgwsxn"), 361}, {Id("pghsxn"), 361}, {Id("intbl"), 1}, {Id("quorelspreadsht"), 1}})
        XLS_TokAppendValue(t, id, int16_t(v));
}

void XlsSettings(ExcelReader* r, bool pocket) {
    const auto* s = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!s) return;
    // XLS_AddSheet looks at viewMode when a sheet is listed, so the settings must be in the reader
    // before the globals are read. Without settings both fields keep the zero from allocation.
    r->viewMode = uint16_t(s->excelViewMode);
    if (!pocket) r->maxEmptyRows = uint32_t(s->excelMaxEmptyRows);
}

// Once a process: an encrypted workbook, by its name.
void XlsLogEncrypted(const FLR_FileSpec* spec) {
    static bool logged = false;
    if (logged) return;
    logged = true;
    char line[FLR_FULLNAME_SIZE + 64];
    std::snprintf(line, sizeof line, "%s is encrypted and cannot be read", spec ? spec->name : "a workbook");
    MSG_LogMsgLine(kXlsMsgText, VXLPARAM(line), 0);
}

// A BOF's version and substream type; the rest of its body skipped.
bool XlsReadBof(OBJ_Object* h, uint16_t length, uint16_t* version, uint16_t* type) {
    // A body shorter than 4 bytes leaves the missing fields zero: with length 2 the type is 0, and
    // XlsReadOn skips that substream.
    uint8_t b[4] = {};
    const uint16_t n = std::min<uint16_t>(length, 4);
    if (!ReadExact(h, b, n) || !Skip(h, length - n)) return false;
    *version = U16(b), *type = U16(b + 2);
    return true;
}

// A version other than 0x0500 is read as BIFF8. The sheet may be null when no listed entry has
// this offset.
void XlsWorksheet(ExcelReader* r, OBJ_Object* h, ExcelSheetEntry* sheet) {
    r->rowCount = 0;
    if (r->biffVersion == 0x0500) XLS_ReadSheetBiff5(r, h, sheet);
    else XLS_ReadSheetBiff8(r, h, sheet, &r->strings);
    // The charts still queued when the sheet ends.
    XLS_ChartFreeQueue(r);
}

// The string table filled in for BIFF8 is the one XlsWorksheet later passes to the sheet reader.
void XlsGlobals(ExcelReader* r, OBJ_Object* h) {
    if (r->biffVersion == 0x0500) XLS_ReadGlobalsBiff5(r, h);
    else XLS_ReadGlobalsBiff8(r, h, &r->strings);
}

// kEnd also stands for a failed read; the callers do not tell the two apart.
enum class XlsLoop { kEnd, kBatch, kEncrypted };

// Reads substreams until a worksheet has been read (a batch) or the stream ends. The first
// call skips hidden sheets and counts sheets; continue calls read every worksheet. Chart sheets
// become pages in both.
XlsLoop XlsReadOn(ExcelReader* r, void* source, bool first) {
    OBJ_Object* h = r->file;
    uint16_t type = 0, length = 0;
    while (ReadHeader(h, &type, &length)) {
        if (LowType(type) != kBof) {
            if (!Skip(h, length)) break;
            continue;
        }
        // The sheet list is searched by the offset of the BOF header, so the 4 header bytes just
        // read are taken off, before the body moves the position on.
        const int64_t bofAt = Position(h) - 4;
        uint16_t version = 0, sub = 0;
        if (!XlsReadBof(h, length, &version, &sub)) break;
        // In the first call the first BOF sets the version for the substreams that follow; in
        // continue calls each BOF sets it anew.
        if (!r->sawBof || !first) r->biffVersion = version;
        r->sawBof = true;
        r->substreamType = sub;
        if (first) ETX_SrcResetDelayActive(source);
        if (sub == 5) {
            XlsGlobals(r, h);
            if (r->encrypted) return XlsLoop::kEncrypted;
        } else if (sub == 0x10) {
            ExcelSheetEntry* e = XLS_FindSheetByOffset(r, uint32_t(bofAt));
            // A sheet without an entry in the list has no visibility to go by and is read.
            if (first && e && e->visibility) {
                XLS_SkipSubstream(h);
                continue;
            }
            XlsWorksheet(r, h, e);
            if (first) ++r->sheetCount;
            return XlsLoop::kBatch;
        } else if (sub == 0x20) {
            // A chart sheet is a page of its own, drawn from what it caches.
            XLS_ChartRead(r, h);
            // The charts are drawn from the queue, so it is emptied after this call. The loop then
            // goes on: a chart sheet does not end a batch by itself.
            XLS_ChartSheetEmit(r, XLS_FindSheetByOffset(r, uint32_t(bofAt)));
            XLS_ChartFreeQueue(r);
        } else {
            XLS_SkipSubstream(h);
        }
    }
    return XlsLoop::kEnd;
}

// Pocket records: a one-byte type, no length; at this level only BOF is known.
XlsLoop XlsReadOnPocket(ExcelReader* r, void* source, bool first) {
    OBJ_Object* h = r->file;
    uint8_t b = 0;
    // pocketStopped stays set in the reader, so a later continue call ends here without touching
    // the stream.
    while (!r->pocketStopped && ReadExact(h, &b, 1)) {
        if (b != kBof) {
            if (!Skip(h, 10)) break;
            continue;
        }
        uint8_t v[4];
        if (!ReadExact(h, v, 4)) break;
        r->biffVersion = U16(v);
        r->substreamType = U16(v + 2);
        if (first) ETX_SrcResetDelayActive(source);
        if (r->substreamType == 5) {
            XLS_ReadPocketGlobals(r, h);
        } else if (r->substreamType == 0x10) {
            ExcelSheetEntry* sheet = r->sheets;
            // Pocket sheets are matched by order, not by offset: with pocketSheet at 2 this ends
            // on the third entry, or on null if the list is shorter. The counter moves on before
            // the sheet is read, so the next call takes the next entry.
            for (uint32_t k = 0; sheet && k < r->pocketSheet; ++k) sheet = sheet->next;
            r->rowCount = 0;
            ++r->pocketSheet;
            if (first) ++r->sheetCount;
            // Without the sheet read to its end nothing behind it can be found.
            if (XLS_ReadPocketSheet(r, h, sheet) != 0) r->pocketStopped = true;
            return XlsLoop::kBatch;
        }
    }
    return XlsLoop::kEnd;
}

// The first call's loop over batches; a delay hands the reader to the continue calls.
int32_t XlsDrive(ExcelReader* r, void* source, bool pocket) {
    for (;;) {
        const XlsLoop l = pocket ? XlsReadOnPocket(r, source, true) : XlsReadOn(r, source, true);
        if (l == XlsLoop::kEncrypted) {
            XlsLogEncrypted(r->fileSpec);
            // Freeing the reader does not flush, so tokens still in the buffer are dropped and the
            // caller can fall back on the -1.
            XLS_FreeReader(r);
            return -1;
        }
        if (l == XlsLoop::kEnd) break;
        XLS_TokFlush(r->tokens);
        if (void* delay = ETX_SrcQueryDelay(source)) {
            // From here the delay object holds the reader, which must not be freed on this path;
            // XlsSrc_Close does that.
            ETX_SrcCreateDelayObjB(reinterpret_cast<void*>(&XlsSrc_NextBatch), reinterpret_cast<void*>(&XlsSrc_Close), r,
                                   source, delay);
            return 0;
        }
    }
    XLS_TokAppend(r->tokens, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
    XLS_TokFlush(r->tokens);
    XLS_FreeReader(r);
    return 0;
}

int32_t XlsFirst(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec, bool pocket) {
    ExcelReader* r = XLS_CreateReader(source, handle, fileSpec);
    if (!r) return -1;
    XlsSettings(r, pocket);
    r->isPocket = pocket;
    // XLS_CreateReader chose the format table by the source's own format. If that was not the
    // pocket one, the table is switched over here and its count raised to at least 50: 21 becomes
    // 50, 60 stays.
    if (pocket && r->formats && !r->formats->pocket) {
        r->formats->pocket = true;
        r->formats->count = std::max<uint16_t>(r->formats->count, 50);
    }
    r->rowCount = 0;
    XlsPrologue(r->tokens);
    return XlsDrive(r, source, pocket);
}

}  // namespace

ExcelTokenBuffer* XLS_TokCreate(void* source) {
    auto* t = static_cast<ExcelTokenBuffer*>(RMM_Calloc(1, sizeof(ExcelTokenBuffer)));
    if (t) t->source = source;
    return t;
}

void XLS_TokFree(ExcelTokenBuffer* t) {
    if (t) RMM_Free(t->fontCharsets);
    RMM_Free(t);
}

// An empty buffer sends nothing and leaves flushes unchanged.
void XLS_TokFlush(ExcelTokenBuffer* t) {
    if (!t || t->count == 0) return;
    ETX_SrcAppendTokens(t->source, t->tokens, t->count);
    t->count = 0;
    ++t->flushes;
}

// A length of 0 or less means text up to its closing zero, not empty text. An empty piece cut from
// a longer string must therefore be held back by the caller.
void XLS_TokAppendText(ExcelTokenBuffer* t, const char* text, int32_t length) {
    if (!text) return;
    XLS_TokAppend(t, ETX_TOKEN_TEXT, text, length > 0 ? length : int32_t(std::strlen(text)), 0);
}

void XLS_TokAppendWideText(ExcelTokenBuffer* t, const uint16_t* text, int32_t length) {
    if (!text) return;
    if (length <= 0)
        for (length = 0; text[length]; ++length) {}
    XLS_TokAppend(t, ETX_TOKEN_UNICODE, text, length, 0);
}

void XLS_TokAppendBinary(ExcelTokenBuffer* t, const void* data, int32_t length) {
    XLS_TokAppend(t, ETX_TOKEN_BIN, data, length, 0);
}

void XLS_TokAppendTextBreaks(const char* text, int32_t length, ExcelTokenBuffer* t) {
    if (!text) return;
    int32_t from = 0;
    // The loop runs one step past the text so that the piece behind the last break is sent too.
    // Four bytes "ab", 7, "c" give the text "ab", a tab and the text "c"; two breaks in a row give
    // no empty text between them.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != 7 && text[i] != 10) continue;
        if (i > from) XLS_TokAppend(t, ETX_TOKEN_TEXT, text + from, i - from, 0);
        if (i < length) XLS_TokAppend(t, text[i] == 7 ? Id("tab") : Id("line"), nullptr, 0, -1);
        from = i + 1;
    }
}

void XLS_TokAppendUnicodeText(const uint16_t* text, int32_t length, ExcelTokenBuffer* t) {
    if (!text || !t) return;
    if (length <= 0)
        for (length = 0; text[length]; ++length) {}
    if (t->unicodeText == 1) {
        XLS_TokAppend(t, ETX_TOKEN_UNICODE, text, length, 0);
        return;
    }
    // The conversion keeps only the low byte of East Asian units: where the layout shapes 16-bit
    // runs they go as such, and the text around them through the code pages.
    if (std::any_of(text, text + length, txt::EastAsianUnit) && ETX_FontQueryUniscribeEnabled() == 1) {
        // The text is cut where East Asian and other units meet. One Latin letter, two ideographs
        // and another letter make three pieces, the middle one sent as two 16-bit units. The
        // pieces between hold no East Asian unit, so the inner call cannot come back to this
        // branch.
        for (int32_t i = 0; i < length;) {
            const bool wide = txt::EastAsianUnit(text[i]);
            int32_t j = i + 1;
            while (j < length && txt::EastAsianUnit(text[j]) == wide) ++j;
            if (wide) {
                if (t->count >= 1992) XLS_TokFlush(t);
                XLS_TokAppend(t, ETX_TOKEN_UNICODE, text + i, j - i, 0);
                XLS_TokFlush(t);
            } else {
                XLS_TokAppendUnicodeText(text + i, j - i, t);
            }
            i = j;
        }
        return;
    }
    if (t->count >= 1992) XLS_TokFlush(t);
    UNICODE_CodepageMultiString* runs =
        length > 0 ? UNICODE_StringToCodepageMultiString(reinterpret_cast<const VXWCHAR*>(text), length) : nullptr;
    if (!runs) {
        // Text that cannot be converted stays 16-bit: its bytes are no C-string.
        if (length > 0) XLS_TokAppend(t, ETX_TOKEN_UNICODE, text, length, 0);
        XLS_TokFlush(t);
        return;
    }
    // A font without a known charset counts as 1, which keeps the text in the current font below.
    const uint8_t charset = t->fontCharsets && t->currentFont < t->fontCount ? t->fontCharsets[t->currentFont] : 1;
    char field[136];
    for (uint16_t i = 0; i < runs->count; ++i) {
        const UNICODE_CodepageRun& run = runs->runs[i];
        if (!run.text) continue;
        if (run.fontName) {
            // The cast keeps codes from 128 up positive where char is signed: 183 would otherwise
            // be printed as -73. The run's first character is the one written.
            std::snprintf(field, sizeof field, "SYMBOL %d \\f \"%s\" quorelc 2", uint8_t(run.text[0]), run.fontName);
            XLS_TokAppend(t, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
            XLS_TokAppend(t, Id("field"), nullptr, 0, -1);
            XLS_TokAppend(t, Id("fldinst"), nullptr, 0, -1);
            XLS_TokAppendText(t, field, 0);
            XLS_TokAppend(t, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
            XLS_TokFlush(t);  // the instruction lives in this frame
            continue;
        }
        // Code pages that stay at 0 are written without a font change.
        int32_t k = 0;
        switch (run.codePage) {
        case 1250: k = 1; break;
        case 1251: k = 2; break;
        case 1253: k = 3; break;
        case 1254: k = 4; break;
        case 1257: k = 5; break;
        default: break;
        }
        if (k == 0) {
            XLS_TokAppendText(t, run.text, 0);
            continue;
        }
        XLS_TokAppend(t, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
        // For a font of charset 0, each of the five code pages has a font number of its own behind
        // the regular fonts. With 10 fonts, font 2 and code page 1251, k is 2 and the number 10 +
        // 10 + 2 = 22. The fonts' blocks of five do not overlap. The group around the text ends
        // the font change with it.
        XLS_TokAppendValue(t, Id("f"), int16_t(charset == 0 ? t->fontCount + 5 * t->currentFont + k : t->currentFont));
        XLS_TokAppendText(t, run.text, 0);
        XLS_TokAppend(t, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
    }
    // The tokens can still point into the converted runs, so they go out before the runs are
    // freed.
    XLS_TokFlush(t);
    UNICODE_FreeCodepageMultiString(runs);
}

// Codes 5 and 6 start a merged range, across and down, and 9 and 10 continue one; the larger codes
// share the vertical words. Other codes write nothing.
void XLS_TokAppendMerge(ExcelTokenBuffer* t, uint32_t code) {
    switch (code) {
    case 5: XLS_TokAppend(t, Id("clmgf"), nullptr, 0, -1); break;
    case 6: case 0x93: XLS_TokAppend(t, Id("clvmgf"), nullptr, 0, -1); break;
    case 9: XLS_TokAppend(t, Id("clmrg"), nullptr, 0, -1); break;
    case 10: case 0x113: case 0x213: XLS_TokAppend(t, Id("clvmrg"), nullptr, 0, -1); break;
    default: break;
    }
}

ExcelReader* XLS_CreateReader(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec) {
    auto* r = static_cast<ExcelReader*>(RMM_Calloc(1, sizeof(ExcelReader)));
    if (!r) return nullptr;
    r->isPocket = source && uint32_t(ETX_SrcQuerySourceFormat(source)) == kPocketFormat;
    r->fileSpec = fileSpec;
    r->records = XLS_RecBufCreate();
    r->tokens = XLS_TokCreate(source);
    r->xfs = XLS_XfTableCreate();
    r->fonts = XLS_FontTableCreate(r->isPocket);
    r->formats = XLS_FmtTableCreate(int32_t(r->isPocket));
    // The file is not set yet, so a failure here frees the parts made so far and leaves the
    // caller's handle without a reference dropped.
    if (!r->records || !r->tokens || !r->xfs || !r->fonts || !r->formats || !handle) {
        XLS_FreeReader(r);
        return nullptr;
    }
    // The reader holds its own reference, given back in XLS_FreeReader. That lets the entry point
    // close its handle while continue calls still read the stream.
    OBJ_AddReferenceTrace(handle, __FILE__, __LINE__);
    r->file = handle;
    StreamViewOpen(handle);
    XLS_PageSetupInit(&r->spareSetup);
    return r;
}

void XLS_FreeReader(ExcelReader* r) {
    if (!r) return;
    XLS_RecBufFree(r->records);
    XLS_TokFree(r->tokens);
    XLS_FontTableFree(r->fonts, r->isPocket);
    XLS_XfTableFree(r->xfs);
    XLS_FmtTableFree(r->formats);
    RMM_Free(r->rowHeights);
    RMM_Free(r->mergedCellsRecord);
    RMM_Free(r->palette);
    RMM_Free(r->colourTable);
    XLS_FreeSheetDrawing(r);
    XLS_ChartFreeQueue(r);
    txt::Escher_Free(r->drawing);
    RMM_Free(r->groupBytes);
    RMM_Free(r->pictureBytes);
    XLS_FreeSharedStrings(&r->strings);
    for (ExcelSheetEntry* e = r->sheets; e;) {
        ExcelSheetEntry* next = e->next;
        RMM_Free(e);
        e = next;
    }
    StreamViewClose(r->file);
    if (r->file) OBJ_DestroyObjectTrace(r->file, __FILE__, __LINE__);
    RMM_Free(r);
}

void XLS_SkipSubstream(OBJ_Object* h) {
    // The caller has read the outer BOF, so the depth starts at 1. A chart inside a sheet raises
    // it to 2, and its EOF brings it back to 1 without ending the skip.
    int32_t depth = 1;
    uint16_t type = 0, length = 0;
    while (depth > 0 && ReadHeader(h, &type, &length)) {
        if (!Skip(h, length)) return;
        const uint16_t t = LowType(type);
        if (t == kEof) --depth;
        else if (t == kBof) ++depth;
    }
}

int32_t XLS_AddSheet(ExcelReader* r, uint32_t offset, uint8_t visibility, const char* name) {
    auto* e = static_cast<ExcelSheetEntry*>(RMM_Calloc(1, sizeof(ExcelSheetEntry)));
    if (!e) return -1;
    if (name) std::snprintf(e->name, sizeof e->name, "%s", name);
    e->offset = offset;
    e->visibility = visibility;
    // Counted before the new entry is linked in, so this is its zero-based place. Entries are
    // appended in reading order, which the pocket loop depends on.
    uint32_t index = 0;
    for (const ExcelSheetEntry* k = r->sheets; k; k = k->next) ++index;
    if (r->lastSheet) r->lastSheet->next = e;
    else r->sheets = e;
    r->lastSheet = e;
    if (r->viewMode) XLS_PageSetupDefaults(r, index);
    return 0;
}

ExcelSheetEntry* XLS_FindSheetByOffset(ExcelReader* r, uint32_t offset) {
    // Later entries win: the list is searched whole and the last match kept.
    ExcelSheetEntry* found = nullptr;
    for (ExcelSheetEntry* e = r ? r->sheets : nullptr; e; e = e->next)
        if (e->offset == offset) found = e;
    return found;
}

void XLS_LogRemovedRows(uint16_t row, ExcelReader* r) {
    char text[256];
    const char* name = r->fileSpec ? r->fileSpec->name : "";
    std::snprintf(text, sizeof text,
                  "\nRemoved %d rows after row %d on sheet %d in %.*s, which are possibly introduced by accident. "
                  "See help about keyname \"Excel Maximum Continuous Empty Rows\".\n",
                  int(r->rowCountForMessage) - int(row), int(row), int(r->sheetCount) + 1, 64, name);
    const int32_t mode = MSG_GetCurMode();
    // The extra bit is wanted for this one message; the mode found before is put back right after
    // it.
    MSG_ChangeMode(mode | 0x04);
    MSG_LogMsgLine(kMsgRemoved, VXLPARAM(text), 0);
    MSG_ChangeMode(mode);
}

int32_t XLS_ReadWorkbook(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec) {
    return XlsFirst(source, handle, fileSpec, false);
}

int32_t XLS_ReadPocketWorkbook(void* source, OBJ_Object* handle, FLR_FileSpec* fileSpec) {
    return XlsFirst(source, handle, fileSpec, true);
}

int32_t XlsSrc_NextBatch(void* state, const EtxToken** tokens, int16_t* count) {
    ExcelReader* r = XlsReaderOf(state);
    if (!r) return -1;
    // The count passed in is where the buffer goes on, held within its size. The tokens handed
    // back are the reader's own buffer, so they must be used before the next call or the close.
    r->tokens->count = count ? std::clamp<int32_t>(*count, 0, kTokens) : 0;
    // The tokens handed over last time went out without a flush: no font or alignment words
    // are known to be in force.
    r->tokens->selectedFont = 0;
    r->tokens->alignKnown = 0;
    const XlsLoop l = r->isPocket ? XlsReadOnPocket(r, r->tokens->source, false) : XlsReadOn(r, r->tokens->source, false);
    if (tokens) *tokens = r->tokens->tokens;
    if (count) *count = int16_t(r->tokens->count);
    r->tokens->count = 0;
    r->tokens->selectedFont = 0;
    r->tokens->alignKnown = 0;
    // The end of the stream and an encrypted workbook both give -1; the reader stays allocated
    // until XlsSrc_Close.
    return l == XlsLoop::kBatch ? 0 : -1;
}

void XlsSrc_Close(void* state) { XLS_FreeReader(XlsReaderOf(state)); }

namespace {

// The workbook stream read whole into memory, which then stands for it: a sheet's reading asks
// for each record's header and body apart, and every read through the compound file costs
// some hundreds of instructions. The stream itself when it does not read whole (a short or
// broken chain is then met where the records meet it, as before) or memory is short.
OBJ_Object* InMemory(OBJ_Object* stream) {
    const int64_t size = StreamSize(stream);
    // The reading and opening calls below take 32-bit lengths, so a larger stream is used as it
    // is.
    if (size <= 0 || size > 0x7FFFFFFF || FLR_Seek(stream, 0, nullptr, FLR_SEEK_SET) != 0) return stream;
    void* bytes = RMM_Alloc(size_t(size), 1);
    if (!bytes) return stream;
    OBJ_Object* memory = nullptr;
    if (!ReadExact(stream, bytes, int32_t(size)) || FLR_OpenMemoryWithoutCopy(bytes, FLR_READ, int32_t(size), &memory) != 0 ||
        !memory) {
        RMM_Free(bytes);
        FLR_Seek(stream, 0, nullptr, FLR_SEEK_SET);
        return stream;
    }
    // The old handle is closed, so the caller must go on with the returned one. The bytes are not
    // freed here because the memory object reads them in place.
    FLR_Close(stream);
    return memory;
}

}  // namespace

// A handle passed in stays open and is left to its owner; one opened here is closed before
// returning, even if a delay keeps the reader alive. A pocket workbook reports 0 once it has been
// opened.
extern "C" VX_EXPORT int32_t iTXT_ExcelSrcRead(void* source, FLR_FileSpec* fileSpec, OBJ_Object* handle) {
    if (!source) return -1;
    ETX_SrcSetDelayActive(source);
    const bool pocket = uint32_t(ETX_SrcQuerySourceFormat(source)) == kPocketFormat;
    bool own = false;
    if (pocket) {
        if (!handle) {
            if (!fileSpec || FLR_OpenFile(fileSpec, 0x8001, &handle) != 0 || !handle) return -1;
            own = true;
        }
        const int32_t result = XLS_ReadPocketWorkbook(source, handle, fileSpec);
        if (own) FLR_Close(handle);
        (void)result;  // the workbook reading itself is not passed on
        return 0;
    }
    if (!handle) {
        char full[FLR_FULLNAME_SIZE] = {};
        OBJ_Object* storage = nullptr;
        if (!fileSpec || FLR_FullFileName(full, fileSpec->folder, fileSpec->name) != 0 ||
            FLR_OpenOleStorageFile(full, FLR_READ, &storage) != 0 || !storage)
            return -1;
        // BIFF8 workbooks keep their records in the stream "Workbook", older ones in "Book", so
        // the second name is tried when the first does not open.
        if (FLR_OpenOleStreamInStorage(storage, "Workbook", FLR_READ, &handle) != 0 || !handle) {
            handle = nullptr;
            if (FLR_OpenOleStreamInStorage(storage, "Book", FLR_READ, &handle) != 0) handle = nullptr;
        }
        FLR_Close(storage);
        if (!handle) return -1;
        own = true;
        handle = InMemory(handle);
    }
    ETX_SrcLimitDelays(source);
    const int32_t result = XLS_ReadWorkbook(source, handle, fileSpec);
    if (own) FLR_Close(handle);
    // An encrypted workbook is not read: the hub's fallback reports it.
    return result == -1 ? -1 : 0;
}

// Looks for the FilePass record among the first five, which is near the BOF where it stands. Its
// body is not needed, so the type is tested before the skip. A failed read counts as not
// protected, and the stream is left where the search stopped.
extern "C" VX_EXPORT int32_t iTXT_isProtectedExcelFile(OBJ_Object* handle) {
    if (!handle || FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET) != 0) return 0;
    for (int i = 0; i < 5; ++i) {
        uint16_t type = 0, length = 0;
        if (!ReadHeader(handle, &type, &length)) return 0;
        if (LowType(type) == kFilePass) return 1;
        if (!Skip(handle, length)) return 0;
    }
    return 0;
}
