// The filter operator: the filter names (the full ones, then the PDF abbreviations), the
// operand layout of each filter, the CCITT and DCT parameter dictionaries, and where the
// new file goes by job mode.
#include <cstring>

#include "filters.h"
#include "ops.h"

namespace {
enum : int32_t { kStopSlot = 162, kNames = 16 };
const char kFullNames[kNames + 1][16] = {
    "ASCIIHexDecode", "ASCIIHexEncode", "ASCII85Decode", "ASCII85Encode", "LZWDecode", "LZWEncode",
    "RunLengthDecode", "RunLengthEncode", "CCITTFaxDecode", "CCITTFaxEncode", "DCTDecode", "DCTEncode",
    "FlateDecode", "FlateEncode", "SubFileDecode", "JPXDecode",
    "NullEncode"};  // searched after the two lists: the null encoder
const char kShortNames[kNames][16] = {
    "AHx", "ASCIIHexEncode", "A85", "ASCII85Encode", "LZW", "LZWEncode", "RL", "RunLengthEncode",
    "CCF", "CCITTFaxEncode", "DCT", "DCTEncode", "Fl", "FlateEncode", "SubFileDecode", "JPXDecode"};
const int32_t kDepth[kNames + 1] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 3, 1, 1};
enum { kNullEncode = 16 };

int32_t lookup(const char* name, int32_t length) {
    auto same = [&](const char* entry) {
        return int32_t(std::strlen(entry)) == length && std::memcmp(entry, name, size_t(length)) == 0;
    };
    for (int32_t i = 0; i < kNames; ++i)
        if (same(kFullNames[i])) return i;
    for (int32_t i = 0; i < kNames; ++i)
        if (same(kShortNames[i])) return i;
    if (same(kFullNames[kNullEncode])) return kNullEncode;
    return -1;
}
int fail(int code) {
    PS_SetError(code);
    return 1;
}
// An entry of the parameter dictionary: 0 absent or good, 1 typecheck.
int boolParam(PsDict* d, const char* key, int32_t* out) {
    PsObject v;
    if (PS_DictGetStr(d, key, &v) != 0) return 0;
    if (v.type != PS_TBOOL) return 1;
    *out = v.v.i != 0;
    return 0;
}
int intParam(PsDict* d, const char* key, int32_t* out, int32_t low, int32_t high, int* present = nullptr) {
    PsObject v;
    if (PS_DictGetStr(d, key, &v) != 0) return 0;
    if (v.type != PS_TINT || v.v.i < low || v.v.i > high) return 1;
    *out = v.v.i;
    if (present) *present = 1;
    return 0;
}
int ccittParams(PsDict* d, PsCcittParams* p) {
    *p = PsCcittParams{0, 0, 0, 0, 1728, 0, 1, 0};
    if (boolParam(d, "Uncompressed", &p->uncompressed) || intParam(d, "K", &p->k, INT32_MIN, INT32_MAX) ||
        boolParam(d, "EndOfLine", &p->endOfLine) || boolParam(d, "EncodedByteAlign", &p->encodedByteAlign) ||
        // A hostile Columns would size rows and the look-ahead: a million at most.
        intParam(d, "Columns", &p->columns, 1, PS_CCITT_MAX_COLUMNS) || intParam(d, "Rows", &p->rows, 0, INT32_MAX) ||
        boolParam(d, "EndOfBlock", &p->endOfBlock) || boolParam(d, "BlackIs1", &p->blackIs1))
        return 1;
    return 0;
}
// Where the new file goes: the operand stack in PostScript jobs and inside dictionaries, else
// the execution stack of the job's kind.
PsStack* resultStack() {
    if (g_ps->mode == 0 || g_ps->dictNesting >= 1) return &g_ps->ostack;
    PsExecStack* es = g_ps->mode == 1 ? g_ps->psExec : (g_ps->pdfExec ? g_ps->pdfExec : g_ps->psExec);
    return &es->stack;
}
// The stop that a data procedure or an unsupported string source schedules instead of a filter.
int scheduleStop() {
    PsObject stop;
    PS_MakeOperator(&stop, kStopSlot);
    stop.attr |= PS_AEXEC;
    PS_StackPush(&PS_CurrentExecStack()->stack, &stop);
    g_ps->error = 0;
    return 0;
}
}  // namespace

