// Embedded Type 1 font programs loaded through "type1.ps" into a font record, and glyph
// access on a record for the output driver: names, advances and flattened outlines.
#include "pstype1.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "FFs.h"
#include "exec.h"
#include "gfx.h"

namespace {
// Only StandardEncoding's row of the table is taken.
#define PS_ENC_StandardEncoding(...) __VA_ARGS__
#define PS_ENC_ISOLatin1Encoding(...)
#define PS_ENC_SymbolEncoding(...)
#define PS_ENC_MacRomanEncoding(...)
#define PS_ENC_WinAnsiEncoding(...)
#define PS_ENC_MacExpertEncoding(...)
#define PS_ENC_ZapfEncoding(...)
// The pasted name picks one of the macros above, so each encoding name used in the table needs its
// own PS_ENC_ macro here.
#define PS_ENCODING(name, ...) PS_ENC_##name(__VA_ARGS__)
// Covers codes 32 to 255, hence 224 entries: code 65 sits at index 33. An empty entry means the
// code has no glyph name.
const char* const kStandard[224] = {
#include "encodings.inc"
};
#undef PS_ENCODING

// Publishes a C string in systemdict under the given key; 0 means success. The bytes are copied
// into VM memory with their terminator, but the string object's length leaves the terminator out.
// The text must not be null.
int defineString(const char* key, const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(PS_VMAlloc(n + 1));
    if (!copy) return 1;
    std::memcpy(copy, text, n + 1);
    PsObject k, v;
    PS_MakeName(&k, key);
    PS_MakeString(&v, copy, int32_t(n));
    PS_EnsureBuiltins();
    return PS_DictPut(PS_DictOf(PS_SystemDict()), &k, &v);
}

// Cuts the text to room - 1 characters and always terminates it; null gives an empty string.
void copyCut(char* out, size_t room, const char* text) {
    std::snprintf(out, room, "%s", text ? text : "");
}

bool isArrayOf(const PsObject* o, int32_t n) { return o->type == PS_TARRAY && o->length == n; }

// Anything that is neither integer nor real counts as 0, so a bad matrix element does not fail the
// load.
float numberOf(const PsObject& o) { return o.type == PS_TINT ? float(o.v.i) : o.type == PS_TREAL ? o.v.r : 0.0f; }

// Takes the five results of "type1.ps" into the record; false when they are not there.
bool takeResults(PsFontRecord* r) {
    // Each early false return leaves the operands where they are; PS_LoadType1Font then drops
    // them.
    if (PS_StackCount(&g_ps->ostack) <= 4) return false;
    PsObject *dict, *enc, *one, *matrix, *box;
    if (PS_GetOperand(&dict, 0) || PS_GetOperand(&enc, 1) || PS_GetOperand(&one, 2) || PS_GetOperand(&matrix, 3) ||
        PS_GetOperand(&box, 4))
        return false;
    // All five results are checked before anything is stored, so a result of the wrong shape
    // leaves the record unchanged.
    if (one->type != PS_TINT || one->v.i != 1 || dict->type != PS_TDICT || enc->type != PS_TARRAY ||
        !isArrayOf(matrix, 6) || !isArrayOf(box, 4))
        return false;
    r->glyphDict = static_cast<PsObject*>(PS_Calloc(sizeof(PsObject)));
    // An empty encoding still gets one cell, so that a null pointer here can only mean a failed
    // allocation.
    r->encoding = static_cast<PsObject*>(PS_Calloc(sizeof(PsObject) * size_t(enc->length > 0 ? enc->length : 1)));
    if (!r->glyphDict || !r->encoding) return false;
    *r->glyphDict = *dict;
    // This count is the bound PS_GlyphNameOf checks codes against before it indexes the array.
    r->encodingCount = enc->length;
    for (int32_t i = 0; i < enc->length; ++i) PS_ArrayGet(enc, i, &r->encoding[i]);
    // Sends runGlyph down its Type 1 branch for this record.
    r->info->charstringType = 1;
    for (int32_t i = 0; i < 6; ++i) {
        PsObject v;
        PS_ArrayGet(matrix, i, &v);
        r->info->fontMatrix[i] = numberOf(v);
    }
    for (int32_t i = 0; i < 4; ++i) {
        PsObject v;
        PS_ArrayGet(box, i, &v);
        // Brings real box values to integers first: -168.7 becomes -168, and a value that is no
        // number ends up as 0.
        PS_RealToIntegerCell(&v);
        r->info->fontBBox[i] = int16_t(v.type == PS_TINT ? v.v.i : 0);
    }
    // Comes last because the values above are still read through the operand pointers.
    PS_Pop(5);
    return true;
}

// The charstring of a glyph, ".notdef" when the name is not there.
bool glyphCharString(const PsFontRecord* r, const char* name, PsObject* out) {
    // An entry that is not a string is treated like a missing one and also falls back to
    // ".notdef". False means that there is no usable ".notdef" either.
    if (!r || !r->glyphDict || r->glyphDict->type != PS_TDICT) return false;
    PsObject key;
    PS_MakeName(&key, name && *name ? name : ".notdef");
    if (PS_DictGet(PS_DictOf(r->glyphDict), &key, out) == 0 && out->type == PS_TSTRING) return true;
    PS_MakeName(&key, ".notdef");
    return PS_DictGet(PS_DictOf(r->glyphDict), &key, out) == 0 && out->type == PS_TSTRING;
}

// Runs a glyph's charstring into the buffers from *count on; 0 done, 1 failed.
int runGlyph(const PsFontRecord* r, const char* name, int32_t (*points)[2], uint8_t* kinds, int32_t* count,
             int32_t width[2], int widthOnly) {
    PsObject cs;
    // With no charstring at all the run counts as done: count and width keep the caller's values,
    // so the glyph is empty rather than an error.
    if (!glyphCharString(r, name, &cs)) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(PS_Ptr(&cs));
    int32_t n = cs.length;
    int32_t stack[PS_T2_STACK], operands = 0, current[2] = {0, 0};
    // The interpreter's font state is global, so this record's subroutines are put in place before
    // each run; another font's may have been there.
    if (r->info->charstringType == 2 && r->type2) {
        g_psCharStr.font.localSubrs = r->type2->localSubrs;
        g_psCharStr.font.globalSubrs = r->type2->globalSubrs;
    }
    if (r->info->charstringType == 2) {
        // The interpreter gives the width operand as it stands; the font's widths complete it.
        const int32_t before = width[0];
        // INT32_MIN marks "no width operand seen", which lets a real width of 0 be told apart from
        // a missing one.
        width[0] = INT32_MIN;
        const int result = PS_RunType2CharString(bytes, n, count, points, kinds, &operands, stack, current, width, widthOnly);
        // An operand is relative to nominalWidth: with a nominal width of 500, an operand of -20
        // gives 480. Without an operand the default width applies. The sum is made in 64 bits and
        // clamped above INT32_MIN, so it neither overflows nor looks like the marker.
        if (!r->type2) width[0] = width[0] == INT32_MIN ? before : width[0];
        else if (width[0] == INT32_MIN) width[0] = r->type2->defaultWidth;
        else width[0] = int32_t(std::clamp<int64_t>(int64_t(width[0]) + r->type2->nominalWidth, INT32_MIN + 1, INT32_MAX));
        return result;
    }
    const int32_t lenIV = g_psCharStr.font.lenIV;
    // A negative lenIV means the charstrings are not encrypted and run as they stand.
    if (lenIV < 0)
        return PS_RunType1CharString(bytes, n, count, points, kinds, &operands, stack, current, width, widthOnly);
    std::vector<uint8_t> plain(size_t(n) + 10);
    if (PS_DecryptCharString(bytes, plain.data(), n, lenIV) != 0) return 0;
    // Decryption drops the lenIV leading bytes: with lenIV 4, a charstring of 50 bytes runs as 46.
    return PS_RunType1CharString(plain.data(), n - lenIV, count, points, kinds, &operands, stack, current, width,
                                 widthOnly);
}
}  // namespace

