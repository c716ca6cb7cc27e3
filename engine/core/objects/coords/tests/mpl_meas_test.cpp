// Measures: unit conversions, resolutions and the text forms.
#include "vx/mpl.h"

#include "objects/coords/mpl_neighbours.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "os/sysinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts one value and hands back the number alone. The destination starts at -1, so a
// conversion that leaves it untouched cannot pass for the 0 that some cases expect. Area, volume
// and axis flags travel in the unit codes.
double Conv(int32_t from, double v, int32_t to, const MPL_Map* map = nullptr) {
    MPL_Meas s = {from, v}, d = {to, -1.0};
    MPL_XlatMEAStoMEAS(&s, &d, map);
    return d.value;
}

TEST(MplMeas, ConversionsBetweenUnits) {
    // The wanted values follow from an inch of 25.4 mm, 72 points or 1440 twips. At 200 pixels per
    // inch, 10 mm is 10 / 25.4 * 200 = 78.74 pixels. A flag on the source raises the factor to its
    // power: a square inch is 2.54 * 2.54 = 6.4516 square cm, a cubic inch 16.387064 cubic cm.
    // MPL_UNIT_NONE on one side alone gives 0, unlike a code outside the table.
    struct Case {
        int32_t from;
        double value;
        int32_t to;
        double want;
    } cases[] = {
        {MPL_UNIT_INCH, 1, MPL_UNIT_MM, 25.4},
        {MPL_UNIT_POINTS, 72, MPL_UNIT_INCH, 1.0},
        {MPL_UNIT_TWIPS, 1440, MPL_UNIT_POINTS, 72},
        {MPL_UNIT_FEET, 1, MPL_UNIT_INCH, 12},
        {MPL_UNIT_M, 1.5, MPL_UNIT_CM, 150},
        {MPL_UNIT_CM, 2.54, MPL_UNIT_INCH, 1.0},
        {MPL_UNIT_TWIPS, 1440, MPL_UNIT_MM, 25.4},
        {MPL_UNIT_PIXELS, 100, MPL_UNIT_INCH, 0.5}, // 200 per inch without a map
        {MPL_UNIT_INCH, 1, MPL_UNIT_PIXELS, 200},
        {MPL_UNIT_MM, 10, MPL_UNIT_PIXELS, 78.74015748031496},
        {MPL_UNIT_INCH | MPL_UNIT_AREA, 1, MPL_UNIT_CM, 6.4516},
        {MPL_UNIT_INCH | MPL_UNIT_VOLUME, 1, MPL_UNIT_CM, 16.387064},
        {MPL_UNIT_DEGREES, 180, MPL_UNIT_RADIANS, 3.14159265358},
        {MPL_UNIT_RADIANS, 3.14159265358979, MPL_UNIT_DEGREES, 180},
        {MPL_UNIT_INCH, 5, MPL_UNIT_NONE, 0},
        {MPL_UNIT_NONE, 5, MPL_UNIT_INCH, 0},
        {MPL_UNIT_NONE, 5, MPL_UNIT_NONE, 5}, // equal codes copy
        {MPL_UNIT_MM, 7, 11, 7},               // a code outside the table adds no factor
    };
    // The tolerance is absolute up to a wanted value of 1 and relative above it, so 150 is held to
    // 1.5e-7 and 0 to 1e-9.
    for (const Case& c : cases)
        EXPECT_NEAR(Conv(c.from, c.value, c.to), c.want, 1e-9 * std::max(1.0, c.want))
            << c.from << " -> " << c.to;
    // The destination asks for plain cm, yet its unit comes back with the source's area flag. A
    // caller has to read d.unit after the call and not rely on the code it put in.
    MPL_Meas area = {MPL_UNIT_INCH | MPL_UNIT_AREA, 1.0}, d = {MPL_UNIT_CM, 0};
    MPL_XlatMEAStoMEAS(&area, &d, nullptr);
    EXPECT_EQ(d.unit, MPL_UNIT_CM | MPL_UNIT_AREA);
}

