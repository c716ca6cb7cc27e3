// RC4 for the PDF standard security handler: the cipher state and the decrypting stream.
#pragma once
#include <cstdint>

struct PsStream;

struct PsRc4State {
    unsigned char s[256];
    unsigned char i, j;
};

void PS_SwapBytes(unsigned char* a, unsigned char* b);
// The key schedule over n key bytes (n from 1 to 256); the state starts at i = j = 0.
void PS_Rc4Init(const unsigned char* key, int32_t n, PsRc4State* state);
// Encrypts or decrypts in place; the state advances.
void PS_Rc4Crypt(unsigned char* data, int32_t length, PsRc4State* state);
// A decoding stream (kind 7) over source with a copy of state, kept also to restart from
// when the stream is positioned anywhere but where its source stands.
PsStream* PS_OpenRC4Stream(PsStream* source, const PsRc4State* state, int mode);
