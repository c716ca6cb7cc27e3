// Colour management over the platform's colour library: profile lists of a folder of
// Ghostscript and colord profiles (against a python reading of the files), defaults, input
// colour spaces, a translation against LittleCMS's tificc, and the library switched off.
#include "raster/render/tests/render_fixture.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "mark_testutil.h"
#include "objects/settings/cfg_internal.h"
#include "os/icm.h"
#include "os/module.h"
#include "os/printer.h"
#include "pil_colormgt.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

namespace fs = std::filesystem;
using marktest::Bytes;

// Both folders end in a slash, since file names are appended directly.
const char* kGs = "/usr/share/color/icc/ghostscript/";
const char* kColord = "/usr/share/color/icc/colord/";

// What the script says of one file: whether it could be read, its class, its colour space and its
// description. Class and space are four-character codes, so RGB carries a trailing blank.
struct Described {
    bool ok;
    std::string cls, space, text;
};

std::map<std::string, Described> Python(const std::string& dir) {
    std::string cmd = "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/icc_profiles.py";
    // The paths are quoted because one of the copied names contains blanks.
    for (const auto& e : fs::directory_iterator(dir)) cmd += " '" + e.path().string() + "'";
    std::istringstream in(marktest::Shell(cmd));
    std::map<std::string, Described> out;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t')) f.push_back(part);
        // Splitting drops an empty last field, so a profile without a description gives four
        // parts; resizing to five makes the description an empty string and keeps the indexing
        // below in range.
        f.resize(5);
        out[f[0]] = Described{f[1] == "ok", f[2], f[3], f[4]};
    }
    return out;
}

// Copies the nodes in list order; a null list gives an empty vector. The copies' next pointers
// still lead into the list, so they are of no use once it is destroyed.
std::vector<ProfileListEntry> Entries(ProfileListEntry* list) {
    std::vector<ProfileListEntry> v;
    for (; list; list = list->next) v.push_back(*list);
    return v;
}

std::string Base(const char* path) { return fs::path(path).filename().string(); }

// Finds an entry of the loaded module by name, for the calls that open and close the colour
// library.
void* Entry(const char* name) {
    return os::module::GetProcAddress(os::module::GetModuleHandle("VX2_mark"), name);
}

class Colour : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    std::string dir;
    void SetUp() override {
        if (!fs::exists(std::string(kGs) + "srgb.icc") || !fs::exists(std::string(kColord) + "sRGB.icc"))
            GTEST_SKIP() << "libgs-common or colord-data missing";
        // The profiles get a subfolder of their own, so settings and image files written to the
        // temporary folder do not turn up among them. It is emptied first, as each test changes or
        // counts its files.
        dir = marktest::TempDir("colour") + "/icc";
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* n : {"srgb.icc", "a98.icc", "default_cmyk.icc", "ps_cmyk.icc", "default_gray.icc", "lab.icc"})
            fs::copy_file(std::string(kGs) + n, dir + "/" + n);
        // The prefix keeps colord's sRGB.icc apart from srgb.icc even where letter case is
        // ignored.
        for (const char* n : {"sRGB.icc", "AdobeRGB1998.icc", "Gamma5000K.icc"})
            fs::copy_file(std::string(kColord) + n, dir + "/colord_" + n);
        // These two copies bear the built-in default names for monitor and printer, which the
        // default lookup is expected to prefer.
        fs::copy_file(std::string(kGs) + "srgb.icc", dir + "/sRGB Color Space Profile.icm");
        fs::copy_file(std::string(kGs) + "ps_cmyk.icc", dir + "/USWebCoatedSWOP.icc");
        Bytes srgb = marktest::ReadFile(std::string(kGs) + "srgb.icc");
        marktest::WriteFile(dir + "/truncated.icc", srgb.substr(0, srgb.size() / 2));
        // The red curve's tag renamed: the file opens but is no matrix shaper any more.
        const size_t at = srgb.find("rTRC");
        ASSERT_NE(at, std::string::npos);
        // Flipping the lowest bit of the last letter turns rTRC into rTRB. The length is
        // unchanged, so every offset in the file still holds.
        srgb[at + 3] ^= 0x01;
        marktest::WriteFile(dir + "/flipped.icc", srgb);
        os::icm::SetAvailable(true);
        os::icm::SetColorDirectory(dir);
        // Binding the library opens the colour binding.
        EXPECT_EQ(PIL_IsColorMgtAvailable(), 1);
    }
};

