// RTF into elements in one call and formatted text as a dynamic page resource: the
// library's entries reached through the core's stubs with a scripted RTF file reader, and
// the resource's pages opened as an engine document.
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "etxdyna.h"
#include "etxfdoc.h"
#include "etxrtfpg.h"
#include "etxlayd.h"
#include "etxopage.h"

#include "os/folders.h"
#include "os/journal.h"
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace etx;
namespace fs = std::filesystem;

namespace {

// The texts of an element tree in order, and how many formatted-text elements it holds
// (their texts read by the library that made them: ours, or the plug-in's through its stub).
void Walk(EEL_OBJECT* e, std::string* text, int* formatted, bool plugin = false) {
    for (; e; e = e->next) {
        const int32_t c = EGF_GetObjectClass(e);
        // A laid-out page comes as a formatted-text element carrying its page object, whose
        // group holds the page's own elements.
        if (c == EEL_CLASS_FTEXT) {
            // A page that holds its formatted document: its elements are the sheet's.
            if (auto* o = static_cast<EtxObject*>(e->u.ftext.textObject); o && o->kind == kFormattedPage) {
                if (EtxFmtPage* p = EtxFmtPageOf(o)) Walk(p->element, text, formatted, plugin);
                continue;
            }
            if (EtxObject* page = EtxPageOfElement(e)) {
                if (EtxPage* p = EtxPageOf(page)) Walk(p->group, text, formatted, plugin);
                continue;
            }
            ++*formatted;
            int16_t n16 = 0;
            int32_t n = 0, second = 0;
            const char* t = nullptr;
            if (plugin) {
                t = static_cast<const char*>(ETX_ObjQueryText(e->u.ftext.textObject, &n, &second));
            } else {
                t = etxobj_GetText(static_cast<EtxObject*>(e->u.ftext.textObject), &n16, nullptr);
                n = uint16_t(n16);
            }
            if (t && n > 0) text->append(t, size_t(n));
        }
        if (c == EEL_CLASS_GROUP) Walk(e->u.group.first, text, formatted, plugin);
        if (c == EEL_CLASS_TEXT && e->u.text.text) *text += e->u.text.text;
    }
}

std::string Squeezed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// An engine folder of the build's libraries with the scripted RTF reader as the
// office-document library; the build's folder comes back at the end.
class EtxOneCall : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = etxtest::TempDir("etx-onecall");
        ASSERT_FALSE(dir_.empty());
        fs::create_directories(dir_ + "/engine");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(VX_ENGINE_DIR, ec)) {
            const std::string name = e.path().filename().string();
            if (name != "VX2_txt.so") fs::create_symlink(e.path(), dir_ + "/engine/" + name, ec);
        }
        fs::create_symlink(std::string(VX_ETX_PLUGIN_DIR) + "/VX2_txt.so", dir_ + "/engine/VX2_txt.so", ec);
        os::folders::SetEngine(dir_ + "/engine");
    }
    void TearDown() override {
        os::folders::SetEngine(VX_ENGINE_DIR);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    FLR_FileSpec Spec(const std::string& name) const {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        return spec;
    }
    std::string dir_;
};

const char* kSmall =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\fs24\\pard\\plain Hello {\\b bold} world\\par"
    "\\pard second paragraph\\par}";

TEST_F(EtxOneCall, RichTextFormatGivesPlainElements) {
    std::vector<std::pair<std::string, std::string>> inputs = {{"small", kSmall}};
    for (const etxtest::Sample& s : etxtest::SampleFiles())
        if (s.name == "lo/in.rtf") inputs.push_back({s.name, s.bytes});
    for (const auto& [name, rtf] : inputs) {
        EEL_OBJECT* e = ETX_RichTextFormat(rtf.data(), int32_t(rtf.size()), 0, 1);
        ASSERT_TRUE(e) << name;
        std::string text;
        int formatted = 0;
        Walk(e, &text, &formatted);
        EXPECT_EQ(formatted, 0) << name;
        // The tree's text shows 8-bit runs only: it is read with each \u letter left to its
        // fallback, which LibreOffice writes as the same letter in code page 1252.
        EtxSource* s = etxtest::ReadRtf(std::regex_replace(rtf, std::regex("\\\\u-?[0-9]+ ?"), ""));
        EXPECT_EQ(Squeezed(text), Squeezed(etxtest::TreeText(s))) << name;
        EtxSrcDestroy(s);
        EEL_DestroyObject(e);
    }
    // An empty text lays out an empty document: no text, nothing formatted.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        EEL_OBJECT* e = ETX_RichTextFormat(empty, 0, 5000, 1);
        std::string text;
        int formatted = 0;
        if (e) Walk(e, &text, &formatted);
        EXPECT_EQ(text, "");
        EXPECT_EQ(formatted, 0);
        if (e) EEL_DestroyObject(e);
    }
}

