/*
 * Checks the byte form of dialog templates from both sides: BuildTemplate's output has its head
 * read byte by byte, and ParseTemplate must give the same fields back. The second test then cuts,
 * extends and patches such bytes and expects a refusal each time.
 */
#include "dialog_support.h"

using namespace os::dialog;
using dlgtest::DialogFixture;

TEST(DialogTemplate, RoundTripsItsFieldsInOurLayout) {
    Template t = dlgtest::SettingsTemplate();
    // One letter in two UTF-8 bytes, so a length counted in letters would not bring this text back
    // whole.
    t.caption = "Caption \xc3\xa9";
    t.className = "Vexilor:LayersClass";
    t.face = "MS Sans Serif";
    t.exStyle = 0x80;
    t.x = -3;
    std::vector<uint8_t> b = BuildTemplate(t);
    // The fixed head: magic, version, count, then style little-endian.
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VXDT");
    EXPECT_EQ(b[4] | b[5] << 8, 1);
    EXPECT_EQ(b[6] | b[7] << 8, int(t.items.size()));
    // The top byte is widened before its shift because WS_POPUP sets bit 31, which a shift in
    // plain int would move into the sign.
    EXPECT_EQ(uint32_t(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24), t.style);
    Template back;
    ASSERT_TRUE(ParseTemplate(b.data(), b.size(), &back));
    EXPECT_EQ(back.style, t.style);
    EXPECT_EQ(back.exStyle, t.exStyle);
    EXPECT_EQ(back.x, -3);
    EXPECT_EQ(back.cx, t.cx);
    EXPECT_EQ(back.face, "MS Sans Serif");
    EXPECT_EQ(back.className, t.className);
    EXPECT_EQ(back.caption, t.caption);
    ASSERT_EQ(back.items.size(), t.items.size());
    for (size_t i = 0; i < t.items.size(); ++i) {
        EXPECT_EQ(back.items[i].className, t.items[i].className);
        EXPECT_EQ(back.items[i].id, t.items[i].id);
        EXPECT_EQ(back.items[i].style, t.items[i].style);
        EXPECT_EQ(back.items[i].x, t.items[i].x);
        EXPECT_EQ(back.items[i].cy, t.items[i].cy);
        EXPECT_EQ(back.items[i].text, t.items[i].text);
    }
}

TEST(DialogTemplate, RefusesEveryMalformedForm) {
    std::vector<uint8_t> good = BuildTemplate(dlgtest::SettingsTemplate());
    // The null output asks for the verdict alone.
    auto refused = [](std::vector<uint8_t> b) { return !ParseTemplate(b.data(), b.size(), nullptr); };
    // Every cut is refused, and so are bytes left over.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)))) << n;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_TRUE(refused(longer));
    struct Patch {
        size_t at;
        uint8_t value;
    } patches[] = {
        {0, 'X'},     // magic
        {4, 2},       // version
        {6, 0xFF},    // more controls than the bytes hold
        {7, 0x04},    // beyond the most controls a template may have
        {28, 0xFF},   // a string longer than what is left
    };
    // Each patch goes into a fresh copy, so that one byte alone must cause the refusal. The
    // template has 8 controls: 0xFF at byte 6 makes the count 255, and 0x04 at byte 7 makes it
    // 0x0408, or 1032.
    for (const Patch& p : patches) {
        std::vector<uint8_t> b = good;
        b[p.at] = p.value;
        EXPECT_TRUE(refused(b)) << p.at;
    }
    EXPECT_FALSE(ParseTemplate(nullptr, 10, nullptr));
}
