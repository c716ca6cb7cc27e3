/*
 * Checks colour profiles and transforms: opening profiles from files and from memory, reading
 * headers and tags, translating pixels, and finding the profile that belongs to a device context.
 * OpenFile, DescText and Translate carry the steps that several tests repeat, and the test that
 * opens a profile closes its handle. Expected values come from profiles with a known effect, from
 * a Python script that parses the same files by itself, or from relations between output channels.
 * The profiles are read from the system's colour folders, so those must be installed. Some tests
 * redirect the colour folder for the process and set it again at their end.
 */
#include "print_support.h"

#include "os/icm.h"
#include "os/module.h"

#include <filesystem>
#include <set>
#include <sstream>

namespace icm = os::icm;
using os::bitmap::HDC;

namespace {

// File names are appended directly, so the trailing slash has to stay.
const std::string kColord = "/usr/share/color/icc/colord/";

// Returns 0 when the profile cannot be opened; otherwise the caller must close the handle. The
// size given for a file name counts its terminating zero.
icm::HPROFILE OpenFile(const std::string& file) {
    icm::Profile p;
    p.type = icm::PROFILE_FILENAME;
    p.data = file.c_str();
    p.size = static_cast<uint32_t>(file.size() + 1);
    return icm::OpenColorProfileA(&p, icm::PROFILE_READ, icm::FILE_SHARE_READ, icm::OPEN_EXISTING);
}

// The 'desc' tag's ASCII text as the profile holds it.
std::string DescText(icm::HPROFILE h) {
    // The first call passes no buffer and only learns the tag's size; the second fetches the
    // bytes.
    uint32_t size = 0;
    if (!icm::GetColorProfileElement(h, icm::kSigDesc, 0, &size, nullptr, nullptr)) return "";
    std::vector<uint8_t> tag(size);
    // Twelve bytes come before the text: the type signature, four reserved bytes and the character
    // count. A shorter tag has no text to read, and the subtraction below would wrap around.
    if (!icm::GetColorProfileElement(h, icm::kSigDesc, 0, &size, tag.data(), nullptr) || size < 12) return "";
    // Profile numbers are stored high byte first.
    uint32_t count = (tag[8] << 24) | (tag[9] << 16) | (tag[10] << 8) | tag[11];
    // The count comes from the file, so it is limited to the bytes that are really in the tag.
    std::string s(reinterpret_cast<const char*>(tag.data() + 12), std::min<size_t>(count, size - 12));
    // The count includes the terminating zero, which is cut off here; without any zero the whole
    // text stays.
    return s.substr(0, s.find('\0'));
}

// Translates pixels from sRGB into the profile, in the format given.
std::vector<uint8_t> Translate(icm::HPROFILE dest, const std::vector<uint8_t>& in, uint32_t fmt, uint32_t w,
                               uint32_t h) {
    icm::LogColorSpaceA cs;
    icm::HTRANSFORM t = icm::CreateColorTransformA(&cs, dest, 0, 0x80010002u);
    // The checks here are of the EXPECT kind because the ASSERT ones return without a value, which
    // a function returning a vector does not allow.
    EXPECT_NE(t, 0u);
    // Input and output use the same format and dimensions, so the output needs exactly as many
    // bytes as the input.
    std::vector<uint8_t> out(in.size());
    EXPECT_TRUE(icm::TranslateBitmapBits(t, in.data(), fmt, w, h, 0, out.data(), fmt, 0, nullptr, 0));
    EXPECT_TRUE(icm::DeleteColorTransform(t));
    return out;
}

} // namespace