TEST_F(EtxOneCall, GetRtfPageAppendsTheFirstPage) {
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    OBJ_Object* data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
    ASSERT_TRUE(data);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(1.0, 1.0, 0, 0, map);
    MPL_SetResolution(100, 100, MPL_RES_PER_INCH, 0, map);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    EEL_EDTDESC* desc = EEL_GetEdtDesc(data);
    ASSERT_TRUE(desc && desc->root);

    // A reader that fails and a missing edit data leave nothing behind.
    etxtest::WriteAll(dir_ + "/fail.rtf", kSmall);
    FLR_FileSpec failing = Spec("fail.rtf");
    EXPECT_EQ(ETX_GetRTFPageEGF(layer, data, nullptr, &failing, nullptr), kNoRtfPage);
    EXPECT_EQ(desc->root->u.group.first, nullptr);
    FLR_FileSpec missing = Spec("missing.rtf");
    EXPECT_EQ(ETX_GetRTFPageEGF(layer, data, nullptr, &missing, nullptr), kNoRtfPage);
    etxtest::WriteAll(dir_ + "/t.rtf", kSmall);
    FLR_FileSpec spec = Spec("t.rtf");
    EXPECT_EQ(ETX_GetRTFPageEGF(layer, nullptr, nullptr, &spec, nullptr), kNoRtfPage);
    EXPECT_TRUE(fs::exists(dir_ + "/t.rtf")) << "nothing was read";

    EXPECT_EQ(ETX_GetRTFPageEGF(layer, data, nullptr, &spec, nullptr), 0);
    EXPECT_FALSE(fs::exists(dir_ + "/t.rtf")) << "the temporary file is deleted after reading";
    ASSERT_TRUE(desc->root->u.group.first);
    std::string text;
    int formatted = 0;
    Walk(desc->root->u.group.first, &text, &formatted, true);
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;
    EXPECT_NE(text.find("second paragraph"), std::string::npos) << text;
    EXPECT_NE(desc->root->u.group.mer.x1, 0x7fffffff) << "the root's extent covers the page";
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

// A document of `pages` pages, one paragraph and a page break each.
std::string Pages(int pages) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
                      "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\fs24\\pard\\plain ";
    for (int p = 1; p <= pages; ++p) rtf += "Page " + std::to_string(p) + (p < pages ? "\\page " : "\\par}");
    return rtf;
}