TEST_F(Colour, ListsHoldTheMonitorAndPrinterFilesWithTheirDescriptions) {
    const auto want = Python(dir);
    // Six Ghostscript files, three from colord, two under the built-in names, one truncated and
    // one flipped.
    ASSERT_EQ(want.size(), 13u);
    // Kind 0 lists monitor profiles in RGB, kind 1 printer profiles in CMYK.
    for (int kind = 0; kind < 2; ++kind) {
        ProfileListEntry* list = nullptr;
        ASSERT_EQ(PIL_GetProfileListFromColorDir(&list, kind), 0);
        std::set<std::string> got, expected;
        for (const ProfileListEntry& e : Entries(list)) {
            got.insert(Base(e.path));
            const Described& d = want.at(Base(e.path));
            // A profile without a description is listed under its file name.
            EXPECT_EQ(e.description, d.text.empty() ? Base(e.path) : d.text) << e.path;
        }
        // The expected set is worked out from the script's reading of class and space. The flipped
        // file is left out by name, since the list must refuse it whatever its header says.
        for (const auto& [name, d] : want)
            if (d.ok && name != "flipped.icc" &&
                d.cls == (kind == 0 ? "mntr" : "prtr") && d.space == (kind == 0 ? "RGB " : "CMYK"))
                expected.insert(name);
        EXPECT_EQ(got, expected) << "kind " << kind;
        EXPECT_EQ(got.count("flipped.icc"), 0u);
        // The built-in names win, whatever their letter case.
        char path[260] = "", text[60] = "";
        // The returned index and the path must name the same entry, which the lookup by index
        // below confirms. Index 99 lies beyond any list made from 13 files.
        const int32_t index = PIL_GetDefaultProfile(list, path, text);
        EXPECT_EQ(Base(path), kind == 0 ? "sRGB Color Space Profile.icm" : "USWebCoatedSWOP.icc");
        char again[260] = "";
        EXPECT_EQ(PIL_GetProfileFromIndex(&list, index, again, nullptr), 0);
        EXPECT_STREQ(again, path);
        EXPECT_EQ(PIL_GetProfileFromIndex(&list, 99, again, nullptr), -1);

        // A named default, by its full path.
        const std::string real = kind == 0 ? dir + "/srgb.icc" : dir + "/ps_cmyk.icc";
        // The chosen name now outranks the built-in one that won above.
        ASSERT_EQ(PIL_SetDefaultProfile(&list, real.c_str(), kind), 0);
        PIL_GetDefaultProfile(list, path, nullptr);
        EXPECT_EQ(Base(path), Base(real.c_str()));

        // Adding a path the list holds changes nothing.
        const size_t n = Entries(list).size();
        EXPECT_EQ(PIL_AddProfileToList(&list, list->path, nullptr), 0);
        EXPECT_EQ(Entries(list).size(), n);
        PIL_DestroyProfilesList(list);
    }
    ProfileListEntry* none = nullptr;
    // There is no kind 2, and a default needs a name. Asking a null list for its default is no
    // error and gives index 0.
    EXPECT_EQ(PIL_GetProfileListFromColorDir(&none, 2), -1);
    EXPECT_EQ(PIL_SetDefaultProfile(&none, nullptr, 0), -1);
    EXPECT_EQ(PIL_GetDefaultProfile(nullptr, nullptr, nullptr), 0);
}

