// Decks written by LibreOffice Impress through the page resource: the operations, the slides'
// text against pdftotext of LibreOffice's own PDF, the pictures against the "Pictures" stream
// as python3-olefile reads it, and the files that give no resource.
#include "ppta.h"
#include "ppth_test_util.h"
#include "run_cache.h"

#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/fmt.h"
#include "vx/msg.h"

#include <filesystem>
#include <set>

using namespace ppttest;

namespace {

// The reader's generator of decks.
std::string DeckScript() { return std::string(VX_PPTH_TESTS) + "/ppt_fixture.py"; }

bool HavePeers() {
    return Shell("command -v soffice >/dev/null && command -v pdftotext >/dev/null && "
                 "/usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") == "y\n";
}

struct LoadRecord {
    intptr_t index;
    OBJ_Object* page;
    OBJ_Object* out;
};

// A page resource's context over one file.
class Resource {
public:
    explicit Resource(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
        storage_ = FLR_CreateFileStorage(&spec, 0, 0);
        context = storage_ ? ppta::CreateContext(storage_, FMT_POWERPOINT97) : nullptr;
    }
    ~Resource() {
        if (context) ppta::PptDyna_Callback(1, context, 0);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
    }
    int32_t Op(int32_t op, intptr_t argument = 0) { return ppta::PptDyna_Callback(op, context, argument); }
    OBJ_Object* Load(intptr_t index, int32_t* rc = nullptr) {
        LoadRecord r{index, nullptr, nullptr};
        const int32_t result = Op(3, reinterpret_cast<intptr_t>(&r));
        if (rc) *rc = result;
        return result == 0 ? r.out : nullptr;
    }
    void* context = nullptr;

private:
    OBJ_Object* storage_ = nullptr;
};

// One slide's RTF as the adapter writes it.
std::string SlideRtf(const std::string& path, int32_t index) {
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(path.c_str(), FLR_READ, &storage) != 0) return {};
    HReaderOpenBlock open{};
    open.file = storage;
    std::string out;
    if (ppta::PptAdapter_Open(&open) == 0) {
        ppta::PageBuild b{};
        b.adapter = open.handle;
        b.storage = storage;
        b.slideIndex = index;
        b.rtf = static_cast<char*>(ppta::Alloc(1, ppta::kRtfStart, "test"));
        if (ppta::PptAdapter_Page(&b) == 0) out.assign(b.rtf, size_t(b.rtfLength));
        ppta::Free(b.rtf);
    }
    ppta::PptAdapter_Close(&open.handle);
    FLR_Close(storage);
    return out;
}

class DeckPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        if (!HavePeers()) return;
        dir_ = new Folder;
        // Made once a run (vxtest::FromRunCache: LibreOffice takes seconds over them).
        ready_ = vxtest::FromRunCache(vxtest::RunCacheKey("ppta-decks", ReadAll(DeckScript())), dir_->path(), [] {
            std::string inputs;
            for (int n : {1, 5}) {
                const std::string f = *dir_ / ("deck" + std::to_string(n) + ".fodp");
                Shell("/usr/bin/python3 '" + DeckScript() + "' deck " + std::to_string(n) + " '" + f + "'");
                inputs += " '" + f + "'";
            }
            int rc = -1;
            Shell("/usr/bin/python3 '" + DeckScript() + "' convert '" + dir_->path() + "'" + inputs + " 2>&1", &rc);
            return rc == 0;
        });
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!HavePeers()) GTEST_SKIP() << "soffice, poppler-utils or python3-olefile missing";
        ASSERT_TRUE(ready_);
    }
    static std::string Deck(int n, const char* ext = "ppt") { return *dir_ / ("deck" + std::to_string(n) + "." + ext); }
    static Folder* dir_;
    static bool ready_;
};
Folder* DeckPages::dir_ = nullptr;
bool DeckPages::ready_ = false;