// The callback's codes on a record driven directly.
TEST(EtxDyna, CodesOfTheCallback) {
    EXPECT_EQ(EtxDynaRecordCreate(nullptr, nullptr, 1, 0x32050000, 0), nullptr);
    EtxSource* refused = etxtest::ReadRtf(Pages(1));
    EXPECT_EQ(EtxDynaRecordCreate(nullptr, refused, 0, 0x32050000, 0), nullptr) << "a resolution not above 0";
    EtxSrcDestroy(refused);

    EtxDynaResource* r = EtxDynaRecordCreate(nullptr, etxtest::ReadRtf(Pages(7)), 1, 0x32050000, 0x01130000);
    ASSERT_TRUE(r);
    intptr_t next[1] = {-1};
    EXPECT_EQ(EtxDynaCallback(2, r, intptr_t(next)), 0);
    EXPECT_EQ(next[0], 0) << "the first next-page call answers index 0";
    EXPECT_EQ(EtxDynaCallback(5, r, 0), 0) << "a second page exists";
    // Loading page 5 first grows the array with empty entries below it.
    intptr_t load[3] = {5, 0, 0};
    EXPECT_EQ(EtxDynaCallback(3, r, intptr_t(load)), 0);
    ASSERT_NE(load[2], 0);
    EXPECT_EQ(LST_Count(r->pages), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r->pages[i], nullptr) << i;
    intptr_t again[3] = {5, 0, 0};
    EXPECT_EQ(EtxDynaCallback(3, r, intptr_t(again)), 0);
    EXPECT_EQ(again[2], load[2]) << "a page loaded twice is the same edit data";
    auto* desc = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(load[2]));
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->formatId, 0x32050000u);
    std::string text;
    int formatted = 0;
    Walk(desc->root->u.group.first, &text, &formatted);
    EXPECT_NE(text.find("Page 6"), std::string::npos) << text;
    // Past the end and the codes outside 1 to 7.
    intptr_t beyond[3] = {7, 0, 0};
    EXPECT_EQ(EtxDynaCallback(3, r, intptr_t(beyond)), -1);
    intptr_t negative[3] = {-1, 0, 0};
    EXPECT_EQ(EtxDynaCallback(3, r, intptr_t(negative)), -1);
    EXPECT_EQ(EtxDynaCallback(0, r, 0), -1);
    EXPECT_EQ(EtxDynaCallback(8, r, 0), -1);
    EXPECT_EQ(EtxDynaCallback(6, r, 0), -1) << "no font remap table";
    // Unloading.
    EXPECT_EQ(EtxDynaCallback(4, r, 2), -1) << "an empty entry";
    EXPECT_EQ(EtxDynaCallback(4, r, 40), -1) << "beyond the array";
    EXPECT_EQ(EtxDynaCallback(4, r, -1), -1);
    EXPECT_EQ(EtxDynaCallback(4, r, 5), 0);
    EXPECT_EQ(r->pages[5], nullptr);
    // Page labels join the name within the room given: at most that less one, terminated.
    ASSERT_GE(r->doc->labels.size(), 1u);
    const std::string section = "Section";
    r->doc->labels[0].assign(section.begin(), section.end());
    char name[16] = "doc";
    intptr_t label[3] = {0, intptr_t(name), 3};
    EXPECT_EQ(EtxDynaCallback(7, r, intptr_t(label)), 0);
    EXPECT_STREQ(name, "docSe");
    intptr_t none[3] = {0, intptr_t(name), 0};
    EXPECT_EQ(EtxDynaCallback(7, r, intptr_t(none)), -1) << "no room";
    intptr_t badLabel[3] = {-1, intptr_t(name), 8};
    EXPECT_EQ(EtxDynaCallback(7, r, intptr_t(badLabel)), -1);
    EXPECT_STREQ(name, "docSe");
    // The pages run out after the seventh.
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(EtxDynaCallback(2, r, intptr_t(next)), 0) << i;
        EXPECT_EQ(next[0], i);
    }
    EXPECT_EQ(EtxDynaCallback(2, r, intptr_t(next)), -1);
    EXPECT_EQ(EtxDynaCallback(1, r, 0), 0);

    EtxDynaResource* one = EtxDynaRecordCreate(nullptr, etxtest::ReadRtf(Pages(1)), 1, 0x32050000, 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(EtxDynaCallback(2, one, intptr_t(next)), 0);
    EXPECT_EQ(EtxDynaCallback(2, one, intptr_t(next)), -1) << "one page only";
    EXPECT_EQ(EtxDynaCallback(5, one, 0), -1);
    EXPECT_EQ(EtxDynaCallback(1, one, 0), 0);
    EXPECT_EQ(EtxDynaCallback(1, nullptr, 0), -1);
}

// A spreadsheet's page is loaded after its existence was asked: the pages laid out to learn
// of it are kept whole and handed out instead of being laid out again, with the text a fresh
// layout gives. With a page-number field, or in a word processor's document, nothing is kept.
TEST(EtxDyna, ASpreadsheetPageAskedForAfterItsExistenceIsLaidOutOnce) {
    const auto pageText = [](EtxDynaResource* r, int32_t n) {
        intptr_t load[3] = {n, 0, 0};
        std::string text;
        int formatted = 0;
        if (EtxDynaCallback(3, r, intptr_t(load)) != 0 || !load[2]) return text;
        if (auto* desc = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(load[2]))) Walk(desc->root->u.group.first, &text, &formatted);
        return text;
    };
    struct Case {
        const char* name;
        uint32_t format;
        bool field;
    } cases[] = {{"a spreadsheet", FMT_EXCEL97, false}, {"a page-number field", FMT_EXCEL97, true}, {"RTF", 0x32050000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rtf = Pages(3);
        if (c.field) rtf.insert(rtf.find("\\pard"), "{\\header\\pard Number \\chpgn\\par}");
        EtxDynaResource* r = EtxDynaRecordCreate(nullptr, etxtest::ReadRtf(rtf), 1, c.format, 0x01130000);
        EtxDynaResource* fresh = EtxDynaRecordCreate(nullptr, etxtest::ReadRtf(rtf), 1, c.format, 0x01130000);
        ASSERT_TRUE(r && fresh);
        const bool kept = c.format == FMT_EXCEL97 && !c.field;
        ASSERT_EQ(EtxDynaCallback(5, r, 0), 0) << "a second page exists";
        ASSERT_EQ(r->doc->kept.size(), kept ? 2u : 0u);
        if (kept) EXPECT_EQ(r->doc->kept[0].sheet, 0);
        const std::string first = pageText(r, 0);
        EXPECT_NE(first.find("Page 1"), std::string::npos) << first;
        EXPECT_EQ(first, pageText(fresh, 0));
        // The second page was kept too (asking after the first's page made nothing new).
        ASSERT_EQ(r->doc->kept.size(), kept ? 1u : 0u);
        if (kept) EXPECT_EQ(r->doc->kept[0].sheet, 1);
        EXPECT_EQ(pageText(r, 1), pageText(fresh, 1));
        // Loading the second asked for the third, which waits in its turn.
        ASSERT_EQ(r->doc->kept.size(), kept ? 1u : 0u);
        if (kept) EXPECT_EQ(r->doc->kept[0].sheet, 2);
        EXPECT_EQ(pageText(r, 2), pageText(fresh, 2));
        EXPECT_EQ(EtxDynaCallback(1, r, 0), 0);
        EXPECT_EQ(EtxDynaCallback(1, fresh, 0), 0);
    }
}