TEST(MplMeas, PixelsFollowTheMapAndItsYResolution) {
    MPL_Map* m = MPL_AllocMap();
    // The two axes get different resolutions so that a mix-up shows. A plain pixel count is
    // divided by 300, one flagged MPL_UNIT_YAXIS by 150, and the flag works on the source as well
    // as on the destination.
    MPL_SetElemMap(300, 150, 0, 0, m);
    EXPECT_NEAR(Conv(MPL_UNIT_PIXELS, 100, MPL_UNIT_INCH, m), 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(Conv(MPL_UNIT_PIXELS | MPL_UNIT_YAXIS, 150, MPL_UNIT_INCH, m), 1.0, 1e-12);
    EXPECT_NEAR(Conv(MPL_UNIT_INCH, 1, MPL_UNIT_PIXELS | MPL_UNIT_YAXIS, m), 150, 1e-9);
    // A pair has one unit for both values and needs no axis flag: 300 pixels become 300 / 300 = 1
    // inch in x but 300 / 150 = 2 inches in y.
    MPL_Meas2 pair = {MPL_UNIT_PIXELS, 300, 300}, in = {MPL_UNIT_INCH, 0, 0};
    MPL_XlatMEAS2toMEAS2(&pair, &in, m);
    EXPECT_NEAR(in.x, 1.0, 1e-12);
    EXPECT_NEAR(in.y, 2.0, 1e-12); // y at 150 per inch
    EXPECT_EQ(in.unit, MPL_UNIT_INCH);
    // Here 300 / 300 = 1 and 600 / 300 = 2. Had y used its own 150, t.y would be 2.
    MPL_Meas3 tri = {MPL_UNIT_PIXELS, 300, 300, 600}, t = {MPL_UNIT_INCH, 0, 0, 0};
    MPL_XlatMEAS3toMEAS3(&tri, &t, m);
    EXPECT_NEAR(t.y, 1.0, 1e-12); // all three like x
    EXPECT_NEAR(t.z, 2.0, 1e-12);
    MPL_Meas px = {MPL_UNIT_PIXELS, 600};
    EXPECT_NEAR(COM_MeasToInches(&px, m), 2.0, 1e-12);
    MPL_FreeMap(m);
}

TEST(MplMeas, DeviceAndMapFreeForms) {
    MPL_Meas s = {MPL_UNIT_PIXELS, 96}, d = {MPL_UNIT_INCH, 0};
    MPL_XlatMEAStoMEAS_DEV(nullptr, &s, &d);
    EXPECT_NEAR(d.value, 1.0, 1e-12); // the screen's 96 per inch
    // The screen resolution outlives this test, so it is kept here and put back once the changed
    // values have been used.
    os::sysinfo::ScreenDpi saved = os::sysinfo::GetScreenDpi();
    // The two values differ so that the result tells which one is used: 144 pixels over 144 make 1
    // inch, over 120 they would make 1.2.
    os::sysinfo::SetScreenDpi({120, 144});
    s.value = 144;
    MPL_XlatMEAStoMEAS_DEV(nullptr, &s, &d);
    EXPECT_NEAR(d.value, 1.0, 1e-12); // vertical pixels per inch
    os::sysinfo::SetScreenDpi(saved);

    // Without a map this form also counts 200 pixels per inch, so 2400 pixels are 12 inches or 1
    // foot. Angles are where it parts from MPL_XlatMEAStoMEAS: degrees to radians gives 0 here.
    struct Case {
        int32_t from;
        double v;
        int32_t to;
        double want;
    } cases[] = {{MPL_UNIT_PIXELS, 200, MPL_UNIT_INCH, 1},
                 {MPL_UNIT_PIXELS, 2400, MPL_UNIT_FEET, 1},
                 {MPL_UNIT_TWIPS, 1440, MPL_UNIT_PIXELS, 200},
                 {MPL_UNIT_INCH, 1, MPL_UNIT_NONE, 0},
                 {MPL_UNIT_DEGREES, 90, MPL_UNIT_RADIANS, 0}};
    for (const Case& c : cases) {
        // Starting from -1 proves that the wanted 0 is written and not left over.
        MPL_Meas a = {c.from, c.v}, b = {c.to, -1};
        MPL_Srv_XlatMEAStoMEAS(&a, &b, nullptr);
        EXPECT_NEAR(b.value, c.want, 1e-9) << c.from << " -> " << c.to;
    }
}

TEST(MplMeas, ResolutionsBetweenUnits) {
    // A resolution counts per unit, so its factor is the inverse of a length's: 300 per inch is
    // 300 / 2.54 = 118.11 per cm and 300 / 25.4 = 11.811 per mm.
    MPL_Meas s = {MPL_UNIT_INCH, 300}, d = {MPL_UNIT_CM, 0};
    MPL_XlatRESNtoRESN(&s, &d, nullptr);
    EXPECT_NEAR(d.value, 118.11, 0.005);
    d = {MPL_UNIT_MM, 0};
    MPL_XlatRESNtoRESN(&s, &d, nullptr);
    EXPECT_NEAR(d.value, 11.811, 0.0005);
    // The other way the factor multiplies: 100 per cm * 2.54 = 254 per inch, and 50 gives 127.
    MPL_Meas2 p = {MPL_UNIT_CM, 100, 50}, q = {MPL_UNIT_INCH, 0, 0};
    MPL_XlatRESN2toRESN2(&p, &q, nullptr);
    EXPECT_NEAR(q.x, 254, 1e-9);
    EXPECT_NEAR(q.y, 127, 1e-9);
    // The 7 has to be overwritten: a resolution per MPL_UNIT_NONE comes back as 0.
    MPL_Meas none = {MPL_UNIT_INCH, 300}, out = {MPL_UNIT_NONE, 7};
    MPL_XlatRESNtoRESN(&none, &out, nullptr);
    EXPECT_EQ(out.value, 0.0);
}

TEST(MplMeas, PairsCompareByValue) {
    MPL_Meas2 a, b;
    memset(&a, 0xAA, sizeof a); // padding differs, values do not
    memset(&b, 0x55, sizeof b);
    a.unit = b.unit = MPL_UNIT_MM;
    a.x = b.x = 3.0;
    a.y = b.y = 4.0;
    EXPECT_EQ(MPL_CompareMEAS2toMEAS2(&a, &b), 0);
    // The sign gives the order of the first pair against the second. With x equal, y decides: 4
    // against 5 is -1. Further down x is 3 mm against 2 mm, which is 1.
    b.y = 5.0;
    EXPECT_EQ(MPL_CompareMEAS2toMEAS2(&a, &b), -1);
    b = {MPL_UNIT_CM, 0.2, 0.4}; // 2 mm, 4 mm
    EXPECT_EQ(MPL_CompareMEAS2toMEAS2(&a, &b), 1);
}

// The third unit of the Locale settings is defined for one test and put back after it;
// the log goes to a file of the test's own.
TEST(MplMeas, UserUnitsAndUnknownCodes) {
    // The pointer leads to the settings in use, so what is written through it counts for the very
    // next conversion.
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    ASSERT_TRUE(locale);
    const CFG_LocaleSettings saved = *locale;
    // Clearing the whole table leaves custom[0], which is MPL_UNIT_USER1, undefined. The entry
    // filled next, custom[1], is MPL_UNIT_USER2.
    memset(locale->custom, 0, sizeof locale->custom);
    snprintf(locale->custom[1].name, sizeof locale->custom[1].name, "chain");
    locale->custom[1].unit = MPL_UNIT_FEET;
    // A user unit is a multiple of a known one: 66 feet * 12 = 792 inches, or 66 * 0.3048 =
    // 20.1168 m.
    locale->custom[1].value = 66.0;
    EXPECT_NEAR(Conv(MPL_UNIT_USER2, 1, MPL_UNIT_INCH), 792, 1e-9);
    EXPECT_NEAR(Conv(MPL_UNIT_M, 20.1168, MPL_UNIT_USER2), 1.0, 1e-12);
    // An undefined user unit adds no factor, like a code outside the table.
    EXPECT_NEAR(Conv(MPL_UNIT_USER1, 3, MPL_UNIT_INCH), Conv(11, 3, MPL_UNIT_INCH), 1e-12);
    // The name is found whatever its case, while the way back returns the spelling stored in the
    // settings.
    EXPECT_EQ(MPL_XlatSTRtoUNITS("CHAIN"), MPL_UNIT_USER2);
    EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_USER2), "chain");

    std::string dir = vxtest::MakeTempDir("mplunits-");
    ASSERT_FALSE(dir.empty());
    std::string log = dir + "/engine.log";
    MSG_InitStringSubsystem();
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
    EXPECT_STREQ(MPL_XlatUNITStoSTR(13), "unknown");
    EXPECT_STREQ(MPL_XlatRESNtoSTR(7), "unknown");
    // Logging ends before the file is read, so that the text holds the messages of both calls.
    MSG_Logout();
    std::string text;
    if (FILE* f = fopen(log.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    // The second search starts where the first hit was, so the messages must also stand in the
    // order of the calls. If the first is absent, the second search starts at npos and fails too.
    size_t first = text.find("Translation from unknown type 13");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("Translation from unknown type 7", first), std::string::npos) << text;
    *locale = saved;
}