// Without a chosen name a printer list takes the built-in names first, then the profile of
// the current printer of the print settings, then its first entry.
TEST_F(Colour, PrinterDefaultsFallBackToThePrintersOwnProfile) {
    // Each row sets the folder and printer, then names the winner. In the second row the printer's
    // path lies in another folder and in capitals, yet ps_cmyk.icc wins, so the match is on the
    // file name regardless of case. In the third and fourth a built-in name beats the printer. In
    // the last three the printer gives no usable profile, and the list's first entry is taken.
    struct Case {
        const char* builtIn;   // a copy of ps_cmyk.icc under this name, or none
        const char* printer;   // the printer's profile ("" none), or no current printer
        const char* want;
    } cases[] = {
        {nullptr, "ps_cmyk.icc", "ps_cmyk.icc"},
        {nullptr, "/elsewhere/PS_CMYK.ICC", "ps_cmyk.icc"},
        {"USWebCoatedSWOP.icc", "ps_cmyk.icc", "USWebCoatedSWOP.icc"},
        {"Photoshop5DefaultCMYK.icc", "ps_cmyk.icc", "Photoshop5DefaultCMYK.icc"},
        {nullptr, "", "default_cmyk.icc"},
        {nullptr, "not_there.icc", "default_cmyk.icc"},
        {nullptr, nullptr, "default_cmyk.icc"},
    };
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    ASSERT_NE(print, nullptr);
    // The settings are shared and will point at the local entry below, so the old pointer has to
    // be put back before this function returns.
    CFG_PrinterEntry* kept = print->current;
    CFG_PrinterEntry entry{};
    // Name, driver and port are the same as those of the device set up in the loop, which ties the
    // current entry to that printer's profile.
    snprintf(entry.name, sizeof entry.name, "Proof");
    snprintf(entry.driver, sizeof entry.driver, "vxpage");
    snprintf(entry.port, sizeof entry.port, "FILE:");
    // The fixture put this built-in name into the folder; it would win in every row.
    fs::remove(dir + "/USWebCoatedSWOP.icc");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtIn ? c.builtIn : "-") + " / " + (c.printer ? c.printer : "no printer"));
        if (c.builtIn) fs::copy_file(std::string(kGs) + "ps_cmyk.icc", dir + "/" + c.builtIn);
        os::printer::Printer device;
        device.name = "Proof";
        device.driver = "vxpage";
        device.port = "FILE:";
        device.profile = c.printer ? c.printer : "";
        os::printer::Set({device});
        print->current = c.printer ? &entry : nullptr;
        ProfileListEntry* list = nullptr;
        // The list is made anew in each round, after the files and the printer are in place,
        // because the default depends on both.
        ASSERT_EQ(PIL_GetProfileListFromColorDir(&list, 1), 0);
        ASSERT_NE(list, nullptr);
        char path[260] = "";
        PIL_GetDefaultProfile(list, path, nullptr);
        EXPECT_EQ(Base(path), c.want);
        // The flags are summed to show that exactly one entry is marked as the default.
        int defaults = 0;
        for (const ProfileListEntry& e : Entries(list)) defaults += e.isDefault;
        EXPECT_EQ(defaults, 1);
        PIL_DestroyProfilesList(list);
        // The copy goes again so that the next row starts without a built-in name.
        if (c.builtIn) fs::remove(dir + "/" + c.builtIn);
    }
    print->current = kept;
    os::printer::Reset();
}

TEST_F(Colour, InputColourSpacesAreThePlatformRecord) {
    // Gammas are stored with 16 fraction bits, cut off and not rounded: 1.8 * 65536 = 117964.8
    // becomes 0x1CCCC, and 2.2 becomes 0x23333. End points have 30 fraction bits, hence the factor
    // 1073741824.
    const float gamma[3] = {1.8f, 2.2f, 1.0f};
    const float ends[9] = {0.64f, 0.33f, 0.03f, 0.3f, 0.6f, 0.1f, 0.15f, 0.06f, 0.79f};
    auto* cs = static_cast<os::icm::LogColorSpaceA*>(PIL_GetInputColorSpace(3, nullptr, nullptr, 0, gamma, ends, -1, nullptr));
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->signature, 0x50534F43u);
    EXPECT_EQ(cs->version, 0x400u);
    EXPECT_EQ(cs->size, 328u);
    EXPECT_EQ(cs->csType, 0u);
    // An intent of -1 is recorded as 4; the 2 passed further down is recorded as it is.
    EXPECT_EQ(cs->intent, 4u);
    EXPECT_EQ(cs->gammaRed, 0x0001CCCCu);
    EXPECT_EQ(cs->gammaGreen, 0x00023333u);
    EXPECT_EQ(cs->gammaBlue, 0x00010000u);
    EXPECT_EQ(cs->endpoints[0], int32_t(0.64f * 1073741824.0));
    RMM_Free(cs);
    // Without gammas and end points the record is filled with defaults: a gamma of 2.2 and, at
    // index 4, green's y of 0.60.
    cs = static_cast<os::icm::LogColorSpaceA*>(PIL_GetInputColorSpace(0, nullptr, nullptr, 0, nullptr, nullptr, 2, nullptr));
    EXPECT_EQ(cs->csType, 0x73524742u);
    EXPECT_EQ(cs->intent, 2u);
    EXPECT_EQ(cs->gammaRed, 0x00023333u);
    EXPECT_EQ(cs->endpoints[4], int32_t(0.60 * 1073741824.0));
    RMM_Free(cs);

    // Profile data go into a file of the caller's, readable by this user only.
    const Bytes data = marktest::ReadFile(std::string(kGs) + "a98.icc");
    char name[260] = "";
    int32_t made = 0;
    // With profile data the name buffer is an output: it receives the path of the new file, and
    // made becomes 1. The file is the caller's, so the test removes it.
    cs = static_cast<os::icm::LogColorSpaceA*>(
        PIL_GetInputColorSpace(1, name, data.data(), int32_t(data.size()), nullptr, nullptr, -1, &made));
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(cs->filename, name);
    EXPECT_EQ(marktest::ReadFile(name), data);
    // The mask leaves just the nine permission bits, which must be read and write for the owner.
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Base(name).substr(0, 3), "ICM");
    fs::remove(name);
    RMM_Free(cs);
}

