// The format id algebra, the master list and its lookups, and the format report.
#include "fmttest.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <strings.h>

#include "vx/flr.h"
#include "vx/lst.h"

using fmttest::FmtTest;

namespace {

std::vector<FMT_FormatEntry> Master() {
    const FMT_FormatEntry* l = vx::fmt::MasterList();
    return std::vector<FMT_FormatEntry>(l, l + LST_Count(l));
}

// Takes over the list and frees it, keeping only the ids. The pointer comes by value, so pass a
// fresh result straight in; a caller's own variable would still point at the freed list.
std::vector<uint32_t> Ids(FMT_FormatEntry* list) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < LST_Count(list); ++i) ids.push_back(list[i].id);
    LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    return ids;
}

bool Has(const std::vector<uint32_t>& v, uint32_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Fields such as %-30.30s both pad and cut, which gives the fixed columns of the report. Text past
// 511 characters is dropped.
std::string Fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

} // namespace

// Kind 1 is header plus compression, 2 header only, 3 compression only and 0 neither. Each byte of
// the low word is judged by itself: 0x0301 is header only because compression 0x01 does not count,
// and 0x4504 is compression only because header 0x45 does not.
TEST(FormatIds, RasterKindsAndSubFormats) {
    struct Case {
        uint32_t id;
        int32_t kind;
    } cases[] = {
        {0x0304, 1}, {0x0300, 2},     {0x0004, 3},      {0x01050000, 0}, {0x4504, 3},
        {0x0301, 2}, {0x0200 | 2, 1}, {0x44FF, 2},      {0x4400 | 0x4C, 1}, {0x0000004D, 0},
        {0x00010101, 0}, {0x12340304, 1},  // bits above 15 are not looked at
    };
    for (const Case& c : cases) EXPECT_EQ(FMT_IsRasterFormat(c.id), c.kind) << std::hex << c.id;
    // The header comes from the first id and the low byte from the second. The split below returns
    // the header still in its high byte: 0x1400, not 0x14.
    EXPECT_EQ(FMT_GetFormatFromSubFormats(0x0304, 0x0B), 0x030Bu);
    uint32_t h = 0, k = 0;
    FMT_GetRastSubFormats(0x1421, &h, &k);
    EXPECT_EQ(h, 0x1400u);
    EXPECT_EQ(k, 0x21u);
}

// Neighbours are compared without regard to case, and equal labels are allowed. Among equals the
// later insertion stands first, which is why document row 0x01140000 precedes raster row 0x3B35.
// The 30 in the count falls to 29 when the PDF library is disabled.
TEST_F(FmtTest, MasterListIsSortedByLabelWithLaterEqualsFirst) {
    FMT_BuildFormatList();
    std::vector<FMT_FormatEntry> m = Master();
    ASSERT_EQ(m.size(), 77u + 30u + 1u);
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_LE(strcasecmp(m[i - 1].label, m[i].label), 0) << m[i - 1].label << " / " << m[i].label;
    std::map<uint32_t, size_t> at;
    for (size_t i = 0; i < m.size(); ++i) at[m[i].id] = i;
    // The raster rows go in first, the document rows after them.
    EXPECT_LT(at.at(0x01140000), at.at(0x3B35));  // "VAD - QUOREL Compressed Fax"
    EXPECT_LT(at.at(0x01150000), at.at(0x800B));  // "PDF - Raw"
    EXPECT_EQ(at.count(0x32060000), 1u);
    EXPECT_EQ(at.count(0x048C0000), 1u);

    const FMT_FormatEntry& tiff = m[at.at(0x0304)];
    EXPECT_STREQ(tiff.label, "TIFF LSB - CCITT G4 MSB");
    EXPECT_STREQ(tiff.extension, "tif");
    EXPECT_EQ(tiff.required, 0x100000u);
    // The low three bits are colour depths, matching the words that loaded raster layers get: 0x1
    // for 1 bit, 0x2 for 8 and 0x4 for 24. So 0x101001 takes bilevel only and 0x101007 takes all
    // three.
    EXPECT_EQ(tiff.supported, 0x101001u);
    EXPECT_EQ(m[at.at(0x2109)].supported, 0x101007u);
    EXPECT_EQ(m[at.at(0x2423)].supported, 0x101006u);  // JPEG: grey and colour, never bilevel
    const FMT_FormatEntry& das = m[at.at(0x01050000)];
    EXPECT_EQ(das.required, 0x200000u);
    EXPECT_EQ(das.supported, 0xA7BFu);
    EXPECT_STREQ(das.extension, "das");
    EXPECT_STREQ(m[at.at(0x440B)].extension, "wbmp");
    EXPECT_STREQ(m[at.at(0x048C0000)].label, "Quorel 3D");
}

