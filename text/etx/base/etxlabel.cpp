// Number labels.
#include "etxlabel.h"

#include "vx/rmm.h"

#include <cctype>
#include <cstring>
#include <string>

namespace etx {

namespace {

// Turns a number into a label: the text is built in a std::string, and Dup copies it to library
// memory for the caller, so a failed allocation gives NULL in every style. Letters and symbols
// share Bijective and differ only in the alphabet, while the two roman styles share Roman.
char* Dup(const std::string& s) {
    auto* p = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, "etxlabel.c", __LINE__));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Bijective base-k digits over the alphabet: 1..k one digit, k+1 two, and so on.
std::string Bijective(int32_t n, const char* alphabet, int32_t k) {
    std::string out;
    while (n > 0) {
        // Taking one off first makes the digits run from 1 to k with no zero: 28 with 26 letters
        // gives 27 % 26 = 1, B, then 1 becomes 0, A, so AB.
        --n;
        out.insert(out.begin(), alphabet[n % k]);
        n /= k;
    }
    return out;
}

char* Roman(int16_t n, bool lower) {
    if (n < 1) return nullptr;
    static const char* kHundreds[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
    static const char* kTens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
    static const char* kUnits[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    std::string s;
    const int32_t thousands = n / 1000;
    // Four and more thousands have no numeral here.
    if (thousands >= 1 && thousands <= 3) s.append(size_t(thousands), 'M');
    // 1994 gives M, then CM, XC and IV; a zero digit adds an empty string.
    s += kHundreds[(n / 100) % 10];
    s += kTens[(n / 10) % 10];
    s += kUnits[n % 10];
    if (lower)
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return Dup(s);
}

}  // namespace

char* EtxLabelDecimal(int16_t n) { return Dup(n < 1 ? std::string() : std::to_string(n)); }
char* EtxLabelUpperLetters(int16_t n) { return Dup(Bijective(n, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26)); }
char* EtxLabelLowerLetters(int16_t n) { return Dup(Bijective(n, "abcdefghijklmnopqrstuvwxyz", 26)); }
char* EtxLabelUpperRoman(int16_t n) { return Roman(n, false); }
char* EtxLabelLowerRoman(int16_t n) { return Roman(n, true); }
char* EtxLabelSymbols(int16_t n) { return Dup(Bijective(n, "*\x86\x87\xA7", 4)); }

}  // namespace etx
