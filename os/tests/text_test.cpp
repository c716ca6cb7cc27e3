/*
 * Compares the os::text conversions with Python's codecs over whole code pages, then checks chosen
 * edge cases by hand. For the first test a Python child writes one binary file per page into a
 * temporary folder; each file is read back as three tables that drive the byte, pair and encoding
 * loops. A failed child or a short file ends the test before anything is compared. The second test
 * needs no child, but it changes the code page of the whole process and sets it back to 1252
 * before it ends.
 */
#include <gtest/gtest.h>

#include "os/text.h"
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs /usr/bin/python3 on a script with arguments, without a shell; its exit code.
int RunPython(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/python3", "-c", script};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers borrow the strings' own buffers, so the string list must not grow or change
    // once this loop has begun. The null pushed after it marks the end of the arguments for
    // posix_spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, the same as a failed spawn, so
    // neither can pass for the 0 the caller expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The reference tables, from the peer's codecs: for each code page 256 single-byte units,
// 65,536 pair units (lead << 8 | trail) and 65,536 encodings, 0xFFFF where undefined.
const char* kReferenceScript = R"PY(
import struct, sys
out = sys.argv[1]
for arg in sys.argv[2:]:
    cp, name = arg.split(':')
    def dec(b):
        try:
            s = b.decode(name)
            return ord(s) if len(s) == 1 else 0xFFFF
        except UnicodeDecodeError:
            return 0xFFFF
    single = [dec(bytes([i])) for i in range(256)]
    pairs = [0xFFFF] * 65536
    for lead in range(256):
        if single[lead] != 0xFFFF:
            continue
        for trail in range(256):
            pairs[(lead << 8) | trail] = dec(bytes([lead, trail]))
    enc = [0xFFFF] * 65536
    for u in range(65536):
        if 0xD800 <= u < 0xE000:
            continue
        try:
            b = chr(u).encode(name)
        except UnicodeEncodeError:
            continue
        enc[u] = b[0] if len(b) == 1 else (b[0] << 8 | b[1]) if len(b) == 2 else 0xFFFF
    with open('%s/%s.bin' % (out, cp), 'wb') as f:
        f.write(struct.pack('<256H', *single))
        f.write(struct.pack('<65536H', *pairs))
        f.write(struct.pack('<65536H', *enc))
)PY";

// The number goes to os::text and names the table file; the codec is Python's name for the same
// page. The two can differ, as 1361 and "johab" do.
struct Page {
    uint32_t cp;
    const char* codec;
};
const Page kPages[] = {
    {1250, "cp1250"}, {1251, "cp1251"}, {1252, "cp1252"}, {1253, "cp1253"}, {1254, "cp1254"},
    {1255, "cp1255"}, {1256, "cp1256"}, {1257, "cp1257"}, {1258, "cp1258"}, {874, "cp874"},
    {437, "cp437"},   {850, "cp850"},   {932, "cp932"},   {936, "cp936"},   {949, "cp949"},
    {950, "cp950"},   {1361, "johab"},
};

// Expects 256 + 65536 + 65536 = 131328 units, or 262656 bytes. A missing or short file gives an
// empty vector, which the caller must test before taking pointers into it.
std::vector<uint16_t> ReadTable(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint16_t> v(256 + 65536 + 65536);
    std::vector<unsigned char> raw(v.size() * 2);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (static_cast<size_t>(in.gcount()) != raw.size()) return {};
    // Low byte first, as the script's "<" packing writes it: the bytes 0x42 0x30 give 0x3042 on a
    // host of either byte order.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return v;
}

std::u16string Decode(uint32_t cp, const std::string& bytes) { return os::text::ToUtf16(cp, bytes); }

} // namespace

