// The Word 97 reader's token buffer: one array of tokens reused for every batch, appended
// whole when it fills or a state flushes it, and the font stack of the open groups.
#include "wrd97.h"

#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace txt::w97 {

TokenBuffer* BufCreate(void* source) {
    auto* b = static_cast<TokenBuffer*>(RMM_Calloc(1, sizeof(TokenBuffer)));
    if (!b) return nullptr;
    b->tokens = static_cast<EtxToken*>(RMM_Calloc(kTokens, sizeof(EtxToken)));
    if (!b->tokens) {
        RMM_Free(b);
        return nullptr;
    }
    b->source = source;
    return b;
}

void BufFree(TokenBuffer* b) {
    if (!b) return;
    RMM_Free(b->tokens);
    RMM_Free(b);
}

void Flush(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (!b || b->count == 0) return;
    ETX_SrcAppendTokens(b->source, b->tokens, b->count);
    b->stepCount += b->count;
    b->count = 0;
}

namespace {

EtxToken& Next(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (b->count == kTokens) Flush(r);
    EtxToken& t = b->tokens[b->count++];
    t = EtxToken{};
    return t;
}

}  // namespace

void Word(Reader* r, int32_t id) {
    EtxToken& t = Next(r);
    t.id = id;
    t.number = kNoParameter;
}

void Value(Reader* r, int32_t id, int32_t value) {
    EtxToken& t = Next(r);
    t.id = id;
    t.number = int16_t(value);
}

void Text(Reader* r, const void* bytes, int32_t length) {
    if (length < 1) length = bytes ? int32_t(std::strlen(static_cast<const char*>(bytes))) : 0;
    if (length < 1) return;
    EtxToken& t = Next(r);
    t.id = ETX_TOKEN_TEXT;
    t.text = bytes;
    t.length = length;
    t.number = -1;
}

void Wide(Reader* r, const void* units, int32_t count) {
    if (count < 1) return;
    EtxToken& t = Next(r);
    t.id = ETX_TOKEN_UNICODE;
    t.text = units;
    t.length = count;
    t.number = -1;
}

void GroupStart(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (b->fontDepth < kFontStack) b->fonts[b->fontDepth] = b->font;
    ++b->fontDepth;
    Word(r, ETX_TOKEN_GROUP_START);
}

void GroupEnd(Reader* r) {
    TokenBuffer* b = r->buffer;
    if (b->fontDepth > 0 && --b->fontDepth < kFontStack) b->font = b->fonts[b->fontDepth];
    Word(r, ETX_TOKEN_GROUP_END);
}

}  // namespace txt::w97