TEST(Icm, SwappedRedAndGreenAndIdentityTransforms) {
    icm::HPROFILE swapped = OpenFile(kColord + "SwappedRedAndGreen.icc");
    icm::HPROFILE srgb = OpenFile(kColord + "sRGB.icc");
    ASSERT_NE(swapped, 0u);
    // Width 5 is picked by its effect on padding: 15 bytes of triplets become rows of 16, so a
    // translation that ignored the padding would go wrong from the second row on.
    ASSERT_NE(srgb, 0u);
    // 24-bit triplets (blue first, rows padded to 4 bytes) and 4-byte quads.
    const uint32_t w = 5, h = 3;
    std::vector<uint8_t> trip(((w * 3 + 3) & ~3u) * h), quad(w * 4 * h);
    // Successive bytes differ by 37 modulo 256, so the three channels of a pixel are unequal and a
    // swap shows. The first pixel is 11, 48, 85.
    for (size_t i = 0; i < trip.size(); ++i) trip[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t i = 0; i < quad.size(); ++i) quad[i] = static_cast<uint8_t>(i * 53 + 7);
    // Both layouts run through the same loop; the row length is kept separately because only the
    // triplets are padded.
    struct Case {
        uint32_t fmt, pixelBytes, rowBytes;
        std::vector<uint8_t>* px;
    } cases[] = {{icm::BM_RGBTRIPLETS, 3, (w * 3 + 3) & ~3u, &trip}, {icm::BM_xRGBQUADS, 4, w * 4, &quad}};
    for (const Case& c : cases) {
        std::vector<uint8_t> s = Translate(swapped, *c.px, c.fmt, w, h);
        std::vector<uint8_t> same = Translate(srgb, *c.px, c.fmt, w, h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // In triplets, pixel 2 of row 1 starts at 16 + 2 * 3 = 22.
                size_t at = y * c.rowBytes + x * c.pixelBytes;
                const uint8_t* in = c.px->data() + at;   // blue, green, red
                // Blue stays while green and red change places, so the first triplet 11, 48, 85
                // comes out near 11, 85, 48. One step of difference is left for rounding.
                EXPECT_NEAR(s[at + 0], in[0], 1) << c.fmt;
                EXPECT_NEAR(s[at + 1], in[2], 1) << c.fmt;
                EXPECT_NEAR(s[at + 2], in[1], 1) << c.fmt;
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(same[at + k], in[k], 1) << c.fmt;
                if (c.pixelBytes == 4) {
                    // The fourth byte of a quad is no colour and must pass through exactly,
                    // without the rounding allowance.
                    EXPECT_EQ(s[at + 3], in[3]);
                }
            }
    }
    // Formats must match the profiles' spaces.
    icm::LogColorSpaceA cs;
    // The transform itself is valid here. The two calls below must fail for their output format
    // and their input format: CMYK does not fit an RGB profile, and 0x999 is not a known format.
    icm::HTRANSFORM t = icm::CreateColorTransformA(&cs, srgb, 0, 0);
    EXPECT_FALSE(icm::TranslateBitmapBits(t, trip.data(), icm::BM_RGBTRIPLETS, w, h, 0, quad.data(),
                                          icm::BM_CMYKQUADS, 0, nullptr, 0));
    EXPECT_FALSE(icm::TranslateBitmapBits(t, trip.data(), 0x999, w, h, 0, quad.data(), icm::BM_RGBTRIPLETS, 0,
                                          nullptr, 0));
    icm::DeleteColorTransform(t);
    // A deleted transform and a closed profile must be refused the second time, which shows that
    // their handles were really given up.
    EXPECT_FALSE(icm::DeleteColorTransform(t));
    EXPECT_TRUE(icm::CloseColorProfile(swapped));
    EXPECT_TRUE(icm::CloseColorProfile(srgb));
    EXPECT_FALSE(icm::CloseColorProfile(srgb));
}

