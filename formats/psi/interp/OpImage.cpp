// image, imagemask and colorimage: the painting family's image operators over the image
// painter. Until the painter is there, a stand-in checks the operands and consumes the data
// each source would give, painting nothing, so that the program reads on past the image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "FFs.h"
#include "cspace.h"
#include "exec.h"
#include "gfx.h"

int (*PS_PaintImage)(int kind, int inlineFlag) = nullptr;

namespace {
int fail(int code) {
    PS_SetError(code);
    return 1;
}
bool isNumber(const PsObject* o) { return o->type == PS_TINT || o->type == PS_TREAL; }
bool isSource(const PsObject* o) {
    return o->type == PS_TSTRING || o->type == PS_TFILE || (o->type == PS_TARRAY && (o->attr & PS_AEXEC));
}
bool integerOf(const PsObject* o, int64_t* out) {
    if (o->type == PS_TINT) *out = o->v.i;
    else if (o->type == PS_TREAL && std::fabs(o->v.r) < 1e15f && o->v.r == std::trunc(o->v.r)) *out = int64_t(o->v.r);
    else return false;
    return true;
}

// Bytes one source gives for the whole image, and calls of a data procedure: the stand-in
// never takes more (a procedure giving a byte a call for a huge image would run for minutes).
constexpr int64_t kImageBytesMax = int64_t(256) << 20;
constexpr int32_t kImageCallsMax = 1 << 20;

// Takes `want` bytes from a source: a string is its own data (used again for every row); a
// procedure is called until it has given them or gives an empty string; a file is read.
int consume(const PsObject& source, int64_t want) {
    if (want <= 0 || source.type == PS_TSTRING) return 0;
    if (source.type == PS_TFILE) {
        PsStream* s = PS_StreamOf(&source);
        unsigned char buf[4096];
        while (want > 0 && s) {
            const int32_t n = s->read(s, buf, int32_t(std::min<int64_t>(want, sizeof buf)));
            if (n <= 0) break;
            want -= n;
        }
        return 0;
    }
    PsObject proc = source;
    for (int32_t calls = 0; want > 0 && calls < kImageCallsMax; ++calls) {
        const int32_t before = PS_StackCount(&g_ps->ostack);
        PS_RunObject(&proc);
        if (g_ps->error) return 1;
        PsObject* top;
        if (PS_StackCount(&g_ps->ostack) <= before || PS_GetOperand(&top, 0) != 0) return fail(PSE_STACKUNDERFLOW);
        if (top->type != PS_TSTRING) return fail(PSE_TYPECHECK);
        const int32_t n = top->length;
        PS_Pop(1);
        if (n == 0) break;
        want -= n;
    }
    return 0;
}

int standIn(int kind) {
    PsObject* top;
    if (PS_GetOperand(&top, 0) != 0) return 1;
    int64_t width = 0, height = 0, bits = 1;
    int32_t components = 1, popCount = 5;
    bool multiple = false;
    PsObject sources[PS_CS_CELLS];
    int32_t sourceCount = 1;
    if (kind != 2 && top->type == PS_TDICT) {
        PsDict* d = PS_DictOf(top);
        PsObject w, h, b, src, multi, dec;
        if (PS_DictGetStr(d, "Width", &w) != 0 || PS_DictGetStr(d, "Height", &h) != 0 ||
            PS_DictGetStr(d, "DataSource", &src) != 0 || PS_DictGetStr(d, "ImageMatrix", &dec) != 0)
            return fail(PSE_UNDEFINED);
        if (!integerOf(&w, &width) || !integerOf(&h, &height)) return fail(PSE_TYPECHECK);
        if (kind == 0) {
            if (PS_DictGetStr(d, "BitsPerComponent", &b) != 0) return fail(PSE_UNDEFINED);
            if (!integerOf(&b, &bits)) return fail(PSE_TYPECHECK);
            components = std::max<int32_t>(1, PS_ColorSpaceComponents(PS_FillSpace(PS_GS())));
        }
        multiple = PS_DictGetStr(d, "MultipleDataSources", &multi) == 0 && multi.type == PS_TBOOL && multi.v.i;
        if (multiple) {
            if (src.type != PS_TARRAY || src.length < components || components > PS_CS_CELLS) return fail(PSE_RANGECHECK);
            sourceCount = components;
            for (int32_t i = 0; i < components; ++i) PS_ArrayGet(&src, i, &sources[i]);
        } else {
            sources[0] = src;
        }
        popCount = 1;
    } else if (kind == 2) {
        PsObject *nc, *mf;
        if (PS_GetOperand(&nc, 0) != 0 || PS_GetOperand(&mf, 1) != 0) return 1;
        int64_t n;
        if (!integerOf(nc, &n) || mf->type != PS_TBOOL) return fail(PSE_TYPECHECK);
        if (n != 1 && n != 3 && n != 4) return fail(PSE_RANGECHECK);
        components = int32_t(n);
        multiple = mf->v.i != 0;
        sourceCount = multiple ? components : 1;
        for (int32_t i = 0; i < sourceCount; ++i) {
            PsObject* s;
            if (PS_GetOperand(&s, 2 + (sourceCount - 1 - i)) != 0) return 1;
            sources[i] = *s;
        }
        PsObject *m, *b, *h, *w;
        const int32_t at = 2 + sourceCount;
        if (PS_GetOperand(&m, at) != 0 || PS_GetOperand(&b, at + 1) != 0 || PS_GetOperand(&h, at + 2) != 0 ||
            PS_GetOperand(&w, at + 3) != 0)
            return 1;
        if (!PS_IsMatrixArray(m, 0) || !integerOf(b, &bits) || !integerOf(h, &height) || !integerOf(w, &width))
            return fail(PSE_TYPECHECK);
        popCount = at + 4;
    } else {
        PsObject *src, *m, *b, *h, *w;
        if (PS_GetOperand(&src, 0) != 0 || PS_GetOperand(&m, 1) != 0 || PS_GetOperand(&b, 2) != 0 ||
            PS_GetOperand(&h, 3) != 0 || PS_GetOperand(&w, 4) != 0)
            return 1;
        if (!PS_IsMatrixArray(m, 0) || !integerOf(h, &height) || !integerOf(w, &width)) return fail(PSE_TYPECHECK);
        if (kind == 1) {
            if (b->type != PS_TBOOL) return fail(PSE_TYPECHECK);
        } else if (!isNumber(b) || !integerOf(b, &bits)) {
            return fail(PSE_TYPECHECK);
        }
        sources[0] = *src;
    }
    if (kind == 1) bits = 1;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12) return fail(PSE_RANGECHECK);
    if (width < 0 || height < 0) return fail(PSE_RANGECHECK);
    for (int32_t i = 0; i < sourceCount; ++i)
        if (!isSource(&sources[i])) return fail(PSE_TYPECHECK);
    const int64_t perSample = multiple ? 1 : components;
    const int64_t rowBytes = (std::min<int64_t>(width, 1 << 24) * bits * perSample + 7) / 8;
    const int64_t want = std::min(kImageBytesMax, rowBytes * std::min<int64_t>(height, 1 << 24));
    // The operands go only when every source has given its data.
    for (int32_t i = 0; i < sourceCount; ++i)
        if (consume(sources[i], want) != 0) return 1;
    return PS_Pop(popCount);
}

int paint(int kind) {
    if (PS_PaintImage) return PS_PaintImage(kind, 0);
    return standIn(kind);
}
int opImage(int) { return paint(0); }
int opImagemask(int) {
    g_ps->imageMask = 1;
    const int r = paint(1);
    g_ps->imageMask = 0;
    return r;
}
int opColorimage(int) { return paint(2); }

const PsHandlerEntry kImage[] = {{86, opImage}, {87, opImagemask}, {267, opColorimage}};
}  // namespace

int PS_RegisterImageOps(PsHandlerEntry* out, int32_t capacity) {
    const int32_t n = int32_t(sizeof kImage / sizeof kImage[0]);
    if (capacity < n) return 0;
    std::memcpy(out, kImage, sizeof kImage);
    return n;
}
