// The standard security handler's file key, user-password check and per-object key (RC4,
// revisions 2 and 3).
#include <cstring>

#include "pdf.h"
#include "psmd5.h"
#include "psrc4.h"

namespace {
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
}

int32_t pdf_ComputeFileKey(const PdfSecurityInput* in, const unsigned char* password, int32_t passwordLength,
                           unsigned char key[16]) {
    if (!in || (in->r != 2 && in->r != 3)) return 0;
    int32_t n;
    if (in->v == 1) n = 5;
    else if (in->v == 2 || in->v == 3) n = in->lengthBits > 0 ? in->lengthBits / 8 : 5;
    else return 0;
    if (n < 5) n = 5;
    if (n > 16) n = 16;
    unsigned char padded[32];
    if (!password || passwordLength < 0) passwordLength = 0;
    const int32_t take = passwordLength < 32 ? passwordLength : 32;
    if (take) std::memcpy(padded, password, size_t(take));
    std::memcpy(padded + take, kPadding, size_t(32 - take));
    PsMd5* m = PS_Md5New();
    if (!m) return 0;
    PS_Md5Update(m, padded, 32);
    if (in->o && in->oLength > 0) PS_Md5Update(m, in->o, size_t(in->oLength));
    if (in->hasP) {
        const unsigned char p[4] = {static_cast<unsigned char>(in->p), static_cast<unsigned char>(in->p >> 8),
                                    static_cast<unsigned char>(in->p >> 16),
                                    static_cast<unsigned char>(in->p >> 24)};
        PS_Md5Update(m, p, 4);
    }
    if (in->id && in->idLength > 0) PS_Md5Update(m, in->id, size_t(in->idLength));
    unsigned char digest[16];
    PS_Md5Final(m, digest);
    if (in->r == 3)
        for (int k = 0; k < 50; ++k)
            if (!PS_Md5(digest, size_t(n), digest)) return 0;
    std::memcpy(key, digest, size_t(n));
    return n;
}

int pdf_CheckUserKey(const PdfSecurityInput* in, const unsigned char* key, int32_t n) {
    if (!in || !in->u || n < 1 || n > 16) return 1;
    PsRc4State st;
    if (in->r == 2) {
        if (in->uLength < 32) return 1;
        unsigned char u[32];
        std::memcpy(u, in->u, 32);
        PS_Rc4Init(key, n, &st);
        PS_Rc4Crypt(u, 32, &st);
        return std::memcmp(u, kPadding, 32) == 0 ? 0 : 1;
    }
    if (in->r == 3) {
        if (in->uLength < 16) return 1;
        PsMd5* m = PS_Md5New();
        if (!m) return 1;
        PS_Md5Update(m, kPadding, 32);
        if (in->id && in->idLength > 0) PS_Md5Update(m, in->id, size_t(in->idLength));
        unsigned char x[16];
        PS_Md5Final(m, x);
        for (int i = 0; i <= 19; ++i) {
            unsigned char k[16];
            for (int32_t b = 0; b < n; ++b) k[b] = static_cast<unsigned char>(key[b] ^ i);
            PS_Rc4Init(k, n, &st);
            PS_Rc4Crypt(x, 16, &st);
        }
        return std::memcmp(x, in->u, 16) == 0 ? 0 : 1;
    }
    return 1;
}

int32_t pdf_ObjectKey(const unsigned char* fileKey, int32_t n, int32_t object, int32_t generation,
                      unsigned char out[16]) {
    if (n < 1 || n > 16) return 0;
    unsigned char buf[21];
    std::memcpy(buf, fileKey, size_t(n));
    buf[n] = static_cast<unsigned char>(object);
    buf[n + 1] = static_cast<unsigned char>(object >> 8);
    buf[n + 2] = static_cast<unsigned char>(object >> 16);
    buf[n + 3] = static_cast<unsigned char>(generation);
    buf[n + 4] = static_cast<unsigned char>(generation >> 8);
    if (!PS_Md5(buf, size_t(n + 5), out)) return 0;
    return n + 5 < 16 ? n + 5 : 16;
}