// Null for codes outside 32 to 255 and for codes without a name, so callers must check the result.
const char* PS_StandardGlyphName(int32_t code) {
    if (code < 32 || code > 255 || !kStandard[code - 32][0]) return nullptr;
    return kStandard[code - 32];
}

// Converts a real in place, toward zero (3.9 to 3, -3.9 to -3), and leaves other types alone. NaN
// gives 0. The limits are tested before the cast because casting an out-of-range float is
// undefined; 2147483520 is the largest float below 2^31.
void PS_RealToIntegerCell(PsObject* cell) {
    if (!cell || cell->type != PS_TREAL) return;
    const float f = cell->v.r;
    PS_MakeInteger(cell, (f != f) ? 0 : f >= 2147483520.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : int32_t(f));
}

// Takes partly filled records too. Only the record's own copy of the dictionary object goes, not
// the dictionary it refers to. The type2 blocks must be freed before the struct that holds their
// pointers.
void PS_FreeFontRecord(PsFontRecord* r) {
    if (!r) return;
    PS_Free(r->glyphDict);
    PS_Free(r->encoding);
    if (r->type2) {
        PS_Free(r->type2->localBlock);
        PS_Free(r->type2->globalBlock);
        PS_Free(r->type2);
    }
    PS_Free(r->info);
    PS_Free(r);
}