int PS_OpFilter(int) {
    PsObject* nameCell;
    if (PS_GetOperand(&nameCell, 0)) return 1;
    if (nameCell->type != PS_TNAME) return fail(PSE_TYPECHECK);
    const int32_t index = lookup(nameCell->v.text, nameCell->length);
    if (index < 0) return fail(PSE_UNDEFINED);
    const int32_t depth = kDepth[index];
    if (index >= 8 && index <= 11) {
        // The parameter dictionary is optional: an empty one goes in below the source.
        PsObject* below;
        if (PS_GetOperand(&below, 1)) return 1;
        if (below->type != PS_TDICT) {
            if (below->type != PS_TFILE && below->type != PS_TARRAY && below->type != PS_TSTRING &&
                below->type != PS_TDATA)
                return 0;
            const PsObject name = *nameCell;
            PsObject empty;
            if (PS_MakeDict(&empty, 1)) return 1;
            if (PS_Pop(1) || PS_Push(&empty) || PS_Push(&name)) return 1;
        }
    }
    PsObject* cell;
    if (PS_GetOperand(&cell, depth)) return 1;
    const PsObject source = *cell;
    PsStream* in = nullptr;
    PsStream* owned = nullptr;
    switch (source.type) {
    case PS_TFILE:
        in = PS_StreamOf(&source);
        break;
    case PS_TDATA: {
        auto* s = static_cast<PsStream*>(PS_Ptr(&source));
        if (s && PS_IsLiveStream(s)) {
            const int64_t at = source.extra, n = source.length;
            owned = PS_OpenSegmentedStream(s, 1, &at, &n);
            if (owned) owned->capacity = source.length;
        } else {
            owned = PS_OpenStringStream(PS_Ptr(&source), source.length);
        }
        in = owned;
        break;
    }
    case PS_TSTRING:
        if (index != 14) return scheduleStop();
        owned = PS_OpenStringStream(PS_Ptr(&source), source.length);
        in = owned;
        break;
    case PS_TARRAY:
        if (source.attr & PS_AEXEC) return scheduleStop();
        return fail(PSE_TYPECHECK);
    default:
        return 0;
    }
    if (!in) return fail(PSE_IOERROR);
    const bool pdf = g_ps->mode != 0 && g_ps->mode != 1;
    PsStream* made = nullptr;
    int error = 0;
    switch (index) {
    case 0: case 1: made = PS_OpenASCIIHexFilter(in, index == 0 ? 1 : 2); break;
    case 2: case 3: made = PS_OpenASCII85Filter(in, index == 2 ? 1 : 2); break;
    case 4: case 5: made = PS_OpenLZWFilter(in, index == 4 ? 1 : 2); break;
    case 6: made = PS_OpenRunLengthFilter(in, 0, 1); break;
    case 7: {
        PsObject* r;
        PS_GetOperand(&r, 1);
        if (r->type != PS_TINT) error = PSE_TYPECHECK;
        else made = PS_OpenRunLengthFilter(in, r->v.i, 2);
        break;
    }
    case 8: case 9: case 10: case 11: {
        PsObject* d;
        PS_GetOperand(&d, 1);
        if (d->type != PS_TDICT) {
            error = PSE_TYPECHECK;
            break;
        }
        if (index <= 9) {
            PsCcittParams p;
            if (ccittParams(PS_DictOf(d), &p)) error = PSE_TYPECHECK;
            else made = PS_OpenCCITTFilter(in, &p, index == 8 ? 1 : 2);
        } else if (index == 10) {
            // In PostScript the codec is made at the first read: a program may read further
            // lines of the current file between making the filter and reading its data.
            const int deferred = g_ps->mode == 0 || g_ps->mode == 1;
            made = PS_OpenDCTFilter(in, 0, 0, 0, 1, deferred);
        } else {
            int32_t columns = 0, rows = 0, colors = 0;
            int c = 0, r = 0, k = 0;
            if (intParam(PS_DictOf(d), "Columns", &columns, 1, 65500, &c) ||
                intParam(PS_DictOf(d), "Rows", &rows, 1, 65500, &r) ||
                intParam(PS_DictOf(d), "Colors", &colors, 1, 4, &k) || !c || !r || !k)
                error = PSE_TYPECHECK;
            else
                made = PS_OpenDCTFilter(in, columns, rows, colors, 2, 0);
        }
        break;
    }
    case 12: made = PS_OpenFlateFilter(in, 1, pdf); break;
    case 13: made = nullptr; break;  // no Flate encoder
    case 14: {
        PsObject *count, *eod;
        PS_GetOperand(&count, 2);
        PS_GetOperand(&eod, 1);
        if (count->type != PS_TINT || eod->type != PS_TSTRING) error = PSE_TYPECHECK;
        else
            made = PS_OpenSubFileFilter(in, count->v.i, static_cast<const unsigned char*>(PS_Ptr(eod)),
                                        eod->length > 255 ? 255 : eod->length, 1);
        break;
    }
    case 15: made = PS_OpenSubFileFilter(in, 0, nullptr, 0, 1); break;  // passed through undecoded
    case kNullEncode: made = PS_OpenSubFileFilter(in, 0, nullptr, 0, 2); break;
    default: break;
    }
    if (owned) PS_ReleaseStream(owned);
    if (error) {
        if (made) PS_ReleaseStream(made);
        return fail(error);
    }
    if (!made) return fail(PSE_IOERROR);
    if (index == 15) {
        // The JPX data is passed through whole: the subfile filter with no end ends at once, so
        // the count is the whole source.
        static_cast<PsFilter*>(made)->fill = [](PsFilter* f) -> int {
            unsigned char buf[4096];
            PsStream* src = PS_FilterSource(f);
            const int32_t got = src ? src->read(src, buf, int32_t(sizeof buf)) : 0;
            return got > 0 ? PS_FilterQueue(f, buf, got) : 0;
        };
    }
    if (pdf && (index == 0 || index == 2 || index == 4 || index == 6 || index == 8 || index == 9 || index == 12))
        made->resetCount(made);
    if (PS_Pop(depth + 1)) return 1;
    PsObject file;
    PS_MakeFile(&file, made);
    file.attr = PS_AEXEC;
    PsStack* to = resultStack();
    // A PostScript program's filter is data, as in every interpreter: executable, a name it
    // is stored under would run the stream as program text when the name is used.
    if (to == &g_ps->ostack && (g_ps->mode == 0 || g_ps->mode == 1)) file.attr = 0;
    return to == &g_ps->ostack ? PS_Push(&file) : PS_StackPush(to, &file);
}

