// List numbering's number conversions, English and through another language's file.
#include "numconv.h"

#include "etx_test_util.h"
#include "os/folders.h"
#include "vx/msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Conversion = void (*)(int32_t, char*, int32_t, uint16_t);

// Runs one conversion and returns what it left in the buffer, up to the first zero byte. A size
// above 256 would let the conversion write past the array.
std::string Convert(Conversion f, int32_t n, int32_t size = 256, uint16_t language = 1033) {
    char buffer[256];
    // The filler makes a missing terminator visible: characters written without one would be
    // followed by '#' in the result.
    std::memset(buffer, '#', sizeof buffer);
    // A conversion that writes nothing must read back as "", which the out-of-range rows rely on.
    buffer[0] = 0;
    f(n, buffer, size, language);
    return buffer;
}

// Letters repeat instead of counting in base 26: 53 is two full rounds of 26 plus 1, so the first
// letter three times. 11 and 113 take "th" although they end in 1 and 3.
TEST(NumConv, EnglishFormsAsATable) {
    struct Row {
        Conversion f;
        int32_t n;
        const char* text;
    } rows[] = {
        {txt::NumConv_UpperLetters, 1, "A"},          {txt::NumConv_UpperLetters, 26, "Z"},
        {txt::NumConv_UpperLetters, 27, "AA"},        {txt::NumConv_UpperLetters, 52, "ZZ"},
        {txt::NumConv_LowerLetters, 53, "aaa"},       {txt::NumConv_UpperRoman, 1994, "MCMXCIV"},
        {txt::NumConv_UpperRoman, 4000, "MMMM"},      {txt::NumConv_LowerRoman, 949, "cmxlix"},
        {txt::NumConv_CardinalWords, 0, "Zero"},      {txt::NumConv_CardinalWords, 40, "Forty"},
        {txt::NumConv_CardinalWords, 99, "Ninety-nine"}, {txt::NumConv_CardinalWords, 1000001, "One million one"},
        {txt::NumConv_CardinalWords, 342, "Three hundred forty-two"},
        {txt::NumConv_CardinalWords, 20015, "Twenty thousand fifteen"},
        {txt::NumConv_OrdinalWords, 0, "Zeroth"},     {txt::NumConv_OrdinalWords, 21, "Twenty-first"},
        {txt::NumConv_OrdinalWords, 100, "One hundredth"}, {txt::NumConv_OrdinalWords, 40, "Fortieth"},
        {txt::NumConv_OrdinalWords, 90, "Ninetieth"}, {txt::NumConv_OrdinalWords, 12, "Twelfth"},
        {txt::NumConv_OrdinalNumber, 1, "1st"},       {txt::NumConv_OrdinalNumber, 11, "11th"},
        {txt::NumConv_OrdinalNumber, 21, "21st"},     {txt::NumConv_OrdinalNumber, 22, "22nd"},
        {txt::NumConv_OrdinalNumber, 113, "113th"},   {txt::NumConv_TwoDigits, 7, "07"},
        {txt::NumConv_TwoDigits, 12, "12"},
        // Out of range: nothing written.
        {txt::NumConv_UpperLetters, 0, ""},           {txt::NumConv_UpperRoman, 0, ""},
        {txt::NumConv_CardinalWords, -1, ""},         {txt::NumConv_TwoDigits, 10000, ""},
        // Millions above 999 have no words: digits.
        {txt::NumConv_CardinalWords, 2000000000, "2000000000"},
    };
    for (const Row& r : rows) EXPECT_EQ(Convert(r.f, r.n), r.text) << r.n;
}

TEST(NumConv, WhatWouldNotFitIsWrittenAsDigitsAndNothingPassesTheBuffer) {
    // 6,631 letters need 256 bytes; 244,000 needs 244 M and a rest.
    EXPECT_EQ(Convert(txt::NumConv_UpperLetters, 6631), "6631");
    // 300 thousands would take 300 M's, more than the 256 bytes Convert offers.
    EXPECT_EQ(Convert(txt::NumConv_UpperRoman, 300000), "300000");
    // "MCMXCIV" needs 8 bytes with its terminator; "1994" needs exactly the 5 given.
    EXPECT_EQ(Convert(txt::NumConv_UpperRoman, 1994, 5), "1994");
    char small[4];
    std::memset(small, 'x', sizeof small);
    txt::NumConv_CardinalWords(21, small, 4, 1033);
    EXPECT_EQ(small[3], 'x');  // "Twenty-one" does not fit: nothing written
    // A null buffer must be left alone even with a nonzero size; the call passes by returning.
    txt::NumConv_UpperRoman(1994, nullptr, 256, 1033);
    // This conversion appends in lower case to the text already there, so the buffer must hold a
    // terminated string first.
    char words[32] = "say ";
    txt::NumConv_HundredsWords(words, sizeof words, 342);
    EXPECT_STREQ(words, "say three hundred forty-two");
}

// German's words come from its language file; 25 has none and is written as digits; the
// language loaded before is loaded again after each.
TEST(NumConv, AnotherLanguagesWordsComeFromItsFileAndTheLanguageBeforeIsRestored) {
    const etxtest::LanguageFolder lang("numconv-lang");
    ASSERT_FALSE(lang.Dir().empty());
    etxtest::WriteLanguageFile(lang.Dir(), {});
    etxtest::LanguageNames german;
    german.file = "langdeu.lng", german.identifier = "DEU", german.local = "Deutsch", german.english = "German";
    german.number = 1031;
    // Only three strings are given, each the form of 7 that a row below asks for, so 8 and 25 find
    // no word.
    etxtest::WriteLanguageFile(lang.Dir(), {{1193, "sieben"}, {1169, "7."}, {1196, "siebte"}}, german);
    ASSERT_TRUE(lang.Load());
    // 1031, 2055 and 3079 share the primary language in their low ten bits (2055 = 2 * 1024 + 7),
    // so the one file numbered 1031 serves all three.
    struct Row {
        Conversion f;
        int32_t n;
        uint16_t language;
        const char* text;
    } rows[] = {
        {txt::NumConv_CardinalWords, 7, 1031, "sieben"},  {txt::NumConv_OrdinalNumber, 7, 2055, "7."},
        {txt::NumConv_OrdinalWords, 7, 3079, "siebte"},   {txt::NumConv_CardinalWords, 25, 1031, "25"},
        {txt::NumConv_CardinalWords, 8, 1031, "8"},  // the file lacks it
        // No file for French: English words.
        {txt::NumConv_CardinalWords, 7, 1036, "Seven"},   {txt::NumConv_CardinalWords, 7, 9999, "Seven"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Convert(r.f, r.n, 256, r.language), r.text) << r.n << " in " << r.language;
        // Checked after each row, so a conversion that leaves German loaded fails at its own row.
        EXPECT_STREQ(MSG_QueryCurrentLanguageStr(2), "English (US)");
    }
}

}  // namespace