// The decimals and the list separator are the user's settings.
TEST(MplMeas, TextFormsFollowTheSettings) {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    ASSERT_TRUE(sys && session);
    const int32_t accuracy = sys->decimalAccuracy;
    char list[sizeof session->sList];
    memcpy(list, session->sList, sizeof list);
    // One decimal turns 6.4516 into 6.5. The pair below still prints 2.25, because its form takes
    // the list separator from these settings but not this accuracy.
    sys->decimalAccuracy = 1;
    snprintf(session->sList, sizeof session->sList, ";");
    char text[MPL_MEAS_TEXT_SIZE];
    MPL_Meas area = {MPL_UNIT_CM | MPL_UNIT_AREA, 6.4516};
    MPL_XlatMEAStoSTR(&area, text);
    EXPECT_STREQ(text, "6.5 cm sq");
    MPL_Meas2 pair = {MPL_UNIT_MM, 1.0, 2.25};
    MPL_XlatMEAS2toCOORDSTR_MEAS(&pair, text);
    EXPECT_STREQ(text, "( 1; 2.25 ) mm");
    sys->decimalAccuracy = accuracy;
    memcpy(session->sList, list, sizeof list);
}

TEST(MplMeas, UnitNamesAreRecognised) {
    // Names match whole and in any case: "m" and "M" are metres, "mx" is nothing. Code 0 stands
    // for pixels and also for an empty, unknown or null name, so a caller cannot tell the two
    // apart by the result.
    struct Case {
        const char* text;
        int32_t unit;
    } cases[] = {
        {"inches", 1}, {"In", 1},      {"INCH", 1},    {"\"", 1},      {"m", 4},
        {"M", 4},      {"mx", 0},      {"metres", 4},  {"FEET", 5},    {"ft", 5},
        {"'", 5},      {"foot", 5},    {"cm", 2},      {"MM", 3},      {"pt", 6},
        {"points", 6}, {"twips", 7},   {"%", 12},      {"degrees", 16}, {"radians", 17},
        {"pixels", 0}, {"", 0},        {"furlongs", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MPL_XlatSTRtoUNITS(c.text), c.unit) << c.text;
    EXPECT_EQ(MPL_XlatSTRtoUNITS(nullptr), 0);
    EXPECT_EQ(MPL_XlatSTRtoRESN("DOTS PER CM"), MPL_RES_PER_CM);
    // An unknown resolution text falls back to per inch, not to 0 as a unit name does.
    EXPECT_EQ(MPL_XlatSTRtoRESN("dots per furlong"), MPL_RES_PER_INCH);
    EXPECT_EQ(MPL_XlatSTRtoRESN(MPL_XlatRESNtoSTR(MPL_RES_PER_CM)), MPL_RES_PER_CM);
    EXPECT_EQ(MPL_XlatSTRtoRESN(MPL_XlatRESNtoSTR(MPL_RES_PER_INCH)), MPL_RES_PER_INCH);
}

TEST(MplMeas, TextFormsRoundTrip) {
    const int32_t units[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 16, 17};
    // No value has more than three decimals, which is what the default accuracy keeps, so the
    // comparison after the round trip can be exact.
    const double values[] = {0.0, 2.5, -12.125, 1000.0};
    for (int32_t u : units)
        for (double v : values) {
            MPL_Meas m = {u, v};
            char text[MPL_MEAS_TEXT_SIZE];
            ASSERT_EQ(MPL_XlatMEAStoSTR(&m, text), 0);
            std::string t = text;
            // The number ends at the first blank and the rest is the unit name: "2.5 inches"
            // splits into "2.5" and "inches", which reads back as code 1.
            size_t blank = t.find(' ');
            ASSERT_NE(blank, std::string::npos) << t;
            MPL_Meas back = {0, 0};
            MPL_XlatSTRtoMEAS(t.substr(0, blank).c_str(), MPL_XlatSTRtoUNITS(t.c_str() + blank + 1),
                              &back);
            EXPECT_EQ(back.unit, u) << t;
            EXPECT_DOUBLE_EQ(back.value, v) << t;
        }
    char text[MPL_MEAS_TEXT_SIZE];
    MPL_Meas area = {MPL_UNIT_CM | MPL_UNIT_AREA, 6.4516};
    MPL_XlatMEAStoSTR(&area, text);
    EXPECT_STREQ(text, "6.452 cm sq");
    MPL_Meas2 pair = {MPL_UNIT_MM, 1.0, 2.25};
    MPL_XlatMEAS2toSTR(&pair, text);
    EXPECT_STREQ(text, "1 x 2.25 mm");
    MPL_XlatMEAS2toCOORDSTR_MEAS(&pair, text);
    EXPECT_STREQ(text, "( 1, 2.25 ) mm");
    // The first argument decides how the pointer is read: 14 takes an MPL_Meas2 and 10 an
    // MPL_Meas, so the two must match. Code 11 is refused with -1.
    EXPECT_EQ(vx::mpl::FormatGenericMeasure(14, &pair, text), 0);
    EXPECT_STREQ(text, "( 1, 2.25 ) mm");
    EXPECT_EQ(vx::mpl::FormatGenericMeasure(10, &area, text), 0);
    EXPECT_STREQ(text, "6.452 cm sq");
    EXPECT_EQ(vx::mpl::FormatGenericMeasure(11, &area, text), -1);
}

TEST(MplMeas, BoundedTextIsClampedAndRewritten) {
    MPL_Map* m = MPL_AllocMap();
    MPL_SetElemMap(300, 300, 0, 0, m);
    char text[MPL_NUMBER_TEXT_SIZE] = "0.001";
    MPL_Meas out;
    // The limits are pixels at the map's resolution, here 10 / 300 = 0.0333 to 600 / 300 = 2
    // inches. The text is both input and output: 0.001 inch is 0.3 pixels and is raised to the
    // lower limit. The measure keeps full precision, the rewritten text three decimals.
    MPL_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &out, 10, 600, m);
    EXPECT_NEAR(out.value, 10.0 / 300.0, 1e-12);
    EXPECT_STREQ(text, ".033"); // the default conventions write no leading zero
    // 5 inches are 1500 pixels, above 600, so both value and text become 2. The 1.25 that follows
    // is 375 pixels and stays as typed.
    snprintf(text, sizeof text, "5");
    MPL_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &out, 10, 600, m);
    EXPECT_NEAR(out.value, 2.0, 1e-12);
    EXPECT_STREQ(text, "2");
    snprintf(text, sizeof text, "1.25");
    MPL_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &out, 10, 600, m);
    EXPECT_DOUBLE_EQ(out.value, 1.25);
    EXPECT_STREQ(text, "1.25");
    // Text that is no number still fills the whole measure: value 0 with the unit asked for.
    MPL_XlatSTRtoMEAS("not a number", MPL_UNIT_MM, &out);
    EXPECT_EQ(out.value, 0.0);
    EXPECT_EQ(out.unit, MPL_UNIT_MM);
    MPL_FreeMap(m);
}

} // namespace
