// Typed values and measures as text, at the measurement window's accuracy from the settings
// file, and unit names from the loaded language file.
#include "cfgtest.h"

#include <cstring>
#include <string>

#include "vx/mpl.h"
#include "vx/sel_num.h"

namespace {

// Fixture that lets a test set the measurement accuracy and write a language file of its own, on
// top of the settings handling in the base class.
class MeasureText : public cfgtest::Settings {
  protected:
    // The loaded strings go first, then the base cleans up. A language left loaded would break the
    // test that expects the built-in names at its start.
    void TearDown() override {
        MSG_TermStringSubsystem();
        Settings::TearDown();
    }
    // The new accuracy has to be in the settings text before the defaults are asked for, since
    // that call is what picks it up.
    void Accuracy(int a) {
        Seed("[Measurement Window]\naccuracy=" + std::to_string(a) + "\n");
        CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 1);
    }
    // Bytes of a language file: the header, then id, length and text per record.
    static void Language(const std::string& path,
                         const std::vector<std::pair<uint16_t, std::string>>& texts) {
        // The length is passed because the header is a run of bytes, not a text to be measured.
        std::string bytes("|>$$'Q\x01", 7);
        // Id and length are 16 bits each, low byte first, and the text has no terminator. Id 1311
        // with "Bildpunkte" gives 1F 05 0A 00 and then ten letters. A text must therefore stay
        // below 65536 bytes.
        auto add = [&](uint16_t id, const std::string& t) {
            bytes += char(id & 0xFF);
            bytes += char(id >> 8);
            bytes += char(t.size() & 0xFF);
            bytes += char(t.size() >> 8);
            bytes += t;
        };
        add(0xFFFF, "DEU");
        add(0xFFFE, "Deutsch");
        add(0xFFFD, "German");
        // One zero byte has to be built with a count, as a plain "\0" literal would make an empty
        // string and a record of length 0.
        add(0xFFF9, std::string(1, '\0'));
        add(0xFFF6, std::string{char(1031 & 0xFF), char(1031 >> 8)});
        for (const auto& [id, t] : texts) add(id, t);
        cfgtest::WriteAll(path, bytes);
    }
};

// Clearing the whole record first leaves no stray bytes behind the member a test sets.
SEL_GenericValue Value(uint8_t type) {
    SEL_GenericValue v;
    memset(&v, 0, sizeof v);
    v.type = type;
    return v;
}

// Formats into a buffer filled with 'X'. The byte at out[size] must survive, so size has to stay
// below 160. If the first byte is still 'X' and no terminator lies within size, the call wrote
// nothing, which differs from writing an empty text.
std::string Generic(const SEL_GenericValue& v, int32_t size = 128) {
    char out[160];
    memset(out, 'X', sizeof out);
    SEL_OS_GENERICtoSTR(&v, out, size);
    EXPECT_EQ(out[size], 'X') << "wrote past the output";
    if (out[0] == 'X' && strnlen(out, size) == size_t(size)) return "(nothing written)";
    return std::string(out, strnlen(out, size));
}

TEST_F(MeasureText, EveryTypeAtTheMeasurementWindowsAccuracy) {
    struct Row {
        SEL_GenericValue v;
        const char* at0;
        const char* at1;
        const char* at3;
    };
    // Each row holds a value and its text at accuracy 0, 1 and 3. The accuracy is a ceiling:
    // trailing zeros are dropped, so 1234.5 stays "1,234.5" at 3.
    std::vector<Row> rows;
    auto add = [&](SEL_GenericValue v, const char* a0, const char* a1, const char* a3) {
        rows.push_back({v, a0, a1, a3});
    };
    SEL_GenericValue v = Value(1);
    v.value.i8 = -5;
    add(v, "-5", "-5", "-5");
    v = Value(2), v.value.u8 = 200;
    add(v, "200", "200", "200");
    v = Value(3), v.value.i16 = -12345;
    add(v, "-12,345", "-12,345", "-12,345");
    v = Value(4), v.value.u16 = 54321;
    add(v, "54,321", "54,321", "54,321");
    v = Value(5), v.value.i32 = -1234567;
    add(v, "-1,234,567", "-1,234,567", "-1,234,567");
    v = Value(6), v.value.i32 = 1000;
    add(v, "1,000", "1,000", "1,000");
    // Halves round away from zero: 1234.5 becomes 1,235 at accuracy 0, as 2.5 inches becomes 3
    // further down.
    v = Value(7), v.value.f = 1234.5f;
    add(v, "1,235", "1,234.5", "1,234.5");
    v = Value(8), v.value.d = 2.71828;
    add(v, "3", "2.7", "2.718");
    // Type 9 gets no thousands separators, unlike the 16 and 32 bit types above. The value is
    // beyond the signed 32 bit range, so reading it as signed would show a minus.
    v = Value(9), v.value.u32 = 4000000000u;
    add(v, "4000000000", "4000000000", "4000000000");
    MPL_Meas m = {MPL_UNIT_INCH, 2.5};
    v = Value(10), memcpy(v.value.raw, &m, sizeof m);
    add(v, "3 inches", "2.5 inches", "2.5 inches");
    // Type 11 holds a message id and yields that message's raw text, with its %ld left unfilled.
    v = Value(11), v.value.msgId = 33983;
    add(v, "Translation from unknown type %ld", "Translation from unknown type %ld",
        "Translation from unknown type %ld");
    MPL_Meas2 p = {MPL_UNIT_MM, 10.25, 20.125};
    v = Value(12), memcpy(v.value.raw, &p, sizeof p);
    add(v, "10 x 20 mm", "10.3 x 20.1 mm", "10.25 x 20.125 mm");
    v = Value(14), memcpy(v.value.raw, &p, sizeof p);
    add(v, "( 10, 20 ) mm", "( 10.3, 20.1 ) mm", "( 10.25, 20.125 ) mm");
    const char* kNothing = "(nothing written)";
    // Type 13 lies between two pair types, yet it writes nothing, just like the unknown type 99.
    v = Value(13), memcpy(v.value.raw, &p, sizeof p);
    add(v, kNothing, kNothing, kNothing);
    v = Value(99);
    add(v, kNothing, kNothing, kNothing);

    for (int accuracy : {0, 1, 3}) {
        Accuracy(accuracy);
        for (const Row& r : rows) {
            const char* want = accuracy == 0 ? r.at0 : accuracy == 1 ? r.at1 : r.at3;
            EXPECT_EQ(Generic(r.v), want) << "type " << int(r.v.type) << " accuracy " << accuracy;
        }
        // The measure texts of their own follow the same setting.
        char text[MPL_MEAS_TEXT_SIZE];
        ASSERT_EQ(MPL_XlatMEAStoSTR_MEAS(&m, text), 0);
        EXPECT_STREQ(text, accuracy == 0 ? "3 inches" : "2.5 inches");
    }
    // Texts are cut to the output, never run past it.
    Accuracy(3);
    v = Value(11), v.value.msgId = 33983;
    // The size includes the terminator: 6 leaves five characters, and 8 below leaves the seven of
    // "10.25 x".
    EXPECT_EQ(Generic(v, 6), "Trans");
    v = Value(12), memcpy(v.value.raw, &p, sizeof p);
    EXPECT_EQ(Generic(v, 8), "10.25 x");
}

