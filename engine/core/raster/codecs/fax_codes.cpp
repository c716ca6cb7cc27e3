// Code tables of one- and two-dimensional fax coding, written as bit strings and turned
// into rows and lookups by the compiler: no work and no written pages at load time.
#include "fax_codes.h"

namespace vx::fax {
namespace {

// The strings are the only source of the codes: Make turns each into a number and a length, and
// the Tables constructor derives from those rows the lookups that decoders index with the next
// bits of the input. An encoder goes the other way, picking a row by run length. A string's
// position is its meaning, so inserting or reordering one shifts the run of those after it.
constexpr const char* kWhiteTermBits[64] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100",
    "00111", "01000", "001000", "000011", "110100", "110101", "101010", "101011", "0100111",
    "0001100", "0001000", "0010111", "0000011", "0000100", "0101000", "0101011", "0010011",
    "0100100", "0011000", "00000010", "00000011", "00011010", "00011011", "00010010",
    "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001",
    "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101",
    "01011000", "01011001", "01011010", "01011011", "01001010", "01001011", "00110010",
    "00110011", "00110100"};
constexpr const char* kWhiteMakeupBits[27] = {
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101",
    "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100",
    "011010101", "011010110", "011010111", "011011000", "011011001", "011011010", "011011011",
    "010011000", "010011001", "010011010", "011000", "010011011"};
constexpr const char* kBlackTermBits[64] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100",
    "0000100", "0000101", "0000111", "00000100", "00000111", "000011000", "0000010111",
    "0000011000", "0000001000", "00001100111", "00001101000", "00001101100", "00000110111",
    "00000101000", "00000010111", "00000011000", "000011001010", "000011001011",
    "000011001100", "000011001101", "000001101000", "000001101001", "000001101010",
    "000001101011", "000011010010", "000011010011", "000011010100", "000011010101",
    "000011010110", "000011010111", "000001101100", "000001101101", "000011011010",
    "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100",
    "000000110111", "000000111000", "000000100111", "000000101000", "000001011000",
    "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111"};
constexpr const char* kBlackMakeupBits[27] = {
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011",
    "000000110100", "000000110101", "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
constexpr const char* kExtMakeupBits[13] = {
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

// Leading zeros survive only in the length: "000111" gives code 7 with 6 bits.
constexpr Code Make(int32_t run, const char* bits) {
    Code c{run, 0, 0};
    for (const char* b = bits; *b; ++b, ++c.bits) c.code = uint16_t(c.code << 1 | (*b == '1'));
    return c;
}

struct Tables {
    Code whiteTerm[64]{}, blackTerm[64]{}, whiteMakeup[27]{}, blackMakeup[27]{}, ext[13]{};
    RunEntry white[8192]{}, black[8192]{};
    ModeEntry modes[256]{};

    // Writes the entry at every index whose top bits are the code, so the bits after it do not
    // matter. White run 2, "0111", has shift 9 and takes indexes 3584 to 4095. Codes may have at
    // most 13 bits, and none may begin another, or the later Fill silently overwrites the earlier
    // one.
    static constexpr void Fill(RunEntry* t, const Code& c, int16_t run, uint8_t makeup) {
        int shift = 13 - c.bits;
        for (int i = 0; i < (1 << shift); ++i) t[(c.code << shift) | i] = {run, c.bits, makeup};
    }
    constexpr void Build(RunEntry* t, const Code* term, const Code* makeup) {
        // Bit patterns that no code claims keep this negative run, on which the decoders stop
        // without advancing.
        for (int i = 0; i < 8192; ++i) t[i] = {kRunInvalid, 0, 0};
        for (int i = 0; i < 64; ++i) Fill(t, term[i], int16_t(term[i].run), 0);
        for (int i = 0; i < 27; ++i) Fill(t, makeup[i], int16_t(makeup[i].run), 1);
        for (int i = 0; i < 13; ++i) Fill(t, ext[i], int16_t(ext[i].run), 1);
        // Takes indexes 2 and 3 only; 0 and 1, with twelve or more zeros, stay kRunInvalid. The
        // decoders therefore test for eleven zeros themselves on either negative run.
        Fill(t, Make(0, "000000000001"), kRunEol, 0);
    }
    // Same prefix filling over 8 bits: "011" has shift 5 and takes indexes 96 to 127.
    constexpr void Mode(const char* bits, uint8_t mode) {
        Code c = Make(0, bits);
        int shift = 8 - c.bits;
        for (int i = 0; i < (1 << shift); ++i) modes[(c.code << shift) | i] = {mode, c.bits};
    }
    constexpr Tables() {
        for (int i = 0; i < 64; ++i) {
            whiteTerm[i] = Make(i, kWhiteTermBits[i]);
            blackTerm[i] = Make(i, kBlackTermBits[i]);
        }
        for (int i = 0; i < 27; ++i) {
            // Index 0 is run 64 and index 26 is run 1728, matching the m - 1 used by PutRun.
            whiteMakeup[i] = Make(64 * (i + 1), kWhiteMakeupBits[i]);
            blackMakeup[i] = Make(64 * (i + 1), kBlackMakeupBits[i]);
        }
        // Must come before both Build calls, which read ext. Rows still zero would have length 0,
        // and Fill would then spread a zero-length make-up entry over the whole lookup.
        for (int i = 0; i < 13; ++i) ext[i] = Make(1792 + 64 * i, kExtMakeupBits[i]);
        Build(white, whiteTerm, whiteMakeup);
        Build(black, blackTerm, blackMakeup);
        // After the nine codes below, only indexes 0 to 3, six or more leading zeros, are still
        // escapes.
        for (auto& m : modes) m = {kModeEscape, 8};
        Mode("1", kModeV0);
        Mode("011", kModeVR1);
        Mode("010", kModeVL1);
        Mode("001", kModeHorizontal);
        Mode("0001", kModePass);
        Mode("000011", kModeVR2);
        Mode("000010", kModeVL2);
        Mode("0000011", kModeVR3);
        Mode("0000010", kModeVL3);
    }
};

// Being constexpr, a code too long for its lookup gives a negative shift and stops the build;
// overlapping codes are not caught.
constexpr Tables g_tables;

} // namespace

// The extern declarations in the header give these const pointers external linkage, so the include
// is needed even though nothing here would fail to compile over linkage alone.
const Code* const kWhiteTerm = g_tables.whiteTerm;
const Code* const kBlackTerm = g_tables.blackTerm;
const Code* const kWhiteMakeup = g_tables.whiteMakeup;
const Code* const kBlackMakeup = g_tables.blackMakeup;
const Code* const kExtMakeup = g_tables.ext;
// Eleven zeros and a 1: value 1 in 12 bits.
const Code kEol = {0, 12, 1};
// Indexed by the top 13 bits of a 32-bit peek, v >> 19.
const RunEntry* const kWhiteLookup = g_tables.white;
const RunEntry* const kBlackLookup = g_tables.black;
// Indexed by the top 8 bits, v >> 24.
const ModeEntry* const kModeLookup = g_tables.modes;
} // namespace vx::fax