// A layout that stops advancing ends the pages with message 1218, shown once.
TEST(EtxDyna, StalledLayoutEndsThePagesOnce) {
    EtxDynaResource* r = EtxDynaRecordCreate(nullptr, etxtest::ReadRtf(Pages(8)), 1, 0x32050000, 0);
    ASSERT_TRUE(r);
    // The state after page 3 made the same as after page 2: page 3 took the layout nowhere.
    ASSERT_EQ(EtxFmtDocSheet(r->doc, 3, nullptr), 1);
    ASSERT_GE(r->doc->snapshots.size(), 5u);
    EtxPageSnapshotRestore(r->doc->context, r->doc->snapshots[3], 3);
    EtxPageSnapshotFree(r->doc->snapshots[4]);
    r->doc->snapshots[4] = EtxPageSnapshotSave(r->doc->context);
    os::journal::Clear();
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(MSG_MODE_SHOW);
    intptr_t next[1] = {-1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(EtxDynaCallback(2, r, intptr_t(next)), 0) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(EtxDynaCallback(2, r, intptr_t(next)), -1) << "stalled, call " << i;
    intptr_t load[3] = {3, 0, 0};
    EXPECT_EQ(EtxDynaCallback(3, r, intptr_t(load)), 0) << "the page itself still loads";
    MSG_ChangeMode(mode);
    const auto boxes = os::journal::Of("messagebox");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(r->errorShown, 1);
    EXPECT_EQ(EtxDynaCallback(1, r, 0), 0);
}

// The resource opened by the document model: as many pages as LibreOffice prints.
TEST(EtxDyna, DocumentPagesEqualLibreOffice) {
    if (etxtest::Output("command -v soffice pdfinfo").empty()) GTEST_SKIP() << "no soffice or pdfinfo";
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
                      "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\fs24\\pard\\plain ";
    for (int p = 1; p <= 40; ++p)
        rtf += "Paragraph " + std::to_string(p) +
               " runs on long enough to fill a few lines of the page, with words that wrap from one line to the next "
               "and keep the layout busy for a while before the paragraph ends.\\par ";
    rtf += "\\page Last page\\par}";
    const std::string dir = etxtest::TempDir("etx-dyna");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/d.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " " + dir + "/d.rtf >/dev/null 2>&1");
    const std::string info = etxtest::Output("pdfinfo " + dir + "/d.pdf 2>/dev/null");
    const size_t at = info.find("Pages:");
    if (at == std::string::npos) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        GTEST_SKIP() << "LibreOffice made no PDF";
    }
    const int lo = std::stoi(info.substr(at + 6));
    ASSERT_GE(lo, 3);

    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "d.rtf");
    OBJ_Object* doc = DOC_CreateNewDocument("d");
    ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    OBJ_Object* resource = EtxDynaCreate(nullptr, etxtest::ReadRtf(rtf), 1, 0x32050000, 0x01130000);
    ASSERT_TRUE(resource);
    ISL_SetProperty(doc, DOC_PROP_DYNA_RESOURCE, VXLPARAM(resource));
    int pages = 0;
    OBJ_Object* last = nullptr;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
        ++pages;
        last = p;
    }
    EXPECT_EQ(pages, lo);
    // The last page's layer reads its content from the resource, the same edit data each time.
    OBJ_Object* layer = last ? OBJ_GetFirstChildTrace(last, VX_HERE) : nullptr;
    ASSERT_TRUE(layer);
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    ASSERT_TRUE(data);
    EXPECT_EQ(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)), data);
    std::string text;
    int formatted = 0;
    Walk(EEL_GetEdtDesc(data)->root, &text, &formatted);
    EXPECT_NE(text.find("Last page"), std::string::npos) << text;
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)), 0x32050000u);
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