// Transforms asking for what an earlier one was built from share its work: a second one of the
// same sources translates the same and outlives the first, while calibrated sources of other
// gammas translate as their own.
TEST(Icm, TransformsOfTheSameSourcesShareAndOthersKeepTheirOwn) {
    icm::HPROFILE srgb = OpenFile(kColord + "sRGB.icc");
    ASSERT_NE(srgb, 0u);
    // Builds a colour space that differs between calls in its gamma alone, so a difference in the
    // output can only come from that.
    auto calibrated = [](uint32_t gamma) {
        icm::LogColorSpaceA cs;
        cs.csType = icm::LCS_CALIBRATED_RGB;
        // The x, y and z of the red, green and blue primaries, three at a time; each group sums to
        // 1.
        const double primaries[9] = {0.64, 0.33, 0.03, 0.30, 0.60, 0.10, 0.15, 0.06, 0.79};
        // Endpoints are fixed-point numbers with 30 fraction bits, so 1.0 is stored as 1 << 30.
        for (int i = 0; i < 9; ++i) cs.endpoints[i] = int32_t(primaries[i] * double(1 << 30));
        cs.gammaRed = cs.gammaGreen = cs.gammaBlue = gamma;
        return cs;
    };
    std::vector<uint8_t> in(12), a(12), b(12), c(12);
    // The values run from 40 to 205. They keep away from 0 and 255, which a gamma curve leaves
    // where they are and which would hide the difference between two gammas.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(40 + 15 * i);
    // Gammas have 16 fraction bits: 1.8 becomes 117964, and 1.0 is 65536.
    const icm::LogColorSpaceA g18 = calibrated(uint32_t(1.8 * 65536)), g10 = calibrated(1 << 16);
    icm::HTRANSFORM first = icm::CreateColorTransformA(&g18, srgb, 0, 0);
    // The second transform is created while the first still exists, so there is something to
    // share.
    icm::HTRANSFORM second = icm::CreateColorTransformA(&g18, srgb, 0, 0);
    icm::HTRANSFORM other = icm::CreateColorTransformA(&g10, srgb, 0, 0);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(icm::TranslateBitmapBits(first, in.data(), icm::BM_RGBTRIPLETS, 4, 1, 0, a.data(), icm::BM_RGBTRIPLETS, 0,
                                         nullptr, 0));
    // This must come before the second transform is used: if deleting the first freed the shared
    // work, the next translation would fail or differ.
    EXPECT_TRUE(icm::DeleteColorTransform(first));
    ASSERT_TRUE(icm::TranslateBitmapBits(second, in.data(), icm::BM_RGBTRIPLETS, 4, 1, 0, b.data(), icm::BM_RGBTRIPLETS,
                                         0, nullptr, 0));
    ASSERT_TRUE(icm::TranslateBitmapBits(other, in.data(), icm::BM_RGBTRIPLETS, 4, 1, 0, c.data(), icm::BM_RGBTRIPLETS, 0,
                                         nullptr, 0));
    EXPECT_EQ(a, b);
    // Guards against sharing that overlooks the gamma and hands this source the work of the first.
    EXPECT_NE(a, c);
    EXPECT_TRUE(icm::DeleteColorTransform(second));
    EXPECT_TRUE(icm::DeleteColorTransform(other));
    EXPECT_TRUE(icm::CloseColorProfile(srgb));
}

