// File types of real files made by Debian's tools, format names and extensions, and the small
// settings: locations, cross-reference paths, symbol lists, units, pens, COLD attributes and
// input scales.
#include "apitest.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "os/folders.h"
#include "raster/tests/raster_testutil.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "vx/lst.h"

namespace {

// Helpers that let convert and tiffcp write the inputs, so that detection is tried on files the
// engine did not make itself. Pbm and Tiff build their paths from the given name, so a name used
// twice in one test overwrites the earlier file.
class ApiFiles : public ApiFileTest {
protected:
    static int Run(const std::vector<std::string>& argv, const std::string& out = "") {
        return rastertest::Run(argv, out);
    }
    // A bilevel PBM page with strokes.
    std::string Pbm(const std::string& name, int w, int h) const {
        std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        // A P4 row is padded to whole bytes: 200 pixels take 25 bytes and 120 take 15. A wrong
        // count here would shift the later rows.
        const int rb = (w + 7) / 8;
        // One byte in seven is 0xF0, four black pixels and then four white, since a set bit is
        // black in PBM. As y grows the match moves one byte to the left, which gives slanted
        // strokes.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < rb; ++x) data.push_back(char((x + y) % 7 == 0 ? 0xF0 : 0x00));
        const std::string path = Path(name + ".pbm");
        // The temporary stream is destroyed at the end of this statement, so the data is flushed
        // and the file closed before a program reads it.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    // One G4 TIFF per page, and the pages joined by tiffcp.
    std::string Tiff(const std::string& name, int pages) const {
        std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
        for (int i = 0; i < pages; ++i) {
            const std::string one = Path(name + std::to_string(i) + "_1.tif");
            // Widths grow by 40 a page, 200, 240 and 280 for three pages, so the pages of one file
            // differ. The checks are EXPECT because ASSERT cannot be used in a function that
            // returns a value.
            EXPECT_EQ(Run({"convert", Pbm(name + std::to_string(i), 200 + 40 * i, 150), "-compress", "Group4", one}), 0);
            argv.push_back(one);
        }
        const std::string out = Path(name + ".tif");
        argv.push_back(out);
        EXPECT_EQ(Run(argv), 0);
        return out;
    }
    int TiffDirectories(const std::string& tif) const {
        const std::string out = Path("tiffinfo.txt");
        EXPECT_EQ(Run({"tiffinfo", tif}, out), 0);
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::regex dir("TIFF Directory at offset");
        // tiffinfo prints that heading once for each page directory, so the number of matches is
        // the number of pages. Both text and dir must outlive the iterators, which refer to them.
        return int(std::distance(std::sregex_iterator(text.begin(), text.end(), dir), std::sregex_iterator()));
    }
};

TEST_F(ApiFiles, FileTypesOfRealFilesAndTheirNameChecks) {
    const std::string one = Tiff("one", 1), three = Tiff("three", 3);
    // Makes sure tiffcp really joined three pages; otherwise a wrong answer for the format below
    // could come from the input and not from detection.
    ASSERT_EQ(TiffDirectories(three), 3);
    const std::string bmp = Path("page.bmp"), pcx = Path("page.pcx"), pdf = Path("joined.pdf");
    const std::string pbm = Pbm("colour", 120, 80);
    ASSERT_EQ(Run({"convert", pbm, "-type", "TrueColor", "BMP3:" + bmp}), 0);
    ASSERT_EQ(Run({"convert", pbm, pcx}), 0);
    ASSERT_EQ(Run({"convert", pbm, Path("page.png")}), 0);
    ASSERT_EQ(Run({"img2pdf", "-o", Path("a.pdf"), Path("page.png")}), 0);
    ASSERT_EQ(Run({"img2pdf", "-o", Path("b.pdf"), Path("page.png")}), 0);
    ASSERT_EQ(Run({"pdfunite", Path("a.pdf"), Path("b.pdf"), pdf}), 0);
    // Plain text is a format of its own (ASCII text); bytes that nothing recognises are not.
    std::ofstream(Path("note.txt")) << "This is a plain text file.\n";
    std::ofstream(Path("junk.xyz"), std::ios::binary) << std::string(300, '\x01');

    int32_t single = 0;
    ASSERT_EQ(IMPL_GetFileType(one.c_str(), &single), 0);
    // 603 is what the three-page file must give, so the one-page file has to get some other id.
    // That id is then reused as the expected value in the table.
    EXPECT_NE(single, 603);
    EXPECT_EQ(API_FFConvertToAPI(int32_t(0x1080000)), 603);
    // An empty format list on a success means that a positive id is enough; the PDF is checked by
    // its name further down. The last name has 514 characters and does not exist either, so its
    // result shows that the length is looked at before the disk.
    const struct {
        std::string name;
        int32_t result;
        std::vector<int32_t> formats;   // any of these when the result is 0
    } cases[] = {
        {one, 0, {single}},
        {three, 0, {603}},
        {bmp, 0, {7}},
        {pcx, 0, {6}},
        {pdf, 0, {}},
        {Path("note.txt"), 0, {703}},
        {Path("junk.xyz"), VN_ERR_INVALID_FORMAT, {}},
        {Path("missing.tif"), VN_ERR_FILE_NO_EXIST, {}},
        {"/" + std::string(513, 'n'), VN_ERR_INVALID_FILENAME, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 80));
        int32_t format = -77;
        EXPECT_EQ(IMPL_GetFileType(c.name.c_str(), &format), c.result);
        if (c.result != 0) {
            EXPECT_EQ(format, -77) << "no out-value on a failure";
            continue;
        }
        EXPECT_GT(format, 0);
        if (!c.formats.empty()) EXPECT_NE(std::find(c.formats.begin(), c.formats.end(), format), c.formats.end()) << format;
    }
    // The single-page TIFF is a TIFF format of the id table.
    char name[96] = {};
    ASSERT_EQ(IMPL_GetFileTypeName(int16_t(single), sizeof name, name), 0);
    EXPECT_NE(std::string(name).find("TIFF"), std::string::npos) << name;
    // The PDF is one of the PDF formats, by its name.
    int32_t pdfFormat = 0;
    ASSERT_EQ(IMPL_GetFileType(pdf.c_str(), &pdfFormat), 0);
    ASSERT_EQ(IMPL_GetFileTypeName(int16_t(pdfFormat), sizeof name, name), 0);
    EXPECT_NE(std::string(name).find("PDF"), std::string::npos) << name;