// Runs the loader program and collects what it leaves on the operand stack. The caller owns the
// returned record and releases it with PS_FreeFontRecord; null means the load failed. Once the
// mode and dictionary stack are changed, every path must reach the restoring lines at the end.
PsFontRecord* PS_LoadType1Font(const char* source, const char* folder, const char* keyName, const char* fontName) {
    auto* r = static_cast<PsFontRecord*>(PS_Calloc(sizeof(PsFontRecord)));
    if (!r) return nullptr;
    r->info = static_cast<PsFontInfo*>(PS_Calloc(sizeof(PsFontInfo)));
    if (!r->info) {
        PS_Free(r);
        return nullptr;
    }
    // PDF modes load as PostScript, with the page's own dictionary off the stack meanwhile.
    const int32_t mode = g_ps->mode;
    const bool pdf = mode >= 2;
    PsObject popped;
    bool havePopped = false;
    if (pdf) {
        g_ps->mode = 0;
        const int32_t n = PS_StackCount(&g_ps->dstack);
        if (n != 4) PS_SetError(PSE_UNREGISTERED);
        if (n > 3) {
            popped = *PS_StackAt(&g_ps->dstack, 0);
            PS_ExecStackPopOne(&g_ps->dstack);
            havePopped = true;
        }
    }
    // The source name "FontFile" means the font program already lies on the operand stack; any
    // other name is a file inside the folder.
    const bool fromStack = source && std::strcmp(source, "FontFile") == 0;
    char path[1200];
    if (fromStack)
        copyCut(path, sizeof path, "FontFile");
    else
        std::snprintf(path, sizeof path, "%s/%s", folder ? folder : "", source ? source : "");
    bool ok = false;
    // Both values must be in systemdict before the loader runs, as they are its only named
    // arguments from here.
    if (defineString("@font_arg", path) != 0 || defineString("@font_name", fontName ? fontName : "") != 0) {
        PS_FatalError(8);
    } else {
        char loader[1100], confined[1024];
        std::snprintf(loader, sizeof loader, "%s/type1.ps", g_ps->fontsFolder);
        PsStream* in = PS_ConfineReadName(loader, int32_t(std::strlen(loader)), confined) == 0
                           ? PS_OpenInputFile(confined, 0, nullptr) : nullptr;
        // The loader runs from its bytes in memory: read through the file a byte at a time it
        // cost more than the font program it loads.
        PsStream* s = nullptr;
        if (in) {
            unsigned char* text = nullptr;
            const int32_t n = in->readAll(in, &text, 8192, 0);
            if (PS_IsLiveStream(in)) PS_ReleaseStream(in);
            s = text && n > 0 ? PS_OpenStringStream(text, n) : nullptr;
            // Ownership of the buffer passes to the stream once it is open; if none was opened,
            // the buffer is freed here.
            if (s) s->dataOwned = 1;
            else PS_Free(text);
        }
        if (s) {
            PsObject file;
            PS_MakeFile(&file, s);
            // Without the executable attribute, the file object would be treated as data instead
            // of being run.
            file.attr = PS_AEXEC;
            // The program on the stack is the loader's to take.
            const int32_t depth = PS_StackCount(&g_ps->ostack) - (fromStack ? 1 : 0);
            const int32_t dicts = PS_StackCount(&g_ps->dstack);
            g_ps->fontFlags = 1;
            PS_RunObject(&file);
            g_ps->fontFlags = 0x100;
            // An error raised inside the font program does not carry over into the job;
            // takeResults alone decides whether the load worked.
            g_ps->error = 0;
            // The loader is read to its end: its file (and the handle it holds) goes now, not with
            // the context.
            if (PS_IsLiveStream(s)) PS_ReleaseStream(s);
            // A program cut short leaves its dictionaries begun and its operands: dropped.
            const int32_t dictsNow = PS_StackCount(&g_ps->dstack);
            if (dictsNow > dicts) PS_ExecStackDrop(&g_ps->dstack, dictsNow - dicts);
            ok = takeResults(r);
            const int32_t now = PS_StackCount(&g_ps->ostack);
            // On success takeResults has already popped its five operands, so only a failed load
            // needs clearing.
            if (!ok && now > depth && depth >= 0) PS_Pop(now - depth);
        }
    }
    if (ok) {
        copyCut(r->info->fontName, sizeof r->info->fontName, fontName);
        copyCut(r->info->keyName, sizeof r->info->keyName, keyName);
        std::memset(r->widths, 0, sizeof r->widths);
    } else {
        // Also releases arrays that takeResults allocated before it failed.
        PS_FreeFontRecord(r);
        r = nullptr;
    }
    // Done for success and failure alike, so the page's dictionary is back on top before the PDF
    // mode returns.
    if (havePopped) PS_StackPush(&g_ps->dstack, &popped);
    if (pdf) g_ps->mode = mode;
    return r;
}