// A printing profile as the source: cyan-first CMYK quads become red-first triplets, the
// same whichever of the two CMYK names the bytes go under, paper white and full black at
// their ends.
TEST(Icm, CmykSourcesTranslateToRgb) {
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // The profile belongs to Ghostscript's files, so a machine without it skips the test instead
    // of failing it.
    if (!std::filesystem::exists(cmyk)) GTEST_SKIP() << "no CMYK profile";
    icm::HPROFILE srgb = OpenFile(kColord + "sRGB.icc");
    ASSERT_NE(srgb, 0u);
    icm::LogColorSpaceA cs;
    // Naming a file in the colour space makes that profile the source in place of the described
    // values.
    std::snprintf(cs.filename, sizeof cs.filename, "%s", cmyk.c_str());
    icm::HTRANSFORM t = icm::CreateColorTransformA(&cs, srgb, 0, 0);
    ASSERT_NE(t, 0u);
    // One row of five pixels: bare paper, full black, then cyan, magenta and yellow alone.
    const uint8_t in[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    uint8_t kymc[15] = {}, named[15] = {};
    ASSERT_TRUE(icm::TranslateBitmapBits(t, in, icm::BM_KYMCQUADS, 5, 1, 0, kymc, icm::BM_BGRTRIPLETS, 0, nullptr, 0));
    ASSERT_TRUE(icm::TranslateBitmapBits(t, in, icm::BM_CMYKQUADS, 5, 1, 0, named, icm::BM_BGRTRIPLETS, 0, nullptr, 0));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(kymc[i], named[i]) << i;
    // The ends are given as limits because printed white and black need not reach 255 and 0 once
    // converted.
    for (int i = 0; i < 3; ++i) EXPECT_GE(kymc[i], 250) << "white " << i;
    for (int i = 3; i < 6; ++i) EXPECT_LE(kymc[i], 60) << "black " << i;
    // Cyan has little red, magenta little green, yellow little blue.
    EXPECT_LT(kymc[6], kymc[7]);
    // Pixel n starts at byte 3 * n with red first, so magenta, pixel 3, has its red at 9 and its
    // green at 10.
    EXPECT_LT(kymc[10], kymc[9]);
    EXPECT_LT(kymc[14], kymc[12]);
    EXPECT_TRUE(icm::DeleteColorTransform(t));
    EXPECT_TRUE(icm::CloseColorProfile(srgb));
}

// A second, independent reader keeps the test from repeating a mistake of the code it checks.
TEST(Icm, HeadersAndDescriptionsEqualPythonReads) {
    // Python reads the header's class and space and the 'desc' text straight from the files.
    vxtest::TempDir tmp;
    std::string script = tmp / "read.py";
    // The script prints one line per file, with the path, class, space and description separated
    // by bars. It reads both description types: 'desc' with plain text and 'mluc', whose first
    // record is UTF-16.
    vxtest::WriteAll(script, R"(import struct, sys
for f in sys.argv[1:]:
    b = open(f, 'rb').read()
    cls, space = struct.unpack('>4s4s', b[12:20])
    n, = struct.unpack('>I', b[128:132])
    text = ''
    for i in range(n):
        sig, off, size = struct.unpack('>4sII', b[132 + 12 * i:144 + 12 * i])
        if sig == b'desc':
            tag = b[off:off + size]
            if tag[:4] == b'desc':
                cnt, = struct.unpack('>I', tag[8:12])
                text = tag[12:12 + cnt].split(b'\0')[0].decode('latin-1')
            elif tag[:4] == b'mluc':
                cnt, rec = struct.unpack('>II', tag[8:16])
                ln, of = struct.unpack('>II', tag[20:28])
                text = tag[of:of + ln].decode('utf-16-be')
    print('%s|%s|%s|%s' % (f, cls.decode(), space.decode(), text))
)");
    std::vector<std::string> args = {script};
    for (const char* name : {"sRGB.icc", "AdobeRGB1998.icc", "SwappedRedAndGreen.icc", "Bluish.icc"})
        args.push_back(kColord + name);
    std::string lines = fonttest::RunProgram("/usr/bin/python3", args);
    ASSERT_FALSE(lines.empty());
    std::istringstream in(lines);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        // Splitting yields no part after a final bar, so a file with an empty description gives
        // three parts instead of four. Hence the lower limit below and the fallback when the
        // wanted text is read.
        for (std::string part; std::getline(ls, part, '|');) f.push_back(part);
        ASSERT_GE(f.size(), 3u) << line;
        icm::HPROFILE h = OpenFile(f[0]);
        ASSERT_NE(h, 0u) << f[0];
        icm::ProfileHeader hd;
        ASSERT_TRUE(icm::GetColorProfileHeader(h, &hd));
        // Turns a signature back into its four letters, high byte first: 0x52474220 becomes "RGB
        // ", with the space kept as Python prints it.
        auto sig = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        };
        EXPECT_EQ(sig(hd.deviceClass), f[1]) << f[0];
        EXPECT_EQ(sig(hd.colorSpace), f[2]) << f[0];
        EXPECT_EQ(hd.signature, (uint32_t)icm::kSigAcsp);
        bool present = false, valid = false;
        ASSERT_TRUE(icm::IsColorProfileTagPresent(h, icm::kSigDesc, &present));
        EXPECT_TRUE(present);
        ASSERT_TRUE(icm::IsColorProfileValid(h, &valid));
        EXPECT_TRUE(valid);
        std::string want = f.size() > 3 ? f[3] : "";
        uint32_t size = 0;
        ASSERT_TRUE(icm::GetColorProfileElement(h, icm::kSigDesc, 0, &size, nullptr, nullptr));
        std::vector<uint8_t> tag(size);
        ASSERT_TRUE(icm::GetColorProfileElement(h, icm::kSigDesc, 0, &size, tag.data(), nullptr));
        // DescText understands only the plain 'desc' type. For any other type the test just
        // requires that Python found a text.
        if (tag.size() >= 4 && memcmp(tag.data(), "desc", 4) == 0) {
            EXPECT_EQ(DescText(h), want) << f[0];
        } else {
            EXPECT_FALSE(want.empty());
        }
        // Asking for the size of an absent tag must fail too, with an error of its own.
        EXPECT_FALSE(icm::GetColorProfileElement(h, 0x41424344, 0, &size, nullptr, nullptr));
        EXPECT_EQ(os::GetLastError(), (uint32_t)icm::ERROR_TAG_NOT_FOUND);
        icm::CloseColorProfile(h);
        ++checked;
    }
    // The loop would also pass with too few lines, so the count proves that all four profiles were
    // compared.
    EXPECT_EQ(checked, 4);
}

