// Type 1 font programs (inputs starting with "%!") through "type1.ps" into font records and
// their glyphs' outlines; otherwise raw charstrings through both interpreters, with random Subrs (Type 1, encrypted or not),
// local and global subroutine tables (Type 2) and a few OtherSubrs procedures: every run ends
// with its points inside the glyph limit, its subroutine nesting bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FFs.h"
#include "exec.h"
#include "limits.h"
#include "ops.h"
#include "pstype1.h"

namespace {
// The input cut into pieces at each "\xff\x00\xff" marker: the charstring, then subroutines.
std::vector<std::vector<uint8_t>> pieces(const uint8_t* data, size_t size) {
    // There is one piece from the start, so parts[0] exists even for empty input. At most 40
    // pieces are made, the charstring and 39 subroutines; later markers stay as data.
    std::vector<std::vector<uint8_t>> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 2 < size && data[i] == 0xFF && data[i + 1] == 0 && data[i + 2] == 0xFF && out.size() < 40) {
            out.emplace_back();
            // With the loop's own step this skips the three marker bytes, so 0E FF 00 FF 0B gives
            // the pieces 0E and 0B.
            i += 2;
            continue;
        }
        out.back().push_back(data[i]);
    }
    return out;
}

// Builds an executable array from operator names, returning 1 on failure. With n = 0 names is not
// read and may be null.
int procedure(PsObject* out, const char* const* names, int n) {
    if (PS_MakeArray(out, PS_AEXEC, n) != 0) return 1;
    for (int i = 0; i < n; ++i) {
        PsObject op;
        if (PS_LoadStr(names[i], &op) != 0 || PS_ArrayPut(out, i, &op) != 0) return 1;
    }
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    psi_limits::vmBudgetBytes = 32LL << 20;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    PS_InitSystemDict();
    if (size > 2 && data[0] == '%' && data[1] == '!') {
        PS_SetFileFolders(nullptr, PSI_DATA_DIR);
        PsObject f;
        PS_MakeFile(&f, PS_OpenStringStream(data, int32_t(size)));
        // No argument of the loader carries the stream; the operand stack is what hands it over.
        PS_Push(&f);
        c->deadlineMs = PS_ClockMs() + 2000;
        if (PsFontRecord* r = PS_LoadType1Font("FontFile", nullptr, "F1", "Fuzzed")) {
            static int32_t pts[400][2];
            static uint8_t kinds[400];
            char name[48];
            // A step of 7 samples 37 of the 256 codes, and the codes alternate between even and
            // odd, so both values of code & 1 are used.
            for (int code = 0; code < 256; code += 7) {
                if (PS_GlyphNameOf(r, code, name, sizeof name) == 0) continue;
                PS_RunCharString(r, name);
                PsOutlineRequest q{400, kinds, pts, code & 1, 0, 0};
                PS_GlyphOutline(r, name, &q);
            }
            PS_FreeFontRecord(r);
        }
        PS_SetFileFolders(nullptr, nullptr);
        PS_ResetCharFont();
        PS_EndContext(c);
        return 0;
    }
    const uint8_t mode = data[0];
    auto parts = pieces(data + 1, size - 1);
    PS_ResetCharFont();
    PsCharFont& f = g_psCharStr.font;
    // Bit 1 gives -1, otherwise the high four bits give 0 to 4. Mode 0x48 means Type 1, lenIV 4
    // and, through bit 3, a charstring decrypted here first.
    f.lenIV = (mode & 2) ? -1 : (mode >> 4) % 5;
    const size_t subrCount = parts.size() - 1;
    std::vector<uint8_t> joined;
    // The subroutines are kept twice, as an array of strings and as one joined block with offsets.
    // Pieces of 3 and 5 bytes give offsets 0, 3, 8, so piece i lies between entries i and i + 1.
    std::vector<uint32_t> offsets{0};
    if (PS_MakeArray(&f.subrs, 0, int32_t(subrCount)) == 0) {
        for (size_t i = 0; i < subrCount; ++i) {
            PsObject s;
            PS_MakeString(&s, parts[i + 1].data(), int32_t(parts[i + 1].size()));
            PS_ArrayPut(&f.subrs, int32_t(i), &s);
            joined.insert(joined.end(), parts[i + 1].begin(), parts[i + 1].end());
            offsets.push_back(uint32_t(joined.size()));
        }
    }
    // OtherSubrs 4..7: {add} {pop} {} {dup}; 0..3 run natively.
    static const char* const kAdd[] = {"add"}, *const kPop[] = {"pop"}, *const kDup[] = {"dup"};
    if (PS_MakeArray(&f.otherSubrs, 0, 8) == 0) {
        PsObject p;
        if (procedure(&p, kAdd, 1) == 0) PS_ArrayPut(&f.otherSubrs, 4, &p);
        if (procedure(&p, kPop, 1) == 0) PS_ArrayPut(&f.otherSubrs, 5, &p);
        if (procedure(&p, nullptr, 0) == 0) PS_ArrayPut(&f.otherSubrs, 6, &p);
        if (procedure(&p, kDup, 1) == 0) PS_ArrayPut(&f.otherSubrs, 7, &p);
    }
    // These tables point into joined and offsets, so neither vector may grow or go away while the
    // font uses them.
    f.localSubrs = {joined.data(), offsets.data(), int32_t(subrCount), uint32_t(joined.size())};
    f.globalSubrs = f.localSubrs;
    if (PsObject* sys = PS_SystemDict()) f.fontDict = *sys;

    // Static arrays keep points from earlier runs, so only the first count entries mean anything.
    static int32_t points[PS_GLYPH_POINTS][2];
    static uint8_t kinds[PS_GLYPH_POINTS];
    int32_t stack[PS_T2_STACK], count = 0, operands = 0, current[2] = {0, 0}, width[2] = {0, 0};
    std::vector<uint8_t> charstring = parts[0];
    if (!(mode & 1) && f.lenIV >= 0 && (mode & 8)) {
        std::vector<uint8_t> plain(charstring.size() + 10);
        if (PS_DecryptCharString(charstring.data(), plain.data(), int32_t(charstring.size()), f.lenIV) == 0) {
            // Decryption drops the lenIV leading bytes: 20 bytes with lenIV 4 leave 16. If it
            // fails, the bytes are run as they came.
            plain.resize(charstring.size() - size_t(f.lenIV));
            charstring = plain;
        }
    }
    const int widthOnly = (mode >> 2) & 1;
    if (mode & 1)
        PS_RunType2CharString(charstring.data(), int32_t(charstring.size()), &count, points, kinds, &operands, stack,
                              current, width, widthOnly);
    else
        PS_RunType1CharString(charstring.data(), int32_t(charstring.size()), &count, points, kinds, &operands, stack,
                              current, width, widthOnly);
    if (count < 0 || count > PS_GLYPH_POINTS || operands < 0 || operands > PS_T2_STACK) abort();
    for (int32_t i = 0; i < count; ++i)
        if (kinds[i] > PS_PT_CURVE) abort();
    // The font is global and still points at this function's vectors, so it is reset before they
    // are destroyed.
    PS_ResetCharFont();
    PS_EndContext(c);
    return 0;
}