TEST_F(MeasureText, UnitNamesComeFromTheLoadedLanguage) {
    // Ties each unit code to the id of its text in a language file, with the built-in name and the
    // one the test's file supplies.
    struct Unit {
        int32_t code;
        uint16_t id;
        const char* english;
        const char* german;
    } units[] = {
        {MPL_UNIT_PIXELS, 1311, "pixels", "Bildpunkte"}, {MPL_UNIT_INCH, 1305, "inches", "Zoll"},
        {MPL_UNIT_CM, 1298, "cm", "Zentimeter"},          {MPL_UNIT_MM, 1310, "mm", "Millimeter"},
        {MPL_UNIT_M, 1308, "metres", "Meter"},            {MPL_UNIT_FEET, 1301, "feet", "Fuss"},
        {MPL_UNIT_POINTS, 1313, "points", "Punkte"},      {MPL_UNIT_TWIPS, 1318, "twips", "Twips"},
        {MPL_UNIT_NONE, 2949, "%", "ohne"},               {MPL_UNIT_DEGREES, 1299, "degrees", "Grad"},
        {MPL_UNIT_RADIANS, 1315, "radians", "Bogenmass"},
    };
    // Before a language is loaded: the built-in names.
    for (const Unit& u : units) EXPECT_STREQ(MPL_XlatUNITStoSTR(u.code), u.english) << u.code;

    std::vector<std::pair<uint16_t, std::string>> texts;
    for (const Unit& u : units) texts.emplace_back(u.id, u.german);
    // The suffix is appended to the unit name as it stands, so its leading blank is what separates
    // the words in "Zentimeter Quadrat".
    texts.emplace_back(1293, " Quadrat");
    texts.emplace_back(1086, "unbekannt");
    // The file name must fit the "lang*.lng" pattern given to MSG_AddStringFamily, and the family
    // must be added before a language can be picked by its "DEU" identifier.
    Language(dir_ + "/engine/langdeu.lng", texts);
    ASSERT_EQ(MSG_AddStringFamily(0, (dir_ + "/engine").c_str(), "lang*.lng"), 0);
    ASSERT_EQ(MSG_LoadLanguage("DEU", MSG_LANG_IDENTIFIER), 1);

    for (const Unit& u : units) {
        EXPECT_STREQ(MPL_XlatUNITStoSTR(u.code), u.german) << u.code;
        EXPECT_EQ(MPL_XlatSTRtoUNITS(u.german), u.code) << u.german;   // read back as typed
    }
    EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_CM | MPL_UNIT_AREA), "Zentimeter Quadrat");
    EXPECT_STREQ(MPL_XlatUNITStoSTR(31), "unbekannt");
    // Texts the file lacks keep their built-in form.
    EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_CM | MPL_UNIT_VOLUME), "Zentimeter cu");

    Accuracy(1);
    MPL_Meas m = {MPL_UNIT_FEET, 12.25};
    SEL_GenericValue v = Value(10);
    memcpy(v.value.raw, &m, sizeof m);
    EXPECT_EQ(Generic(v), "12.3 Fuss");
    MPL_Meas back{};
    // The text was rounded when written, so reading it back gives 12.3 and not the original 12.25.
    MPL_XlatSTRtoMEAS("12.3", MPL_XlatSTRtoUNITS("Fuss"), &back);
    EXPECT_EQ(back.unit, MPL_UNIT_FEET);
    EXPECT_DOUBLE_EQ(back.value, 12.3);
}

} // namespace
