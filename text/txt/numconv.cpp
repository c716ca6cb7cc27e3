// Number conversions for list numbering.
#include "numconv.h"

#include "vx/msg.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace txt {

namespace {

// The engine's language files: the string family the formatted-text library reads its number
// words from too.
constexpr int32_t kLanguageFamily = 0;
// What the look-up compares a loaded word with: a match counts as no word at all, and digits are
// written.
constexpr const char* kMissingText = "[string not available]";

// Entry 0 is empty, so zero has to be handled before a look-up here; CardinalWords writes "Zero"
// itself.
const char* const kUnits[20] = {"",        "one",     "two",       "three",    "four",     "five",    "six",
                                "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
                                "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
const char* const kUnitOrdinals[20] = {"",           "first",      "second",      "third",      "fourth",
                                       "fifth",      "sixth",      "seventh",     "eighth",     "ninth",
                                       "tenth",      "eleventh",   "twelfth",     "thirteenth", "fourteenth",
                                       "fifteenth",  "sixteenth",  "seventeenth", "eighteenth", "nineteenth"};
// The tens' stems: "y" or "ieth" follows ("forty", "ninetieth").
const char* const kTenStems[10] = {"", "", "twent", "thirt", "fort", "fift", "sixt", "sevent", "eight", "ninet"};

// Ties a Windows language id to the English name under which MSG_LoadLanguage is asked for it.
// Several ids may share a name: 1031 (0x0407) and 2055 (0x0807) both load "German".
struct LanguageRow {
    uint16_t id;
    const char* name;
};
constexpr LanguageRow kLanguages[] = {
    {1030, "Danish"},        {1031, "German"},          {2055, "German"},         {3079, "German"},
    {1034, "Spanish"},       {2058, "Spanish (Lat.)"},  {1035, "Finnish"},        {1036, "French (Eur.)"},
    {2060, "French (Eur.)"}, {4108, "French (Eur.)"},   {3084, "French (Can.)"},  {1037, "Hebrew"},
    {1040, "Italian"},       {2064, "Italian"},         {1041, "Japanese"},       {1042, "Korean"},
    {1043, "Dutch"},         {2067, "Dutch"},           {1044, "Norwegian"},      {2068, "Norwegian"},
    {1046, "Portuguese (Bra.)"}, {2070, "Portuguese"},
};

// Message ids of n = 0 to 20 by form.
constexpr MSGID kOrdinalWordIds[21] = {1213, 1181, 1192, 1203, 1186, 1180, 1200, 1196, 1175, 1190, 1202,
                                       1177, 1207, 1205, 1185, 1179, 1199, 1195, 1174, 1189, 1209};
// The ids do not rise with n (1 is 1162, 10 is 1152, 20 is 1163), so they are looked up by index
// and cannot be computed from a base.
constexpr MSGID kOrdinalNumberIds[21] = {1151, 1162, 1164, 1165, 1166, 1167, 1168, 1169, 1170, 1171, 1152,
                                         1153, 1154, 1155, 1156, 1157, 1158, 1159, 1160, 1161, 1163};
constexpr MSGID kCardinalIds[21] = {1212, 1191, 1211, 1206, 1183, 1182, 1197, 1193, 1172, 1187, 1201,
                                    1176, 1208, 1204, 1184, 1178, 1198, 1194, 1173, 1188, 1210};

// Null for an id without a row, which makes the caller fall back to English words.
const char* languageName(uint16_t language) {
    for (const LanguageRow& r : kLanguages)
        if (r.id == language) return r.name;
    return nullptr;
}

// Writes text when it fits whole; else nothing.
bool put(char* buffer, int32_t size, const std::string& text) {
    // The terminating NUL needs a byte too: size 4 takes "one" but not "four". On refusal the
    // buffer keeps what it held.
    if (!buffer || size < 1 || text.size() >= size_t(size)) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The common fallback. It is bound by the same rule as put: 1234 into 4 bytes writes nothing.
void digits(int32_t n, char* buffer, int32_t size) { put(buffer, size, std::to_string(n)); }

// Takes 0 to 999 and gives an empty string for 0. 342 gives "three hundred", a space, then "fort"
// + "y" + "-" + "two".
std::string hundreds(int32_t n) {
    std::string s;
    if (n >= 100) {
        s += kUnits[n / 100];
        s += " hundred";
    }
    const int32_t r = n % 100;
    if (n >= 100 && r > 0) s += ' ';
    if (r > 0 && r < 20) {
        s += kUnits[r];
    } else if (r >= 20) {
        s += kTenStems[r / 10];
        s += 'y';
        if (r % 10) {
            s += '-';
            s += kUnits[r % 10];
        }
    }
    return s;
}

// The words of n below 1,000,000,000, cardinal or ordinal, lower case.
std::string words(int32_t n, bool ordinal) {
    std::string s;
    int32_t rest = n;
    // Each group is below 1,000, as hundreds() needs: callers keep n below 1,000,000,000, and the
    // remainder after millions is below 1,000,000. 2,000,015 gives "two million ", skips the empty
    // thousands and goes on with 15.
    for (const auto& [scale, name] : {std::pair<int32_t, const char*>{1000000, " million"}, {1000, " thousand"}}) {
        if (rest / scale > 0) {
            s += hundreds(rest / scale);
            s += name;
            rest %= scale;
            // The space is added when more follows, so a round number ends in its scale word and
            // "th" can join it directly: "one million" + "th".
            if (rest > 0) s += ' ';
        }
    }
    // Spelled out here instead of through hundreds(), because the last word of this group may have
    // to be an ordinal.
    if (rest >= 100) {
        s += kUnits[rest / 100];
        s += " hundred";
        rest %= 100;
        if (rest > 0) s += ' ';
    }
    if (rest == 0) {
        if (ordinal && !s.empty()) s += "th";
    } else if (rest < 20) {
        s += ordinal ? kUnitOrdinals[rest] : kUnits[rest];
    } else {
        // 90 becomes "ninet" + "ieth" or "ninety"; 42 becomes "forty-second" or "forty-two", with
        // just the unit changing form.
        s += kTenStems[rest / 10];
        if (rest % 10 == 0) {
            s += ordinal ? "ieth" : "y";
        } else {
            s += "y-";
            s += ordinal ? kUnitOrdinals[rest % 10] : kUnits[rest % 10];
        }
    }
    return s;
}

// The text of a language file's word for n, with that language loaded for the look-up and
// the one before loaded again after; false when the table has no such language, the
// language cannot be loaded, or its file lacks the word.
enum class Lookup { English, Done, Nothing };
// English tells the caller to write its own English words. Done means the look-up has dealt with
// n, even if the text did not fit and nothing was written. The array reference fixes ids at 21
// entries, and callers have already refused a negative n, so ids[n] stays in range up to 20.
Lookup otherLanguage(uint16_t language, int32_t n, const MSGID (&ids)[21], char* buffer, int32_t size) {
    const char* name = NumConv_IsEnglish(language) ? nullptr : languageName(language);
    if (!name) return Lookup::English;
    // The name is copied before another language is loaded, so going back does not depend on the
    // returned pointer still being good.
    char kept[256] = {};
    if (const char* current = MSG_QueryCurrentLanguageStr(2)) std::snprintf(kept, sizeof kept, "%s", current);
    if (MSG_LoadLanguage(name, MSG_LANG_ENGLISHNAME) != 1) {
        if (kept[0]) MSG_LoadLanguage(kept, MSG_LANG_ENGLISHNAME);
        return Lookup::English;
    }
    if (n > 20) {
        digits(n, buffer, size);
    } else {
        // Zeroed first, so a load that writes nothing leaves an empty word and digits are used,
        // not English.
        char word[41] = {};
        MSG_LoadStringEx(kLanguageFamily, ids[n], word, int32_t(sizeof word));
        if (word[0] && std::strcmp(word, kMissingText) != 0) put(buffer, size, word);
        else digits(n, buffer, size);
    }
    if (kept[0]) MSG_LoadLanguage(kept, MSG_LANG_ENGLISHNAME);
    return Lookup::Done;
}

// Repeats one letter, as list numbering does, instead of counting in base 26: 26 is Z, 27 is AA,
// 28 is BB, 53 is AAA.
void letters(int32_t n, char* buffer, int32_t size, char first) {
    if (!buffer || size < 1 || n < 1) return;
    const int32_t count = (n - 1) / 26 + 1;
    // Equal is already too long, as the NUL needs a byte: 27 takes 3 bytes.
    if (count >= size) return digits(n, buffer, size);
    std::memset(buffer, first + (n - 1) % 26, size_t(count));
    buffer[count] = 0;
}

void roman(int32_t n, char* buffer, int32_t size, bool lower) {
    static const char* const kHundreds[10] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
    static const char* const kTens[10] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
    static const char* const kOnes[10] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    if (!buffer || size < 1 || n < 1) return;
    const int32_t thousands = n / 1000;
    // Tested before the string is built, so a huge n does not first allocate a run of up to two
    // million Ms. There is no sign above M: 4000 is MMMM.
    if (thousands >= size) return digits(n, buffer, size);
    std::string s(size_t(thousands), 'M');
    // Each decimal place picks its own group: 1994 is M, CM, XC, IV.
    s += kHundreds[n / 100 % 10];
    s += kTens[n / 10 % 10];
    s += kOnes[n % 10];
    if (lower)
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!put(buffer, size, s)) digits(n, buffer, size);
}

void capitalised(char* buffer, int32_t size, std::string s) {
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    put(buffer, size, s);
}

}  // namespace

// US, UK and Australian English, and 1024 (0x0400), the Windows user default. Other English ids,
// such as 4105, give 0 here but have no row in kLanguages, so they end up with English words as
// well.
int32_t NumConv_IsEnglish(uint16_t language) {
    return language == 1033 || language == 2057 || language == 3081 || language == 1024;
}

void NumConv_UpperLetters(int32_t n, char* buffer, int32_t size, uint16_t) { letters(n, buffer, size, 'A'); }
void NumConv_LowerLetters(int32_t n, char* buffer, int32_t size, uint16_t) { letters(n, buffer, size, 'a'); }
void NumConv_UpperRoman(int32_t n, char* buffer, int32_t size, uint16_t) { roman(n, buffer, size, false); }
void NumConv_LowerRoman(int32_t n, char* buffer, int32_t size, uint16_t) { roman(n, buffer, size, true); }

// The buffer must already hold a string that ends within size, otherwise nothing is changed. No
// separator is added, so the caller supplies any space; a text that does not fit leaves the old
// string whole.
void NumConv_HundredsWords(char* buffer, int32_t size, int32_t n) {
    if (!buffer || size < 1 || n < 0 || n >= 1000) return;
    const size_t at = strnlen(buffer, size_t(size));
    if (at >= size_t(size)) return;
    put(buffer + at, size - int32_t(at), hundreds(n));
}

// The language file is asked before zero is treated, so zero too can come out in that language. In
// English, 21 gives "Twenty-one".
void NumConv_CardinalWords(int32_t n, char* buffer, int32_t size, uint16_t language) {
    if (!buffer || size < 1 || n < 0) return;
    if (otherLanguage(language, n, kCardinalIds, buffer, size) == Lookup::Done) return;
    if (n == 0) return (void)put(buffer, size, "Zero");
    // Millions above 999 have no words.
    if (n >= 1000000000) return digits(n, buffer, size);
    capitalised(buffer, size, words(n, false));
}

// 100 gives "One hundredth", 21 "Twenty-first".
void NumConv_OrdinalWords(int32_t n, char* buffer, int32_t size, uint16_t language) {
    if (!buffer || size < 1 || n < 0) return;
    if (otherLanguage(language, n, kOrdinalWordIds, buffer, size) == Lookup::Done) return;
    if (n == 0) return (void)put(buffer, size, "Zeroth");
    if (n >= 1000000000) return digits(n, buffer, size);
    capitalised(buffer, size, words(n, true));
}

void NumConv_OrdinalNumber(int32_t n, char* buffer, int32_t size, uint16_t language) {
    if (!buffer || size < 1 || n < 0) return;
    if (otherLanguage(language, n, kOrdinalNumberIds, buffer, size) == Lookup::Done) return;
    // 11 to 13 are tested on the last two digits before the last one counts: 112 gives "112th",
    // 122 "122nd".
    const int32_t last2 = n % 100, last = n % 10;
    const char* ending = (last2 >= 11 && last2 <= 13) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    put(buffer, size, std::to_string(n) + ending);
}

// 7 gives "07", 123 stays "123". The range check keeps the text to four digits, well within the
// local array.
void NumConv_TwoDigits(int32_t n, char* buffer, int32_t size, uint16_t) {
    if (!buffer || size < 1 || n < 0 || n > 9999) return;
    char text[8];
    std::snprintf(text, sizeof text, n < 10 ? "0%d" : "%d", n);
    put(buffer, size, text);
}

}  // namespace txt