    // File info: the label, and -4 for a requesting type other than 1 after the file check.
    char info[VN_FILE_INFO_SIZE] = {};
    EXPECT_EQ(IMPL_GetFileInfo(bmp.c_str(), 1, info), 0);
    EXPECT_STRNE(info, "");
    // The bitmap exists, so here the requesting type alone is refused; in the next call both the
    // type and the file are wrong, and the file error wins.
    EXPECT_EQ(IMPL_GetFileInfo(bmp.c_str(), 0, info), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetFileInfo(Path("missing.bmp").c_str(), 0, info), VN_ERR_FILE_NO_EXIST);
}

TEST_F(ApiFiles, NamesAndExtensionsAreCutIntoSmallBuffers) {
    char whole[96] = {};
    ASSERT_EQ(IMPL_GetFileTypeName(7, sizeof whole, whole), 0);
    const std::string label = whole;
    // A label of more than three characters is needed, or the 4-byte buffer below would hold it
    // whole and no cut would be seen.
    ASSERT_GT(label.size(), 3u);
    char small[4];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(IMPL_GetFileTypeName(7, sizeof small, small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(small), label.substr(0, 3));
    EXPECT_EQ(IMPL_GetFileTypeName(9999, sizeof whole, whole), VN_ERR_INVALID_FORMAT);
    EXPECT_STREQ(whole, "") << "the buffer is emptied first";

    char ext[16] = {};
    ASSERT_EQ(IMPL_GetFormatExtension(ext, 7, sizeof ext), 0);
    const std::string extension = ext;
    ASSERT_GE(extension.size(), 2u);
    char two[2];
    // Two bytes leave one character and the zero. The arguments run in another order than for the
    // name: buffer first, size last.
    EXPECT_EQ(IMPL_GetFormatExtension(two, 7, sizeof two), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(two), extension.substr(0, 1));
    EXPECT_EQ(IMPL_GetFormatExtension(ext, 9999, sizeof ext), VN_ERR_INVALID_PARAMETERS);

    // The format list of the bilevel class holds a bilevel TIFF and no vector format.
    FMT_FormatEntry* list = nullptr;
    int32_t def = -1;
    ASSERT_EQ(IMPL_GetFormatList(1, &list, &def), 0);
    ASSERT_NE(list, nullptr);
    bool tiff = false, vector = false;
    for (int32_t i = 0, n = LST_Count(list); i < n; ++i) {
        tiff |= list[i].id == 0x303;
        vector |= (list[i].id & 0x08000000u) != 0;
    }
    // The list belongs to the caller and is released here. The two flags were gathered before, as
    // the entries cannot be read afterwards, and a failing expectation below leaks nothing.
    LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    EXPECT_TRUE(tiff);
    EXPECT_FALSE(vector);
}

TEST_F(ApiFiles, LocationsAreRegisteredResolvers) {
    uint16_t a = 0, b = 0;
    ASSERT_EQ(IMPL_AllocateLocationID(&a), 0);
    ASSERT_EQ(IMPL_AllocateLocationID(&b), 0);
    EXPECT_GE(a, 10);
    EXPECT_LE(b, 99);
    EXPECT_NE(a, b);
    EXPECT_EQ(API_CheckLocation(int16_t(a)), 1);
    EXPECT_EQ(API_CheckLocation(5), 0);
    EXPECT_EQ(IMPL_FreeLocationID(a), 0);
    EXPECT_EQ(API_CheckLocation(int16_t(a)), 0);
    EXPECT_EQ(IMPL_FreeLocationID(a), 0) << "freeing twice still answers 0";
    // The registry holds 90; the 91st gives -1 and writes nothing.
    std::vector<uint16_t> ids;
    // The call sits in the loop condition, so the loop ends at the first refusal. b is still held
    // and a has been freed, hence 89 ids and not 90.
    for (uint16_t id = 0; IMPL_AllocateLocationID(&id) == 0;) ids.push_back(id);
    EXPECT_EQ(ids.size(), 89u);
    // 7 lies outside 10 to 99, so it cannot be mistaken for an id that was handed out.
    uint16_t none = 7;
    EXPECT_EQ(IMPL_AllocateLocationID(&none), VN_ERR_FAILURE);
    EXPECT_EQ(none, 7);
    for (uint16_t id : ids) IMPL_FreeLocationID(id);
    IMPL_FreeLocationID(b);
}

TEST_F(ApiFiles, SettingsEdgeCases) {
    const std::string d1 = Path("x1"), d2 = Path("x2");
    std::filesystem::create_directories(d1);
    std::filesystem::create_directories(d2);

    // Cross-reference paths: the DWG group shares one path.
    std::string both = d1 + ";" + d2;
    EXPECT_EQ(IMPL_SetXRefPath(502, both.data()), 0);
    char path[2048];
    EXPECT_EQ(IMPL_GetXRefPath(505, sizeof path, path), 0);
    EXPECT_EQ(std::string(path), both);
    EXPECT_EQ(IMPL_GetXRefPath(538, sizeof path, path), 0);
    EXPECT_EQ(std::string(path), both);
    // These formats fall into one group, which is why a path set through 502 is read back through
    // 505 and 538.
    for (int32_t f : {502, 503, 505, 529, 558, 531, 534, 538, 557}) EXPECT_EQ(API_XRefGroupForTests(f), 0x28220000) << f;
    EXPECT_EQ(API_XRefGroupForTests(0), 0);
    EXPECT_EQ(API_XRefGroupForTests(526), 0x28230000);
    EXPECT_EQ(API_XRefGroupForTests(704), 0x32050000);
    // A second folder missing: -107, nothing stored, the caller's text ends at the failing entry.
    std::string bad = d1 + ";" + Path("missing") + ";" + d2;
    EXPECT_EQ(IMPL_SetXRefPath(505, bad.data()), VN_ERR_INVALID_DIRECTORY);
    // For x1;missing;x2 the separator after the missing folder becomes a zero, which tells the
    // caller where it stopped. The std::string keeps its old size, so the comparison has to be
    // made on C strings.
    EXPECT_STREQ(bad.c_str(), (d1 + ";" + Path("missing")).c_str());
    EXPECT_EQ(IMPL_GetXRefPath(505, sizeof path, path), 0);
    EXPECT_EQ(std::string(path), both);
    std::string tooLong(1025, 'a');
    char empty[1] = {0};
    EXPECT_EQ(IMPL_SetXRefPath(505, empty), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(IMPL_SetXRefPath(505, tooLong.data()), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(IMPL_SetXRefPath(7, both.data()), VN_ERR_INVALID_FORMAT);
    EXPECT_EQ(IMPL_GetXRefPath(7, sizeof path, path), VN_ERR_INVALID_FORMAT);
    // Cut copies warn; a buffer of size 0 is refused with nothing written.
    char cut[5];
    EXPECT_EQ(IMPL_GetXRefPath(505, sizeof cut, cut), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(cut), both.substr(0, 4));
    char untouched = 'z';
    EXPECT_EQ(IMPL_GetXRefPath(505, 0, &untouched), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(untouched, 'z');

    // HP-GL embedded pens.
    const struct {
        int16_t set;
        int32_t result;
        int16_t read;
    } pens[] = {{6, 0, 6}, {16, VN_ERR_INVALID_PARAMETERS, 6}, {0, VN_ERR_INVALID_PARAMETERS, 6},
                {240, 0, 240}, {241, VN_ERR_INVALID_PARAMETERS, 240}};
    for (const auto& p : pens) {
        SCOPED_TRACE(p.set);
        EXPECT_EQ(IMPL_SetFmtPenSetting(p.set), p.result);
        int16_t v = -1;
        EXPECT_EQ(IMPL_GetFmtPenSetting(&v), 0);
        EXPECT_EQ(v, p.read);
    }
    // A stored value with high bits reads back with its low four bits only.
    static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0))->useEmbeddedPens = 0x35;
    int16_t low = 0;
    EXPECT_EQ(IMPL_GetFmtPenSetting(&low), 0);
    EXPECT_EQ(low, 5);

    // COLD attributes, set then read back as text.
    const struct {
        int32_t format, tag;
        const char* value;
        int32_t result;
        const char* read;   // what the getter gives after a successful set
    } cold[] = {
        {529, 1, "1", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 4, "-1.5", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 4, "1.25", 0, "1.25"},
        {528, 4, "0.12345", 0, "0.123"},
        {535, 5, "0", 0, "0"},
        {528, 2, "overlay.frm", 0, "overlay.frm"},
        {528, 1, "2", 0, "2"},
        {528, 1, "3", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 8, "3", 0, "3"},
        {528, 8, "1", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 6, "12", 0, "12"},
        {528, 7, "-1", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 7, "x", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 3, "5", 0, "5"},
        {528, 3, "2", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 9, "1", VN_ERR_INVALID_PARAMETERS, nullptr},
        {528, 2, "", VN_ERR_INVALID_PARAMETERS, nullptr},
    };
    for (const auto& c : cold) {
        SCOPED_TRACE(std::to_string(c.format) + " tag " + std::to_string(c.tag) + " " + c.value);
        EXPECT_EQ(IMPL_SetFormatAttribute(c.format, c.tag, c.value), c.result);
        if (!c.read) continue;
        char text[40];
        EXPECT_EQ(IMPL_GetFormatAttribute(c.format, c.tag, sizeof text, text), 0);
        EXPECT_STREQ(text, c.read);
    }
    char text[4];
    // This relies on overlay.frm being stored by the table; the later row with an empty value was
    // refused and did not replace it.
    EXPECT_EQ(IMPL_GetFormatAttribute(528, 2, sizeof text, text), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(text, "ove");

    // Input scales: 539 is taken by the setter only.
    EXPECT_EQ(IMPL_SetFormatInputScale(539, 2.0, 1, 0, 0, 0, 0), 0);
    double scale = 0, width = 0, length = 0;
    int32_t scaleUnit = 0, fitUnit = 0, active = 0;
    EXPECT_EQ(IMPL_GetFormatInputScale(539, &scale, &scaleUnit, 0, &width, &length, &fitUnit, &active),
              VN_ERR_INVALID_FORMAT);
    EXPECT_EQ(IMPL_SetFormatInputScale(529, 2.5, VN_UNITS_CM, 0, 0, 0, 0), 0);
    EXPECT_EQ(IMPL_GetFormatInputScale(529, &scale, &scaleUnit, 0, &width, &length, &fitUnit, &active), 0);
    EXPECT_DOUBLE_EQ(scale, 2.5);
    EXPECT_EQ(scaleUnit, VN_UNITS_CM);
    EXPECT_EQ(IMPL_SetFormatInputScale(529, 2.5, VN_UNITS_MM, 0, 0, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetFormatInputScale(529, -1, VN_UNITS_CM, 0, 0, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetFormatInputScale(529, 0, 0, 1, 10, -1, VN_UNITS_MM), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetFormatInputScale(7, 1, VN_UNITS_CM, 0, 0, 0, 0), VN_ERR_INVALID_FORMAT);

    // Notification units: the hotspot and mouse groups; notification 5 is in neither.
    int32_t units = 77;
    EXPECT_EQ(IMPL_GetNotifyUnits(&units, 5), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(units, 77);
    EXPECT_EQ(IMPL_SetNotifyUnits(5, VN_UNITS_MM), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetNotifyUnits(4, VN_UNITS_MM), 0);
    // Set through 4 and read through 20: the unit is kept once for the group and not for each
    // notification. 31 and 11 form the second such pair.
    EXPECT_EQ(IMPL_GetNotifyUnits(&units, 20), 0);
    EXPECT_EQ(units, VN_UNITS_MM);
    EXPECT_EQ(IMPL_SetNotifyUnits(31, VN_UNITS_CM), 0);
    EXPECT_EQ(IMPL_GetNotifyUnits(&units, 11), 0);
    EXPECT_EQ(units, VN_UNITS_CM);
    EXPECT_EQ(IMPL_SetNotifyUnits(11, 99), VN_ERR_INVALID_UNITS);

    // The hotspot prompt flag.
    int32_t flag = 9;
    EXPECT_EQ(IMPL_SetHotspotPromptDataFlag(2), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetHotspotPromptDataFlag(1), 0);
    EXPECT_EQ(IMPL_GetHotspotPromptDataFlag(&flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(IMPL_SetHotspotPromptDataFlag(0), 0);
    EXPECT_EQ(IMPL_GetHotspotPromptDataFlag(&flag), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(ApiFiles, SystemUnitChecksEveryArgumentBeforeItStores) {
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    ASSERT_NE(locale, nullptr);
    // The refused calls below ask for system 1, so starting from 0 makes an early store visible.
    locale->units = 0;
    // Custom units are numbered from 1 and stored from 0: number 2 is custom[1].
    const CFG_NamedMeasure kept = locale->custom[1];
    // Number 4 is refused while system 1 is accepted further down, so the number must be checked
    // before the system is stored.
    EXPECT_EQ(IMPL_SetSystemUnit(1, 4, "rod", 1, 2.0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(locale->units, 0) << "a refused call leaves the measuring system";
    // The longest name that still leaves a byte for its terminator; the next call adds one letter.
    const std::string longest(sizeof locale->custom[0].name - 1, 'n');
    EXPECT_EQ(IMPL_SetSystemUnit(1, 2, (longest + "x").c_str(), 1, 2.0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(locale->units, 0);
    EXPECT_EQ(memcmp(&locale->custom[1], &kept, sizeof kept), 0) << "a name too long is never cut";
    EXPECT_EQ(IMPL_SetSystemUnit(1, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(locale->units, 1);
    EXPECT_EQ(IMPL_SetSystemUnit(0, 2, longest.c_str(), 5, 16.5), 0);
    EXPECT_EQ(locale->units, 0);
    EXPECT_EQ(std::string(locale->custom[1].name), longest);
    EXPECT_EQ(locale->custom[1].unit, 5);
    EXPECT_DOUBLE_EQ(locale->custom[1].value, 16.5);
}

TEST_F(ApiFiles, SymbolListNeedsRoomForItsClosingZero) {
    const std::string folder = Path("symbols");
    std::filesystem::create_directories(folder);
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    snprintf(file->symbolDir, sizeof file->symbolDir, "%s", folder.c_str());
    snprintf(file->symbolExts, sizeof file->symbolExts, "plt");
    std::ofstream(folder + "/a.plt") << "IN;SP1;PU0,0;PD1000,1000;PU;\n";
    std::ofstream(folder + "/bb.plt") << "IN;SP1;PU0,0;PD500,1000;PU;\n";
    // The symbol list is offered while its command is known and the symbol window exists.
    ASSERT_EQ(CSL_CreateCommandList(), 0);
    COM_SetSymbolWnd(VXHANDLE(uintptr_t(0x5150)));
    // Undoes both steps when the test leaves, also when an ASSERT returns early. It is declared
    // after them, so a failed CSL_CreateCommandList has nothing to undo.
    struct NoWindow {
        ~NoWindow() {
            COM_SetSymbolWnd(0);
            CSL_DestroyCommandList();
        }
    } noWindow;
    // a.plt takes 6 bytes and bb.plt 7, so exact is 13 and the buffer has 14 with the closing
    // zero.
    const int32_t exact = int32_t(strlen("a.plt") + 1 + strlen("bb.plt") + 1);
    std::vector<char> buf(size_t(exact) + 1, 'x');
    int32_t count = -1;
    ASSERT_EQ(IMPL_GetSymbolList(&count, buf.data(), exact + 1), 0);
    EXPECT_EQ(count, 2);
    std::vector<std::string> names;
    // Each step skips a name and its zero; an empty name, which is the closing zero, ends the
    // walk.
    for (const char* p = buf.data(); *p; p += strlen(p) + 1) names.push_back(p);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.plt", "bb.plt"}));
    EXPECT_EQ(buf[size_t(exact)], 0) << "the list ends with one more zero";
    count = -1;
    EXPECT_NE(IMPL_GetSymbolList(&count, buf.data(), exact), 0) << "the last name leaves no room for the closing zero";
    EXPECT_EQ(count, -1);
    EXPECT_EQ(IMPL_GetSymbolList(&count, buf.data(), 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetSymbolList(&count, nullptr, 10), VN_ERR_INVALID_PARAMETERS);
}

} // namespace