TEST(Icm, AFolderWithATruncatedProfileKeepsTheValidOnes) {
    vxtest::TempDir tmp;
    // The number is taken from the folder itself, so the test does not depend on which profiles
    // are installed.
    int copied = 0;
    for (const auto& e : std::filesystem::directory_iterator(kColord)) {
        std::filesystem::copy_file(e.path(), tmp / e.path().filename().string());
        ++copied;
    }
    std::string whole = vxtest::ReadAll(kColord + "sRGB.icc");
    // Half the file keeps an intact header, but that header still states the full length.
    vxtest::WriteAll(tmp / "truncated.icc", whole.substr(0, whole.size() / 2));
    // 140 bytes are the 128 of the header, 4 for the tag count and 8 of the first 12-byte tag
    // entry, so the tag table breaks off.
    vxtest::WriteAll(tmp / "header-only.icc", whole.substr(0, 140));
    vxtest::WriteAll(tmp / "notes.txt", "not a profile");
    icm::SetColorDirectory(tmp.path());
    char dir[260];
    uint32_t size = sizeof dir;
    ASSERT_TRUE(icm::GetColorDirectoryA(nullptr, dir, &size));
    int opened = 0;
    // The order of a folder listing is unspecified; a set makes the comparison independent of it.
    std::set<std::string> refused;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        icm::HPROFILE h = OpenFile(e.path().string());
        if (h) {
            ++opened;
            icm::CloseColorProfile(h);
        } else {
            refused.insert(e.path().filename().string());
        }
    }
    EXPECT_EQ(opened, copied);
    EXPECT_EQ(refused, (std::set<std::string>{"header-only.icc", "notes.txt", "truncated.icc"}));
    // From memory: the truncated bytes fail as well, the whole ones open.
    icm::Profile mem;
    mem.type = icm::PROFILE_MEMBUFFER;
    // The profile points into this string, which therefore has to stay alive and unchanged while
    // it is used.
    mem.data = whole.data();
    mem.size = static_cast<uint32_t>(whole.size() / 2);
    EXPECT_EQ(icm::OpenColorProfileA(&mem, icm::PROFILE_READ, 0, icm::OPEN_EXISTING), 0u);
    EXPECT_EQ(os::GetLastError(), (uint32_t)icm::ERROR_INVALID_PROFILE);
    mem.size = static_cast<uint32_t>(whole.size());
    icm::HPROFILE h = icm::OpenColorProfileA(&mem, icm::PROFILE_READ, 0, icm::OPEN_EXISTING);
    EXPECT_NE(h, 0u);
    icm::CloseColorProfile(h);
    icm::SetColorDirectory("");
}