TEST_F(DeckPages, OperationsOfThePageResource) {
    {
        Resource one(Deck(1));
        ASSERT_NE(one.context, nullptr);
        EXPECT_EQ(one.Op(5), -1);
        int16_t at = -7;
        EXPECT_EQ(one.Op(2, reinterpret_cast<intptr_t>(&at)), 0);
        EXPECT_EQ(at, 0);
        EXPECT_EQ(one.Op(2, reinterpret_cast<intptr_t>(&at)), -1);
        EXPECT_EQ(one.Op(99), -1);
    }
    Resource five(Deck(5));
    ASSERT_NE(five.context, nullptr);
    EXPECT_EQ(five.Op(5), 0);
    const int32_t reads = ppta::PageReads();
    OBJ_Object* page = five.Load(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ppta::PageSlots(five.context), 4);
    EXPECT_EQ(ppta::PageReads(), reads + 1);
    EEL_EDTDESC* d = EEL_GetEdtDesc(page);
    ASSERT_TRUE(d && d->root);
    EXPECT_NE(d->root->u.group.first, nullptr);
    EXPECT_EQ(d->formatId, FMT_POWERPOINT97);
    // A second load reads nothing; slides never loaded do not unload.
    EXPECT_EQ(five.Load(3), page);
    EXPECT_EQ(ppta::PageReads(), reads + 1);
    EXPECT_EQ(five.Op(4, 0), -1);
    EXPECT_EQ(five.Op(4, 40), -1);
    int32_t rc = 0;
    EXPECT_EQ(five.Load(5, &rc), nullptr);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(five.Load(0x10000, &rc), nullptr);
    EXPECT_EQ(five.Op(4, 3), 0);
    EXPECT_EQ(five.Op(4, 3), -1);
    // A fault inside the adapter is answered -5201 and the next load works.
    ppta::InjectFault(1);
    ppta::PageBuild b{};
    b.adapter = reinterpret_cast<void*>(1);
    EXPECT_EQ(ppta::PptAdapter_Page(&b), HREADER_ERR_EXCEPTION);
    ppta::InjectFault(1);
    EXPECT_EQ(five.Load(1, &rc), nullptr);
    EXPECT_NE(five.Load(1), nullptr);
    // The allocations of a load fail one by one: none crashes, and the next load works.
    for (int32_t n = 1; n < 6; ++n) {
        ppta::FailAllocation(n);
        five.Load(2);
        ppta::FailAllocation(0);
        five.Op(4, 2);
    }
    EXPECT_NE(five.Load(2), nullptr);
}

TEST_F(DeckPages, SlideTextsAgainstLibreOfficesPdf) {
    int levels = 0;
    for (int slide = 1; slide <= 5; ++slide) {
        SCOPED_TRACE(slide);
        const std::string rtf = SlideRtf(Deck(5), slide - 1);
        ASSERT_FALSE(rtf.empty());
        // The bytes the adapter leaves unwritten, set two ways, change nothing.
        for (int32_t pattern : {0xA5, 0x5A}) {
            ppta::FillNewBlocks(pattern);
            EXPECT_EQ(SlideRtf(Deck(5), slide - 1), rtf) << pattern;
            ppta::FillNewBlocks(-1);
        }
        std::set<std::string> ours;
        for (const std::string& w : Words(rtf)) ours.insert(w);
        const std::string pdf = Shell("pdftotext -f " + std::to_string(slide) + " -l " + std::to_string(slide) + " '" +
                                      Deck(5, "pdf") + "' -");
        int seen = 0;
        for (const std::string& w : Words(pdf)) {
            // The page number LibreOffice prints is a field of the notes master.
            if (std::isdigit(uint8_t(w[0]))) continue;
            EXPECT_TRUE(ours.count(w)) << w;
            ++seen;
        }
        EXPECT_GT(seen, 2);
        // Second and third levels keep their bullets and step in: the left indent grows with
        // the level.
        auto indent = [&](const char* text, size_t* at) {
            *at = rtf.find(text, *at);
            if (*at == std::string::npos) return -1L;
            const size_t pard = rtf.rfind("\\pard", *at);
            const std::string para = rtf.substr(pard, *at - pard);
            EXPECT_NE(para.find("\\tab}"), std::string::npos) << para;
            const size_t li = para.find("\\li");
            return li == std::string::npos ? 0L : atol(para.c_str() + li + 3);
        };
        for (size_t at = 0; at < rtf.size(); ++at) {
            const long first = indent("First ", &at);
            if (first < 0) break;
            size_t next = at;
            const long second = indent("Second level", &next);
            if (second < 0) break;
            EXPECT_GT(second, first);
            const long third = indent("Third level", &next);
            if (third >= 0) EXPECT_GT(third, second);
            ++levels;
        }
    }
    EXPECT_GT(levels, 0);
}

