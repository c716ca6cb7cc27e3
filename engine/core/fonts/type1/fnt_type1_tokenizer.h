// The byte stream over a font program and the token scanner of Type 1 programs: names,
// numbers, strings, hex strings, brackets; eexec decryption in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::fnt {

struct ProgramStream {
    uint8_t* start;
    uint8_t* cursor;
    uint8_t* end;
    bool closed;
    bool atEnd;   // the last read gave -1
};

void StreamOpen(ProgramStream* s, uint8_t* start, size_t length);
int32_t StreamNext(ProgramStream* s);   // -1 at the end
void StreamBack(ProgramStream* s);
void StreamSeek(ProgramStream* s, size_t offset);
size_t StreamRead(ProgramStream* s, uint8_t* out, size_t n);
void StreamClose(ProgramStream* s);

enum : int32_t {
    kTokEnd = -1, kTokBadString = -3, kTokNoRoom = 0, kTokCloseParen = 2, kTokCloseAngle = 4,
    kTokOpenBrace = 5, kTokCloseBrace = 6, kTokOpenBracket = 7, kTokCloseBracket = 8,
    kTokName = 9, kTokLiteral = 10, kTokInteger = 11, kTokReal = 12, kTokHexString = 14,
    kTokString = 15, kTokImmediate = 16,
};

struct Token {
    int32_t kind;
    uint8_t* text;
    int32_t length;
    int32_t integer;
    float real;
    bool overflow;
};

// Tokens are written at the free position of the work area; at least kTokenReserve bytes
// must be free before each one, and nothing is ever written past the area's size.
enum { kTokenReserve = 128 };
struct TokenState {
    ProgramStream* stream;
    uint8_t* area;
    size_t size;
    size_t free;
    Token token;
};

void NextToken(TokenState* t);
// Token text equality.
bool TokenIs(const Token& t, const char* text);
// 0, or 2 when the input ends before the encrypted part.
int32_t StartEexec(ProgramStream* s, bool segmented);

// Powers of ten as the tokenizer computes them.
double PowerOfTen(int32_t exponent);

} // namespace vx::fnt