// Returns 0 without touching the buffer when the request is invalid, 2 for ".notdef" and 1 for any
// other name, including an empty one.
int PS_GlyphNameOf(const PsFontRecord* r, int32_t code, char* buffer, int32_t size) {
    if (!r || code < 0 || code >= r->encodingCount || !buffer || size <= 0) return 0;
    const char* text;
    int32_t n;
    const PsGState* g = PS_GS();
    // Here the name comes from the current font and not from the record, though the code must
    // still lie within the record's encoding.
    if ((g_ps->mode == 0 || g_ps->mode == 2) && g && g->font.font.type == PS_TDICT && code < 256) {
        // PostScript jobs name glyphs through the current font's slots.
        text = g->font.glyphNames[code] ? g->font.glyphNames[code] : ".notdef";
        n = g->font.glyphNames[code] ? g->font.glyphNameLengths[code] : 7;
    } else {
        const PsObject& o = r->encoding[code];
        text = o.type == PS_TNAME ? o.v.text : o.type == PS_TSTRING ? static_cast<const char*>(PS_Ptr(&o)) : "";
        n = o.type == PS_TNAME || o.type == PS_TSTRING ? o.length : 0;
    }
    if (n < 0) n = 0;
    // Leaves room for the terminator. The comparison below sees the cut text, so the buffer needs
    // 8 bytes for ".notdef" to be recognised.
    if (n > size - 1) n = size - 1;
    if (n > 0 && text) std::memcpy(buffer, text, size_t(n));
    buffer[n] = 0;
    return std::strcmp(buffer, ".notdef") == 0 ? 2 : 1;
}

// Gives the glyph's advance in character space; the points are scratch and are dropped. The static
// buffers are shared by all calls, so it must not run on two threads at once.
int32_t PS_RunCharString(PsFontRecord* r, const char* glyphName) {
    if (!r || !r->info) return 0;
    static int32_t points[PS_GLYPH_POINTS][2];
    static uint8_t kinds[PS_GLYPH_POINTS];
    int32_t count = 0, width[2] = {0, 0};
    if (r->info->charstringType == 2) g_psCharStr.font.composite[0] = 0;
    runGlyph(r, glyphName, points, kinds, &count, width, 1);
    return width[0];
}