// What tificc makes of RGB pixels taken from sRGB into a98.icc.
Bytes Tificc(const Bytes& rgb, int W, int H) {
    const std::string tmp = marktest::TempDir("colour");
    // A binary PPM: the header with the size and the largest value, then three bytes a pixel. Any
    // failure from here on returns no bytes, so callers check the size first.
    marktest::WriteFile(tmp + "/in.ppm", "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n" + rgb);
    // Without colorimetry tags, which would stand in for the input profile.
    if (rastertest::Run({"/usr/bin/python3", std::string(VX_TEST_SOURCE_DIR) + "/rgb_tiff.py", tmp + "/in.ppm",
                         tmp + "/in.tif"}) != 0 ||
        rastertest::Run({"tificc", "-i", std::string(kGs) + "srgb.icc", "-o", std::string(kGs) + "a98.icc",
                         tmp + "/in.tif", tmp + "/out.tif"}) != 0)
        return {};
    int status = -1;
    std::istringstream strips(marktest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) +
                                                  "/tiff_strips.py " + tmp + "/out.tif", &status));
    if (status != 0) return {};
    int w = 0, h = 0, ph = 0;
    // Width, height and the third number are read to move past them; what remains is hexadecimal
    // text, two digits a byte, so ff80 becomes 255 and 128.
    strips >> w >> h >> ph;
    Bytes want, hex;
    while (strips >> hex)
        for (size_t i = 0; i + 1 < hex.size(); i += 2) want.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return want;
}

// A transform from sRGB (given as a file) into a98.icc, with what it holds.
struct ToA98 {
    // Member initialisers run before the constructor body, so the destination profile is open when
    // the transform is created from it.
    void* dest = PIL_OpenColorProfileFromFile((std::string(kGs) + "a98.icc").c_str());
    void* cs = nullptr;
    void* t = nullptr;
    ToA98() {
        // The name goes in a writable array because the same parameter serves as an output when
        // profile data are given.
        char in[260];
        snprintf(in, sizeof in, "%ssrgb.icc", kGs);
        cs = PIL_GetInputColorSpace(2, in, nullptr, 0, nullptr, nullptr, -1, nullptr);
        t = PIL_CreateColorTransform(cs, dest, nullptr);
    }
    ~ToA98() {
        // The transform goes first, before the profile and the colour space it was made from.
        PIL_DestroyColorTransform(t);
        if (dest) PIL_CloseColorProfile(dest);
        RMM_Free(cs);
    }
};