TEST_F(DeckPages, PicturesAreTheStoredBytes) {
    const std::string rtf = SlideRtf(Deck(5), 0);
    // The stream's pictures as olefile reads them: each BLIP's bytes after its header.
    const std::string script =
        "import olefile,struct,sys\n"
        "d=olefile.OleFileIO(sys.argv[1]).openstream('Pictures').read()\n"
        "at=0\n"
        "while at+8<=len(d):\n"
        "  vi,t,l=struct.unpack('<HHI',d[at:at+8])\n"
        "  inst=vi>>4\n"
        "  if t in (0xF01D,0xF01E,0xF02A,0xF01F):\n"
        "    skip=16+(16 if inst&1 else 0)+1\n"
        "    open(sys.argv[2]+'/%d.%s'%(at,{0xF01D:'jpg',0xF02A:'jpg',0xF01E:'png',0xF01F:'dib'}[t]),'wb').write(d[at+8+skip:at+8+l])\n"
        "  at+=8+l\n";
    const std::string out = *dir_ / "pictures";
    std::filesystem::create_directories(out);
    std::ofstream(*dir_ / "pictures.py") << script;
    int rc = -1;
    Shell("/usr/bin/python3 '" + std::string(*dir_ / "pictures.py") + "' '" + Deck(5) + "' '" + out + "'", &rc);
    ASSERT_EQ(rc, 0);
    int kinds = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        const std::string bytes = ReadAll(e.path());
        const std::string word = e.path().extension() == ".png" ? "\\pngblip \\bin" : "\\jpegblip \\bin";
        if (rtf.find(word + std::to_string(bytes.size()) + " " + bytes + "}") != std::string::npos) ++kinds;
    }
    EXPECT_EQ(kinds, 2);
}

TEST_F(DeckPages, FilesThatGiveNoResource) {
    const std::string text = *dir_ / "plain.ppt";
    std::ofstream(text) << "not a compound file";
    EXPECT_EQ(Resource(text).context, nullptr);
    const std::string noUser = *dir_ / "nouser.ppt";
    ASSERT_TRUE(WriteStorage(noUser, {{"PowerPoint Document", std::string(64, '\0')}}));
    MSG_SetLastError(0);
    EXPECT_EQ(Resource(noUser).context, nullptr);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1217);
    const std::string damaged = *dir_ / "damaged.ppt";
    ASSERT_TRUE(WriteStorage(damaged, {{"PowerPoint Document", std::string(64, '\0')}, {"Current User", "junk"}}));
    MSG_SetLastError(0);
    EXPECT_EQ(Resource(damaged).context, nullptr);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1217);
    // Through the hub's stub, as the application opens it.
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "deck5.ppt");
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_->path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* resource = static_cast<OBJ_Object*>(iPowerPoint_CreateDynaLoadResource(storage, FMT_POWERPOINT97));
    EXPECT_NE(resource, nullptr);
    if (resource) OBJ_DestroyObjectTrace(resource, VX_HERE);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
}

TEST_F(DeckPages, TheHostShowsTheFirstSlide) {
    const std::string png = *dir_ / "page1.png";
    const std::string home = *dir_ / "home";
    std::filesystem::create_directories(home + "/.config");
    const std::string log = Shell("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' " VX_ENGINE_DIR "/vxhost --png '" +
                                  png + "' --size 800x600 -- '" + Deck(5) + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(png)) << log;
    // Ink where LibreOffice puts the title, and inside the filled box: the slide rectangle
    // drawn first stays under the shapes that follow it.
    auto ink = [&](const char* crop) {
        return atof(Shell("convert '" + png + "' -crop " + crop + " -colorspace gray -threshold 60% -format '%[fx:1-mean]' info:").c_str());
    };
    EXPECT_GT(ink("240x40+280+55"), 0.03) << log;
    EXPECT_GT(ink("100x60+500+180"), 0.5) << log;
}

}  // namespace