// Take request 0x200400. Format 0x01050000 requires 0x200000, which is there, and its supported
// word 0xA7BF holds 0x400. Format 0x0304 fails twice: the request lacks its required 0x100000, and
// its supported word 0x101001 has no 0x400.
TEST_F(FmtTest, PossibleFormatsMatchRequiredAndSupportedWords) {
    FMT_BuildFormatList();
    // Two pages of a document: only multi-page document formats.
    std::vector<uint32_t> multi = Ids(FMT_GetPossibleFormats(0x200000 | 0x400));
    EXPECT_TRUE(Has(multi, 0x01050000));
    EXPECT_TRUE(Has(multi, 0x01060000));
    EXPECT_TRUE(Has(multi, 0x01090000));
    EXPECT_FALSE(Has(multi, 0x0304));
    EXPECT_FALSE(Has(multi, 0x010C0000));  // requires 0x40000 too
    for (uint32_t id : multi) EXPECT_TRUE(FMT_GetFormatProperties(id) & 0x400) << std::hex << id;
    EXPECT_TRUE(FMT_IsFormatPossible(0x200400, 0x01050000));
    EXPECT_FALSE(FMT_IsFormatPossible(0x200400, 0x0304));
    EXPECT_FALSE(FMT_IsFormatPossible(0x100001, 0x12345678));

    // A bilevel raster layer: raster formats that hold bilevel data, in list order.
    FMT_FormatEntry* bilevel = FMT_GetPossibleFormats(0x100001);
    ASSERT_NE(bilevel, nullptr);
    const std::vector<FMT_FormatEntry> m = Master();
    size_t last = 0;
    for (int32_t i = 0; i < LST_Count(bilevel); ++i) {
        // The required word comes back as 0, although raster rows such as 0x0304 carry 0x100000 in
        // the master list; read the original value from there.
        EXPECT_EQ(bilevel[i].required, 0u);
        EXPECT_NE(FMT_IsRasterFormat(bilevel[i].id), 0);  // PDF rasters count as compression only
        // The entry's place in the master list must not go backwards from one result to the next.
        // The search has no end test, so it depends on the id being present there.
        size_t pos = 0;
        while (m[pos].id != bilevel[i].id) ++pos;
        EXPECT_GE(pos, last);
        last = pos;
        // This compares addresses, not text. The hint is the master list's own, so freeing this
        // list must leave it alone.
        EXPECT_EQ(bilevel[i].hint, m[pos].hint);  // shared with the master list
    }
    LST_DeleteItems(reinterpret_cast<void**>(&bilevel), sizeof(FMT_FormatEntry), 0, LST_Count(bilevel));

    // Request flag 0x40 on a kind-12 layer's words: no raster, vector or office families
    // but the PDF vector format.
    std::vector<uint32_t> plain = Ids(FMT_GetPossibleFormats(0x8008 | 0x40));
    EXPECT_TRUE(Has(plain, 0x32060000));
    std::vector<uint32_t> vector = Ids(FMT_GetPossibleFormats(0x8)), flagged = Ids(FMT_GetPossibleFormats(0x48));
    for (uint32_t id : {0x08050000u, 0x18150000u, 0x18170000u}) {
        EXPECT_TRUE(Has(vector, id)) << std::hex << id;
        EXPECT_FALSE(Has(flagged, id)) << std::hex << id;
    }

    EXPECT_EQ(FMT_IsWritableRasterFormat(0x0304), 1);
    EXPECT_EQ(FMT_IsWritableRasterFormat(0x01080000), 0);  // a document format
    EXPECT_EQ(FMT_IsWritableRasterFormat(0x4249), 0);      // read only
}