int Worst(const Bytes& a, const Bytes& b) {
    // Different sizes count as 256, more than two bytes can differ by, so no tolerance lets them
    // pass.
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

TEST_F(Colour, TranslationEqualsTificc) {
    if (!marktest::Have("tificc")) GTEST_SKIP() << "liblcms2-utils missing";
    constexpr int W = 16, H = 8;
    std::string ppm = "P6\n16 8\n255\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Red rises along the line to 240, green down the page to 224, and blue mixes both, so
            // swapped channels would show up.
            ppm.push_back(char(x * 16));
            ppm.push_back(char(y * 32));
            ppm.push_back(char((x * y * 7) & 0xFF));
        }
    // Tificc writes its own header, so only the last 16 * 8 * 3 = 384 bytes, the pixels, are
    // passed on.
    const Bytes want = Tificc(ppm.substr(ppm.size() - size_t(W * H * 3)), W, H);
    ASSERT_EQ(want.size(), size_t(W * H * 3));

    void* dest = PIL_OpenColorProfileFromFile((std::string(kGs) + "a98.icc").c_str());
    ASSERT_NE(dest, nullptr);
    char in[260];
    snprintf(in, sizeof in, "%ssrgb.icc", kGs);
    void* cs = PIL_GetInputColorSpace(2, in, nullptr, 0, nullptr, nullptr, -1, nullptr);
    void* t = PIL_CreateColorTransform(cs, dest, nullptr);
    ASSERT_NE(t, nullptr);
    const Bytes src = ppm.substr(ppm.size() - size_t(W * H * 3));
    Bytes out(src.size(), '\0');
    // The format name reads from the last byte to the first: the buffers hold red, green, blue and
    // go by BM_BGRTRIPLETS.
    ASSERT_EQ(PIL_TranslateColor(t, src.data(), os::icm::BM_BGRTRIPLETS, W, H, out.data(), os::icm::BM_BGRTRIPLETS), 0);
    EXPECT_LE(Worst(out, want), 1);
    // Guards against a translation that merely copies, which the tolerance might let through if
    // the two profiles were close.
    EXPECT_NE(out, src);
    EXPECT_EQ(PIL_TranslateColor(nullptr, src.data(), 2, W, H, out.data(), 2), 0);
    EXPECT_EQ(PIL_DestroyColorTransform(t), 0);
    EXPECT_EQ(PIL_DestroyColorTransform(nullptr), 0);
    EXPECT_EQ(PIL_CloseColorProfile(dest), 0);
    RMM_Free(cs);
}

// An 8-bit bitmap is translated through its colour table, given as one row of quads: the
// used entries change as tificc changes those colours, their fourth bytes and the indices
// after the table stay as they were.
TEST_F(Colour, AnEightBitBitmapTranslatesOnlyItsColourTable) {
    if (!marktest::Have("tificc")) GTEST_SKIP() << "liblcms2-utils missing";
    constexpr int kUsed = 37, W = 24, H = 5;
    Bytes rgb, bitmap;
    for (int i = 0; i < kUsed; ++i) {
        const uint8_t r = uint8_t(i * 7), g = uint8_t(255 - i * 5), b = uint8_t((i * 53) & 0xFF);
        rgb += {char(r), char(g), char(b)};
        // The table holds blue, green, red and a marker byte, while tificc gets the same colours
        // as red, green, blue. With 37 entries the products stay within a byte: red ends at 252,
        // green at 75.
        bitmap += {char(b), char(g), char(r), char(0x5A)};
    }
    for (int i = 0; i < W * H; ++i) bitmap.push_back(char(i % kUsed));
    const Bytes before = bitmap;
    const Bytes want = Tificc(rgb, kUsed, 1);
    ASSERT_EQ(want.size(), rgb.size());

    ToA98 a98;
    ASSERT_NE(a98.t, nullptr);
    // The table is translated in place as a bitmap 37 wide and one row high. The indices start
    // right behind it at byte 148, so a row too many would overwrite them.
    ASSERT_EQ(PIL_TranslateColor(a98.t, bitmap.data(), os::icm::BM_xRGBQUADS, kUsed, 1, bitmap.data(),
                                 os::icm::BM_xRGBQUADS),
              0);
    Bytes got;
    for (int i = 0; i < kUsed; ++i) {
        const char* q = bitmap.data() + 4 * i;
        got += {q[2], q[1], q[0]};
        EXPECT_EQ(uint8_t(q[3]), 0x5A) << "entry " << i;
    }
    EXPECT_LE(Worst(got, want), 1);
    EXPECT_NE(got, rgb);
    EXPECT_EQ(bitmap.substr(4 * kUsed), before.substr(4 * kUsed));
}