// ---- PDF streams ----
namespace {
// The document storage's position: the file under the record's stream when there is one,
// else the stream's own.
struct StoragePosition {
    PsStream* s;
    OBJ_Object* file;
    int64_t at;
    explicit StoragePosition(PsStream* stream)
        : s(stream), file(static_cast<OBJ_Object*>(stream->storage(stream))),
          at(file ? psi_FileTell(file) : stream->tell(stream)) {}
    void restore() const {
        if (file) psi_FileSeek(file, at, 0);
        else s->seek(s, at, 0);
    }
};
}  // namespace

PsObject* pdf_DecodeStream(PsObject* record, const PsObject* dict) {
    if (!record || record->type != PS_TDATA || !dict || dict->type != PS_TDICT) return nullptr;
    auto* s = static_cast<PsStream*>(PS_Ptr(record));
    if (!s || !PS_IsLiveStream(s)) return nullptr;
    const StoragePosition saved(s);
    PsObject filter;
    if (PS_DictGetStr(PS_DictOf(dict), "Filter", &filter) != 0) {
        saved.restore();
        return record;
    }
    int32_t names = 1;
    if (filter.type == PS_TARRAY) names = filter.length;
    else if (filter.type != PS_TNAME) names = -1;
    PsObject name;
    for (int32_t i = 0; i < names && filter.type == PS_TARRAY; ++i)
        if (PS_ArrayGet(&filter, i, &name) != 0 || name.type != PS_TNAME) names = -1;
    if (names < 1) {
        saved.restore();
        return nullptr;
    }
    s->seek(s, record->extra, 0);
    s->capacity = record->length;
    g_ps->pdfStreamLength = record->length;
    const int32_t base = PS_StackCount(&g_ps->ostack);
    const int32_t state = g_ps->pdfState;
    g_ps->pdfState |= 2;  // a filtered stream is being started
    PsObject file;
    PS_MakeFile(&file, s);
    file.attr = PS_AEXEC;
    bool failed = PS_Push(&file) != 0;
    for (int32_t i = 0; i < names && !failed; ++i) {
        if (filter.type == PS_TARRAY) PS_ArrayGet(&filter, i, &name);
        else name = filter;
        name.attr = 0;
        if (PS_Push(&name) != 0) {
            failed = true;
            break;
        }
        PsStack* to = resultStack();
        const int32_t before = PS_StackCount(to);
        PS_OpFilter(0);
        if (g_ps->error) {
            failed = true;
            break;
        }
        if (to != &g_ps->ostack) {
            // The operator left the file on the execution stack: it is the next source.
            PsObject* made = PS_StackAt(to, 0);
            if (PS_StackCount(to) != before + 1 || !made) {
                failed = true;
                break;
            }
            const PsObject next = *made;
            PS_ExecStackPopOne(to);
            if (PS_Push(&next) != 0) failed = true;
        }
    }
    g_ps->pdfState = state;
    PsObject* top = PS_StackCount(&g_ps->ostack) > base ? PS_StackAt(&g_ps->ostack, 0) : nullptr;
    const PsObject result = top ? *top : PsObject{};
    PS_Pop(PS_StackCount(&g_ps->ostack) - base);
    saved.restore();
    if (failed) return g_ps->error ? record : nullptr;
    if (result.type != PS_TFILE || !PS_StreamOf(&result)) return nullptr;
    PS_SetPtr(record, PS_StreamOf(&result));
    return record;
}