// With feature 10 set, 0x8 and 0x8000 are dropped, and a word left without a depth bit gets 0x1:
// 0x108008 becomes 0x100001. 0x300409 and 0x10000A already have 0x1 and 0x2, so they only lose
// 0x8; 0x200000 and 0x400 stay. The first call has to come before the feature is set.
TEST_F(FmtTest, OutputPropertiesFollowUiFeatureTen) {
    EXPECT_EQ(FMT_GetOutputProperties(0x108 | 0x200), 0x108u | 0x200u);
    ASSERT_EQ(CFG_UIsetConfigure(10, 1), 0);
    EXPECT_EQ(FMT_GetOutputProperties(0x100008 | 0x8000), 0x100001u);
    EXPECT_EQ(FMT_GetOutputProperties(0x100009 | 0x400 | 0x200000), 0x300401u);
    EXPECT_EQ(FMT_GetOutputProperties(0x10000A), 0x100002u);
}

// Order matters: the setting is written, the configuration opened, and only then the list built,
// because the row is left out while building. The label is still found in the read-only table;
// properties and extension have no such second source and give 0 and nullptr.
TEST_F(FmtTest, PdfLibraryDisableKeepsTheLabelInTheReadOnlyTable) {
    std::ofstream(engine_ + "/image.ini") << "[File]\r\nPDF Library Disable=1\r\n";
    CFG_OpenLib();
    FMT_BuildFormatList();
    EXPECT_EQ(FMT_GetFormatProperties(0x32060000), 0u);
    EXPECT_EQ(FMT_GetFormatExtension(0x32060000), nullptr);
    ASSERT_NE(FMT_GetFormatLabel(0x32060000), nullptr);
    EXPECT_STREQ(FMT_GetFormatLabel(0x32060000), "PDF - Portable Document Format");
    EXPECT_EQ(Master().size(), 77u + 29u + 1u);
    EXPECT_FALSE(Has(Ids(FMT_GetPossibleFormats(0x8008 | 0x40)), 0x32060000));
}

TEST_F(FmtTest, LookupsAndEdits) {
    FMT_BuildFormatList();
    EXPECT_STREQ(FMT_GetFormatLabel(0x342E), "PNG");
    EXPECT_STREQ(FMT_GetFormatLabel(0x0300), "TIFF - LSB");         // header name
    EXPECT_STREQ(FMT_GetFormatLabel(0x0021), "LZW");                // compression name
    EXPECT_STREQ(FMT_GetFormatLabel(0x28220000), "Autodesk DWG");   // read only
    // An empty string is a known id without a label; nullptr on the next line is an id found
    // nowhere.
    EXPECT_STREQ(FMT_GetFormatLabel(0x281F0000), "");               // read only, no label
    EXPECT_EQ(FMT_GetFormatLabel(0x12345678), nullptr);
    // Case is ignored. Where two rows share a label, the first in list order wins, so the VAD
    // label below gives 0x01140000 and not the raster row 0x3B35.
    EXPECT_EQ(FMT_GetFormatIDfromLabel("tiff msb - lzw"), 0x1421u);
    EXPECT_EQ(FMT_GetFormatIDfromLabel("VAD - QUOREL Compressed Fax"), 0x01140000u);
    EXPECT_EQ(FMT_GetFormatIDfromLabel("no such format"), 0u);
    EXPECT_EQ(FMT_GetFormatHints(0x0304), nullptr);
    EXPECT_NE(FMT_GetFormatHints(0x01050000), nullptr);

    EXPECT_EQ(FMT_EditMasterListFormat(0x12345678, "x", "y", 1), -1);
    // A last argument of 0 keeps the old supported word, so the properties, which join the
    // supported and required words, stay 0x101001. A non-zero word replaces it and is also the
    // return value. Extensions are cut to 6 characters: "toolongext" becomes "toolon".
    EXPECT_EQ(FMT_EditMasterListFormat(0x0304, "My G4", "g4x", 0), 0);
    EXPECT_STREQ(FMT_GetFormatLabel(0x0304), "My G4");
    EXPECT_STREQ(FMT_GetFormatExtension(0x0304), "g4x");
    EXPECT_EQ(FMT_GetFormatProperties(0x0304), 0x101001u | 0x100000u);
    EXPECT_EQ(FMT_EditMasterListFormat(0x0304, nullptr, "toolongext", 0x101007), 0x101007);
    EXPECT_STREQ(FMT_GetFormatExtension(0x0304), "toolon");
    EXPECT_TRUE(FMT_GetFormatProperties(0x0304) & 0x4);

    FMT_FormatEntry* list = FMT_GetPossibleFormats(0x200400);
    int32_t n = LST_Count(list);
    FMT_AddSourceFormat(&list);
    ASSERT_EQ(LST_Count(list), n + 1);
    EXPECT_EQ(list[0].id, 0x01130000u);
    EXPECT_STREQ(list[0].extension, "");
    LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
}