TEST(Text, EveryCodePageAgreesWithThePeerCodecs) {
    const vxtest::TempDir folder;
    const std::string dir = folder.path();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> args = {dir};
    // Each argument looks like "932:cp932"; the script splits it at the colon and writes 932.bin
    // into the folder passed first.
    for (const Page& p : kPages) args.push_back(std::to_string(p.cp) + ":" + p.codec);
    ASSERT_EQ(RunPython(kReferenceScript, args), 0);

    for (const Page& p : kPages) {
        SCOPED_TRACE(p.codec);
        ASSERT_TRUE(os::text::IsValidCodePage(p.cp));
        std::vector<uint16_t> ref = ReadTable(dir + "/" + std::to_string(p.cp) + ".bin");
        ASSERT_FALSE(ref.empty());
        // Three views into one vector, in the order the script wrote them; they are valid only
        // while ref lives, that is for this page.
        const uint16_t* single = ref.data();
        const uint16_t* pairs = single + 256;
        const uint16_t* enc = pairs + 65536;
        // Shared by the three loops: after five mismatches the rest of the page is skipped, so a
        // broken table gives a few lines instead of thousands.
        int mismatches = 0;
        for (int b = 0; b < 256 && mismatches < 5; ++b) {
            if (single[b] == 0xFFFF) continue;
            std::u16string u = Decode(p.cp, std::string(1, static_cast<char>(b)));
            if (u.size() != 1 || u[0] != single[b]) {
                ADD_FAILURE() << "byte " << std::hex << b << " -> " << (u.empty() ? 0 : u[0]);
                ++mismatches;
            }
            EXPECT_FALSE(os::text::IsDBCSLeadByteEx(p.cp, static_cast<uint8_t>(b)));
        }
        for (int k = 0; k < 65536 && mismatches < 5; ++k) {
            if (pairs[k] == 0xFFFF) continue;
            // 0x82A0 splits into 0x82 and 0xA0. The braces build a string of exactly two chars, so
            // a zero trail byte is kept.
            std::string two = {static_cast<char>(k >> 8), static_cast<char>(k & 0xFF)};
            std::u16string u = Decode(p.cp, two);
            if (u.size() != 1 || u[0] != pairs[k]) {
                ADD_FAILURE() << "pair " << std::hex << k << " -> " << (u.empty() ? 0 : u[0]);
                ++mismatches;
            }
            // Pairs are decoded as they are first read: every byte leading one is known as a lead.
            EXPECT_TRUE(os::text::IsDBCSLeadByteEx(p.cp, static_cast<uint8_t>(k >> 8))) << std::hex << k;
        }
        for (uint32_t c = 0; c < 65536 && mismatches < 5; ++c) {
            // Half of a surrogate pair is no character by itself, and the script leaves these
            // entries undefined.
            if (c >= 0xD800 && c < 0xE000) continue;
            bool used = false;
            // The flag tells a substituted "?" from a real one: U+003F also encodes to "?", but
            // must leave it false.
            std::string got = os::text::FromUtf16(p.cp, std::u16string(1, static_cast<char16_t>(c)), &used);
            std::string want;
            // The value's size gives the length: 0x82A0 becomes two bytes, 0x41 one. For 0xFFFF
            // want stays empty and is not compared.
            if (enc[c] > 0xFF && enc[c] != 0xFFFF) want = {static_cast<char>(enc[c] >> 8), static_cast<char>(enc[c])};
            else if (enc[c] <= 0xFF) want = std::string(1, static_cast<char>(enc[c]));
            if (enc[c] == 0xFFFF ? (!used || got != "?") : (used || got != want)) {
                ADD_FAILURE() << "U+" << std::hex << c << " -> " << got.size() << " bytes";
                ++mismatches;
            }
        }
    }
}

TEST(Text, LengthsBuffersAndSpecialPages) {
    using namespace os::text;
    // A NUL-terminated source counts its NUL; a short destination fails without overrun.
    char16_t buf[8];
    EXPECT_EQ(MultiByteToWideChar(1252, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(1252, "abc", -1, buf, 4), 4);
    EXPECT_EQ(buf[3], 0);
    // The call before left 'c' here, which is also the third unit of "abcdef"; without the marker
    // an overrun would write the same value and go unseen.
    buf[2] = u'#';
    EXPECT_EQ(MultiByteToWideChar(1252, "abcdef", 6, buf, 2), 0);
    EXPECT_EQ(buf[2], u'#');
    // A lead byte at the end, or with a bad trail, gives the replacement and resyncs.
    EXPECT_EQ(Decode(932, "\x82"), u"\xFFFD");
    // 0x20 cannot be a trail byte, so only the lead is replaced and the space survives as a unit
    // of its own.
    EXPECT_EQ(Decode(932, std::string("\x82\x20", 2)), u"\xFFFD ");
    EXPECT_EQ(Decode(932, "\x82\xA0"), u"\x3042");
    // Symbol: bytes map to the private-use page and back.
    EXPECT_EQ(Decode(CP_SYMBOL, "\xA3"), u"\xF0A3");
    // The literal is split because "A" is a hex digit and would otherwise join the escape before
    // it.
    EXPECT_EQ(FromUtf16(CP_SYMBOL, u"\xF0A3\x0041"), "\xA3" "A");
    // UTF-8 with a character beyond the first plane, and malformed input.
    EXPECT_EQ(ToUtf16(CP_UTF8, "\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
    // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200,
    // give 0xDE00.
    EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    // 0xC0 can never start a sequence, so it and 0xAF are replaced one by one, while the cut-off
    // 0xE2 0x82 gives a single replacement.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF" "a\xE2\x82"), u"\xFFFD\xFFFD" "a\xFFFD");
    // A character no code page here has becomes the default character once.
    bool used = false;
    EXPECT_EQ(FromUtf16(1252, u"a\xD83D\xDE00" "b", &used), "a?b");
    EXPECT_TRUE(used);
    // The process code pages.
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_TRUE(SetACP(1251));
    // CP_ACP follows the page just set: 0xC0 is U+0410 in 1251 but U+00C0 in 1252.
    EXPECT_EQ(Decode(CP_ACP, "\xC0"), u"\x0410");
    EXPECT_FALSE(SetACP(12345));
    // The page is process-wide, so leaving 1251 in place would change what later tests in this
    // program see.
    EXPECT_TRUE(SetACP(1252));
    EXPECT_FALSE(IsValidCodePage(12345));
    EXPECT_EQ(MultiByteToWideChar(12345, "a", 1, buf, 8), 0);
}