TEST(Icm, TheModuleAndTheProfilesOfContexts) {
    os::Handle m = os::module::LoadLibrary("/windows/system32/mscms.dll");
    ASSERT_NE(m, 0u);
    for (const char* e : {"GetColorDirectoryA", "OpenColorProfileA", "GetColorProfileElement",
                          "IsColorProfileTagPresent", "GetColorProfileHeader", "IsColorProfileValid",
                          "CloseColorProfile", "CreateColorTransformA", "TranslateBitmapBits",
                          "DeleteColorTransform"})
        EXPECT_NE(os::module::GetProcAddress(m, e), nullptr) << e;
    auto open = reinterpret_cast<decltype(&icm::OpenColorProfileA)>(os::module::GetProcAddress(m, "OpenColorProfileA"));
    icm::HPROFILE h = OpenFile(kColord + "sRGB.icc");
    EXPECT_NE(h, 0u);
    icm::CloseColorProfile(h);
    EXPECT_NE(open, nullptr);
    os::module::FreeLibrary(m);
    // An unavailable library must fail to load like one that is not installed.
    icm::SetAvailable(false);
    EXPECT_EQ(os::module::LoadLibrary("/windows/system32/mscms.dll"), 0u);
    // The switch outlasts the test, so it has to be turned on again or later loads would fail.
    icm::SetAvailable(true);
    m = os::module::LoadLibrary("/windows/system32/mscms.dll");
    EXPECT_NE(m, 0u);
    os::module::FreeLibrary(m);

    // The screen's profile is sRGB, written into the colour folder; a printer's is its own.
    vxtest::TempDir tmp;
    icm::SetColorDirectory(tmp.path());
    HDC screen = os::bitmap::GetDC(0);
    uint32_t size = 0;
    // With a size of 0 the call fails, but it stores the length it needs, which sizes the buffer
    // for the second call.
    EXPECT_FALSE(icm::GetICMProfileA(screen, &size, nullptr));
    EXPECT_EQ(os::GetLastError(), (uint32_t)os::ERROR_INSUFFICIENT_BUFFER);
    std::vector<char> name(size);
    ASSERT_TRUE(icm::GetICMProfileA(screen, &size, name.data()));
    EXPECT_EQ(std::string(name.data()), tmp / "sRGB Color Space Profile.icm");
    // Opening the name shows that the file was really written into the folder, not just reported.
    icm::HPROFILE s = OpenFile(name.data());
    ASSERT_NE(s, 0u);
    icm::ProfileHeader hd;
    icm::GetColorProfileHeader(s, &hd);
    EXPECT_EQ(hd.colorSpace, (uint32_t)icm::kSigRgb);
    icm::CloseColorProfile(s);
    os::bitmap::ReleaseDC(0, screen);

    os::printer::Printer p = printtest::Device("Proof", true, os::printer::Output::Pdf);
    p.profile = "proof.icc";
    os::printer::Set({p});
    HDC dc = os::print::CreateDCA("", "Proof", "", nullptr, 0);
    // The calls above changed the size, so it is set again to the length of the new buffer.
    size = 260;
    char buf[260];
    ASSERT_TRUE(icm::GetICMProfileA(dc, &size, buf));
    // The printer's bare file name is joined to the colour folder. No such file is created here,
    // so the answer does not depend on it existing.
    EXPECT_EQ(std::string(buf), tmp / "proof.icc");
    os::gdi::DeleteDC(dc);
    os::printer::Reset();
    icm::SetColorDirectory("");
}