TEST_F(FmtTest, ReportHasFourSectionsWithTheirHeadingsAndEndings) {
    FMT_BuildFormatList();
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", files_.c_str());
    snprintf(spec.name, sizeof spec.name, "formats.txt");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(FMT_WriteFormatReport(storage, 1), 0);
    FLR_Close(storage);
    EXPECT_EQ(FMT_WriteFormatReport(nullptr, 1), -1);

    std::vector<std::string> lines;
    std::stringstream in(fmttest::ReadText(files_ + "/formats.txt"));
    // getline removes only the LF. A line ended by a bare LF would arrive empty, while an empty
    // report line arrives as a single CR and becomes "" after pop_back.
    for (std::string l; std::getline(in, l);) {
        ASSERT_FALSE(l.empty()) << "every line ends with CR LF";
        ASSERT_EQ(l.back(), '\r');
        l.pop_back();
        lines.push_back(l);
    }
    auto find = [&](const std::string& t) {
        return size_t(std::find(lines.begin(), lines.end(), t) - lines.begin());
    };
    // The report frame: banner, title, version, time and an empty line; at the end an empty
    // line, the closing banner and an empty line.
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "********** ********** **********  Vexilor Report Start  ********** ********** **********");
    EXPECT_EQ(lines[1], "Format Table Dump");
    EXPECT_EQ(lines[2], "Version: 7.60GC");
    EXPECT_EQ(lines[3].size(), 24u) << lines[3];
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "********** ********** **********   Vexilor Report End   ********** ********** **********");
    EXPECT_EQ(lines.back(), "");
    EXPECT_NE(find(Fmt("%-25.25s%s", "FORMAT NAME", "The name used in save and doc-info dialogs.")), lines.size());
    EXPECT_NE(find(Fmt("%-25.25s%s", "     Proprietary", "The format is a Quorel format.")), lines.size());

    struct Section {
        const char* title;
        std::string heading;
        size_t rows;
    } sections[] = {
        {"***  RASTER FORMATS  ***",
         Fmt("%-30.30s, %3.3s, %-35.35s, %-35.35s, %-7.7s, %-20.20s, %-30.30s, %-16.16s, %-17.17s", "FORMAT NAME",
             "EXT", "HEADER NAME", "DATA FORMAT NAME", "API ID", "COLOURS", "HINT", "VERSION", "SCOPE"),
         77},
        {"***  VECTOR FORMATS  ***",
         Fmt("%-30.30s, %3.3s, %-7.7s, %-6.6s, %-16.16s, %-17.17s", "FORMAT NAME", "EXT", "API ID", "HINT",
             "VERSION", "SCOPE"),
         0},
        {"***  COMPLEX FORMATS  ***",
         Fmt("%-30.30s, %-3.3s, %-6.6s, %-8.8s, %-40.40s, %-30.30s, %-16.16s, %-17.17s", "FORMAT NAME", "EXT",
             "API ID", "EXTERNAL", "PROPERTIES", "HINT", "VERSION", "SCOPE"),
         29},
        {"***  READ ONLY FORMATS  ***",
         Fmt("%-40.40s, %-6.6s, %-3.3s, %-16.16s, %-17.17s", "FORMAT NAME", "API ID", "W4W", "VERSION", "SCOPE"), 299},
    };
    size_t prev = 0;
    for (const Section& s : sections) {
        size_t at = find(s.title);
        ASSERT_LT(at, lines.size()) << s.title;
        EXPECT_GT(at, prev);
        EXPECT_EQ(lines[at - 1], "");
        EXPECT_EQ(lines[at + 1], s.heading) << s.title;
        // Title, heading, then the rows: for raster the closing stars come 2 + 77 = 79 lines after
        // the title, and for vector, with 0 rows, right after the heading. The assertion that
        // follows guards the reads up to end + 2.
        size_t end = at + 2 + s.rows;
        ASSERT_LT(end + 2, lines.size());
        EXPECT_EQ(lines[end], "************************") << s.title;
        EXPECT_EQ(lines[end + 1], "");
        EXPECT_EQ(lines[end + 2], "");
        prev = end;
    }
    EXPECT_NE(lines[prev + 4].find("Report End"), std::string::npos);

    // Rows by their columns.
    size_t raster = find(sections[0].title) + 2;
    // The id is printed in decimal, 0x0404 as 1028. Its width of 6 plus a comma and two spaces
    // makes 9 characters, the same as the heading's 7 plus comma and space, so the columns stay in
    // line.
    EXPECT_EQ(lines[raster], Fmt("%-30.30s, %3.3s, %-35.35s, %-35.35s, %6d,  %-20.20s, %-30.30s, %-16.16s, %-17.17s",
                                 "CALS Type 1 MIL", "mil", "CALS I", FMT_GetFormatLabel(0x0004), 0x0404, "Bilevel",
                                 "", "", "Public"));
    EXPECT_NE(lines[raster + 37].find("BMP - MS Windows Bitmap"), std::string::npos);
    EXPECT_NE(lines[raster + 37].find("Bilevel 8-Bit 24-Bit"), std::string::npos);
    size_t complex = find(sections[2].title) + 2;
    bool sawDas = false;
    // Only the start of a row is compared, up to the properties column, so hint, version and scope
    // may be anything. 0x01050000 prints as 17104896; %5d is a minimum width and does not cut it.
    for (size_t i = complex; i < complex + 29; ++i)
        if (lines[i].rfind(Fmt("%-30.30s, %-3.3s, %5d,  %-8.8s, %-40.40s, ", FMT_GetFormatLabel(0x01050000), "das",
                               0x01050000, "Yes", "Raster Vector Multi-Layer Multi_page"),
                           0) == 0)
            sawDas = true;
    EXPECT_TRUE(sawDas);
    size_t ro = find(sections[3].title) + 2;
    EXPECT_EQ(lines[ro + 2], Fmt("%-40.40s, %5d,  %-3.3s, %-16.16s, %-17.17s", "Auto-trol 5000", 0x080D0000, "No",
                                 "", "Public"));
    bool w4w = false;
    // The label is padded to 40 before the comma, so longer names that begin with Quattro Pro do
    // not match. If several rows match, the last one decides.
    for (size_t i = ro; i < ro + 299; ++i)
        if (lines[i].rfind(Fmt("%-40.40s, ", "Quattro Pro"), 0) == 0) w4w = lines[i].find(",  Yes, ") != std::string::npos;
    EXPECT_TRUE(w4w);
}