// Appends the glyph's points after the q->pointCount already there and returns the new total, or
// -1. A glyph whose charstring fails adds no points but is not an error.
int32_t PS_GlyphOutline(PsFontRecord* r, const char* glyphName, PsOutlineRequest* q) {
    if (!r || !r->info || !q || !q->points || !q->kinds || q->pointCount < 0) return -1;
    // The interpreters write up to a glyph's limit: a smaller maximum gets a buffer of its own.
    // Only the points they write are read, so the buffer is not cleared first.
    std::unique_ptr<int32_t[]> pts(new int32_t[size_t(PS_GLYPH_POINTS) * 2 + size_t(q->pointCount) * 2]);
    std::unique_ptr<uint8_t[]> kindsBlock(new uint8_t[size_t(PS_GLYPH_POINTS) + size_t(q->pointCount)]);
    uint8_t* kinds = kindsBlock.get();
    auto* buffer = reinterpret_cast<int32_t(*)[2]>(pts.get());
    int32_t count = 0, width[2] = {0, 0};
    PsCharFont& f = g_psCharStr.font;
    // Clears a flag left by an earlier glyph. A nested request leaves it alone, since it belongs
    // to the outer glyph.
    if (!q->nested) f.composite[0] = 0;
    if (runGlyph(r, glyphName, buffer, kinds, &count, width, 0) != 0) count = 0;
    // The parts are copied to locals first, because running the base and accent uses the same
    // global font state.
    if (!q->nested && r->info->charstringType == 2 && f.composite[0]) {
        // The composite endchar: base glyph, then the accent moved by (adx, ady).
        const int32_t achar = f.composite[1], bchar = f.composite[2], adx = f.composite[3], ady = f.composite[4];
        count = 0;
        const char* base = PS_StandardGlyphName(bchar);
        const char* accent = PS_StandardGlyphName(achar);
        if (base && runGlyph(r, base, buffer, kinds, &count, width, 0) != 0) count = 0;
        if (count > 0 && accent) {
            // The accent's points follow the base's: after a base of 40 points, an accent of 25
            // fills 40 to 64, and only those are moved. If the accent fails, the base stays alone.
            const int32_t from = count;
            if (runGlyph(r, accent, buffer, kinds, &count, width, 0) != 0) count = from;
            for (int32_t i = from; i < count; ++i) buffer[i][0] += adx, buffer[i][1] += ady;
        }
        // Set again after the component runs, so the flag still tells that this glyph was a
        // composite.
        f.composite[0] = 1;
    }
    const int32_t start = q->pointCount;
    if (q->wantPath && count > 0) {
        PsPath* path = PS_NewPath();
        if (!path) return -1;
        for (int32_t i = 0; i < count; ++i) {
            // A path has to start with a move, so one is added at the first point when the
            // charstring did not begin with it.
            if (i == 0 && kinds[0] != PS_PT_MOVE) PS_PathAddPoint(path, 0, float(buffer[0][0]), float(buffer[0][1]), 0, 1);
            PS_PathAddPoint(path, kinds[i], float(buffer[i][0]), float(buffer[i][1]), 0, 1);
        }
        PS_PathFlatten(path);
        const int32_t n = path->pointCount;
        // Checked after flattening, since curves turn into more points. On overflow nothing is
        // written and pointCount stays.
        if (start + n > q->maxPoints) {
            PS_FreePath(path);
            return -1;
        }
        for (int32_t i = 0; i < n; ++i) {
            float x, y;
            const int32_t kind = PS_PathGetPoint(path, i, &x, &y, 1);
            q->points[start + i][0] = int32_t(x);
            q->points[start + i][1] = int32_t(y);
            // After flattening only moves (0) and lines (1) are told apart.
            q->kinds[start + i] = kind == 0 ? 0 : 1;
        }
        PS_FreePath(path);
        q->pointCount = start + n;
        return q->pointCount;
    }
    // Copies what fits even when the call then fails: with room for 100, 90 used and 25 new, 10
    // are copied, -1 is returned and pointCount stays 90.
    const int32_t keep = count < q->maxPoints - start ? count : q->maxPoints - start;
    for (int32_t i = 0; i < keep && i >= 0; ++i) {
        q->points[start + i][0] = buffer[i][0];
        q->points[start + i][1] = buffer[i][1];
        q->kinds[start + i] = kinds[i];
    }
    if (start + count > q->maxPoints) return -1;
    q->pointCount = start + count;
    return q->pointCount;
}

// The result is 1 whether or not a procedure ran, so it tells the caller nothing about success.
// Unlike glyphCharString, a name that is not found does not fall back to ".notdef"; only a null or
// empty name does.
int PS_Type3GlyphProc(PsFontRecord* r, const char* glyphName) {
    // PDF Type 3 glyph procedures run through the PDF reader's content streams: without a
    // procedure stream in the record there is nothing to run.
    if (!r || !r->glyphDict || r->glyphDict->type != PS_TDICT) return 1;
    PsObject key, proc;
    PS_MakeName(&key, glyphName && *glyphName ? glyphName : ".notdef");
    if (PS_DictGet(PS_DictOf(r->glyphDict), &key, &proc) != 0) return 1;
    if (proc.type != PS_TFILE) return 1;
    // Changes the local copy only; the dictionary's entry keeps its attributes.
    proc.attr |= PS_AEXEC;
    PS_RunObject(&proc);
    return 1;
}