// The file settings' PDF profiles default to the colour folder's default profiles, and stay
// empty when the folder cannot be listed (the settings then do not ask this library).
TEST_F(Colour, FileSettingsTakeTheFolderDefaultProfiles) {
    const std::string ini = marktest::TempDir("colour") + "/settings.ini";
    vx::cfg::ChooseSettingsFile(ini);
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "the folder" : "no folder");
        os::icm::SetColorDirectory(there ? dir : dir + "/absent");
        // The settings are closed after the folder changes, so that the next request fills them in
        // again from the new folder.
        CFG_CloseLib();
        const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 1));
        ASSERT_NE(f, nullptr);
        for (int32_t kind = 0; kind < 2; ++kind) {
            // Stays empty without a folder, which is then the expected value for both profiles.
            char want[260] = "";
            if (there) {
                ProfileListEntry* list = nullptr;
                ASSERT_EQ(PIL_GetProfileListFromColorDir(&list, kind), 0);
                PIL_GetDefaultProfile(list, want, nullptr);
                PIL_DestroyProfilesList(list);
                EXPECT_NE(want[0], 0);
            }
            EXPECT_STREQ(kind == 0 ? f->pdfSelectedRgbProfile : f->pdfSelectedCmykProfile, want);
        }
    }
    CFG_CloseLib();
    vx::cfg::ChooseSettingsFile("");
    os::icm::SetColorDirectory(dir);
}

TEST_F(Colour, WithoutTheLibraryEveryEntryAnswersNothing) {
    auto close = reinterpret_cast<void (*)()>(Entry("iPIL_CloseCMSLib"));
    auto open = reinterpret_cast<void (*)()>(Entry("iPIL_OpenCMSLib"));
    ASSERT_NE(close, nullptr);
    ASSERT_NE(open, nullptr);
    // The binding is closed before the library is switched off and opened again afterwards, so
    // that opening finds it missing.
    close();
    os::icm::SetAvailable(false);
    open();
    EXPECT_EQ(PIL_IsColorMgtAvailable(), 0);
    char buf[260] = "x";
    EXPECT_EQ(PIL_GetColorDirectory(buf), -1);
    // The call fails but still clears the buffer, whereas the valid flag below keeps its 7.
    EXPECT_STREQ(buf, "");
    ProfileListEntry* list = nullptr;
    EXPECT_EQ(PIL_GetProfileListFromColorDir(&list, 0), -1);
    EXPECT_EQ(PIL_AddProfileToList(&list, "/x.icc", nullptr), -1);
    EXPECT_EQ(list, nullptr);
    int32_t valid = 7;
    const std::string srgb = std::string(kGs) + "srgb.icc";
    EXPECT_EQ(PIL_IsValidProfile(srgb.c_str(), 0, &valid), nullptr);
    EXPECT_EQ(valid, 7);
    EXPECT_EQ(PIL_OpenColorProfileFromFile(srgb.c_str()), nullptr);
    EXPECT_EQ(PIL_OpenColorProfileFromMemory("abcd", 4), nullptr);
    // The pointer value 1 is no real handle; it is merely not null, so the answer comes from the
    // missing library and not from a null check.
    EXPECT_EQ(PIL_CloseColorProfile(reinterpret_cast<void*>(1)), -1);
    EXPECT_EQ(PIL_GetInputColorSpace(0, nullptr, nullptr, 0, nullptr, nullptr, -1, nullptr), nullptr);
    int32_t dummy[90] = {};
    EXPECT_EQ(PIL_CreateColorTransform(dummy, reinterpret_cast<void*>(1), nullptr), nullptr);
    // Destroying a transform still answers 0 here, unlike closing a profile, which answers -1.
    EXPECT_EQ(PIL_DestroyColorTransform(reinterpret_cast<void*>(1)), 0);
    EXPECT_EQ(PIL_TranslateColor(reinterpret_cast<void*>(1), dummy, 2, 1, 1, dummy, 2), -1);
    // Availability is global state, so it is switched back on and the binding opened again for the
    // tests that follow.
    os::icm::SetAvailable(true);
    open();
    EXPECT_EQ(PIL_IsColorMgtAvailable(), 1);
}

} // namespace
