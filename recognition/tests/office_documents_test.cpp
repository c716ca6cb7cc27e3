// Real compound documents: Word, Excel and PowerPoint files converted by LibreOffice
// headless, the packaged samples of a media-type library and of an Excel reader, against
// python3's olefile applying the FIB, BOF and "Current User" rules (office_oracle.py), gsf's
// stream list and libmagic; their password flags set by olefile in place; and the packaged
// XML office archives, which are plain zip archives here.
#include <regex>
#include <set>

#include "family.h"
#include "os/cfb.h"
#include "run_cache.h"

using namespace recogtest;

namespace {

// A package's files unpacked under "x" (of the folder returned), fetched once a run: the users'
// build starts the program once a case.
std::string Unpacked(const std::string& dir, const std::string& package) {
    return vxtest::RunFolder("deb-" + package, dir + "/deb-" + package, [&](const std::string& into) {
        int status = -1;
        Shell("cd '" + into + "' && apt-get download " + package + " >/dev/null 2>&1 && dpkg -x " + package + "_*.deb x", &status);
        return status == 0;
    });
}

// The test files of a media-type library; empty when its package cannot be had.
std::string MimeSamples(const std::string& dir) {
    const std::string root = Unpacked(dir, "golang-github-gabriel-vasile-mimetype-dev");
    return root.empty() ? std::string() : root + "/x/usr/share/gocode/src/github.com/gabriel-vasile/mimetype/testdata/";
}

class OfficeDocumentsTest : public FamilyTest {
protected:
    // The conversions are slow, so every document is made once for the suite: one LibreOffice
    // per target format, the three side by side, each with its own throw-away profile.
    static void SetUpTestSuite() {
        suite_ = TempDir();
        if (suite_.empty()) return;
        const std::string& d = suite_;
        olefile_ = Shell("/usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") == "y\n";
        if (HaveTool("soffice")) {
            WriteFile(d + "/short.txt", "A short letter.\nIts second line.\n");
            std::string text;
            for (int i = 0; i < 600; ++i) text += "Line " + std::to_string(i) + " of a longer text, so its streams leave the mini stream.\n";
            WriteFile(d + "/long.txt", text);
            WriteFile(d + "/small.csv", "1,2,3\nx,y,z\n");
            std::string rows;
            for (int i = 0; i < 800; ++i) rows += std::to_string(i) + "," + std::to_string(i * i) + ",text " + std::to_string(i) + "\n";
            WriteFile(d + "/rows.csv", rows);
            WriteFile(d + "/slides.fodp",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
                      "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">\n"
                      "<office:body><office:presentation>\n"
                      "<draw:page draw:name=\"one\"><draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"10cm\" svg:height=\"3cm\">"
                      "<draw:text-box><text:p>First slide</text:p></draw:text-box></draw:frame></draw:page>\n"
                      "<draw:page draw:name=\"two\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"8cm\" svg:height=\"2cm\">"
                      "<draw:text-box><text:p>Second slide</text:p></draw:text-box></draw:frame></draw:page>\n"
                      "</office:presentation></office:body></office:document>\n");
            auto convert = [&](const std::string& profile, const std::string& to, const std::string& inputs) {
                return "timeout 180 soffice -env:UserInstallation=file://" + d + "/" + profile + " --headless --norestore --convert-to '" + to +
                       "' --outdir '" + d + "/lo' " + inputs + " >/dev/null 2>&1 &";
            };
            Shell("cd '" + d + "' && ( " + convert("p1", "doc:MS Word 97", "short.txt long.txt") + " " +
                  convert("p2", "xls:MS Excel 97", "small.csv rows.csv") + " " + convert("p3", "ppt", "slides.fodp") + " wait )");
            for (const char* name : {"short.doc", "long.doc", "small.xls", "rows.xls", "slides.ppt"})
                if (std::filesystem::exists(d + "/lo/" + name)) converted_.push_back(d + "/lo/" + name);
        }
        samples_ = MimeSamples(d);
        const std::string excel = Unpacked(d, "libspreadsheet-parseexcel-perl");
        if (!excel.empty()) excelSamples_ = excel + "/x/usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel/";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!suite_.empty()) std::filesystem::remove_all(suite_, ec);
        converted_.clear();
    }
    void SetUp() override {
        FamilyTest::SetUp();
        if (!olefile_ || !HaveTool("gsf")) GTEST_SKIP() << "python3-olefile or gsf missing";
    }

    // "number password" by the oracle.
    static std::string Oracle(const std::string& path) {
        return Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/office_oracle.py '" + path + "'");
    }
    static Plugin::Answer Engine(const std::string& path, int32_t flags = 3) {
        auto& p = ThePlugin();
        EXPECT_TRUE(p.Ok());
        p.create();
        auto a = p.File(path, flags);
        p.destroy();
        return a;
    }
    static recog::RecognitionResult Result(const std::string& path) {
        recog::RecognitionResult r;
        EXPECT_EQ(recog::IdentifyFile(path, r), 0) << path;
        return r;
    }
    // Every entry below the root as gsf prints it: the path joined by "/", control characters kept.
    static std::set<std::string> GsfNames(const std::string& path) {
        std::set<std::string> names;
        std::istringstream in(Shell("gsf list '" + path + "'"));
        static const std::regex row(R"(^[fd]\s.*\s(\d+) (.+)$)");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_match(line, m, row) && m[2] != "*root*") names.insert(m[2]);
        return names;
    }
    static void AddNames(const os::cfb::Storage& st, int32_t parent, const std::string& prefix, std::set<std::string>& names) {
        for (int32_t i : st.Children(parent)) {
            const os::cfb::Entry* e = st.At(i);
            names.insert(prefix + e->name);
            if (e->type == os::cfb::kStorage) AddNames(st, i, prefix + e->name + "/", names);
        }
    }
    static std::set<std::string> OurNames(const std::string& path) {
        std::set<std::string> names;
        os::cfb::Storage st;
        EXPECT_EQ(st.OpenFile(path), os::cfb::kOk) << path;
        AddNames(st, 0, "", names);
        return names;
    }
    // A copy whose stream olefile rewrites in place (same size): "fib" sets the FIB's
    // encrypted bit, "record N" makes the Nth record of the workbook a FILEPASS record.
    std::string Patched(const std::string& source, const std::string& copy, const std::string& stream, const std::string& how) {
        std::filesystem::copy_file(source, Path(copy), std::filesystem::copy_options::overwrite_existing);
        WriteFile(Path("patch.py"),
                  "import olefile,struct,sys\n"
                  "o=olefile.OleFileIO(sys.argv[1],write_mode=True)\n"
                  "b=bytearray(o.openstream(sys.argv[2]).read())\n"
                  "if sys.argv[3]=='fib': b[11]|=1\n"
                  "else:\n"
                  "    at=0\n"
                  "    for k in range(int(sys.argv[4])-1): at+=4+struct.unpack_from('<H',b,at+2)[0]\n"
                  "    struct.pack_into('<H',b,at,0x2F)\n"
                  "o.write_stream(sys.argv[2],bytes(b))\n"
                  "o.close()\n");
        Make("/usr/bin/python3 %D/patch.py '" + Path(copy) + "' '" + stream + "' " + how);
        return Path(copy);
    }

    static inline std::string suite_, samples_, excelSamples_;
    static inline std::vector<std::string> converted_;
    static inline bool olefile_ = false;
};

TEST_F(OfficeDocumentsTest, NumbersAgreeWithOlefile) {
    std::vector<std::string> files = converted_;
    if (!samples_.empty())
        for (const char* name : {"doc.doc", "xls.xls", "ppt.ppt"}) files.push_back(samples_ + name);
    if (!excelSamples_.empty())
        for (const char* name : {"Test95.xls", "Test97.xls"}) files.push_back(excelSamples_ + name);
    if (files.empty()) GTEST_SKIP() << "neither LibreOffice nor the sample packages are available";
    if (HaveTool("soffice")) {
        EXPECT_EQ(converted_.size(), 5u) << "LibreOffice converted only some documents";
    }
    for (const std::string& f : files) {
        ASSERT_TRUE(std::filesystem::exists(f)) << f;
        std::string expect = Oracle(f);
        ASSERT_NE(expect.substr(0, 2), "0 ") << f << ": the oracle knows no number";
        auto r = Result(f);
        EXPECT_EQ(std::to_string(r.format) + " " + std::to_string(r.passwordProtected) + "\n", expect) << f;
        EXPECT_EQ(uint32_t(Engine(f).id), EngineId(r.format)) << f;
        EXPECT_NE(EngineId(r.format), 0x10101u) << f;
        // Our reader finds the streams gsf lists, where libmagic tells only the container.
        EXPECT_EQ(OurNames(f), GsfNames(f)) << f;
        std::string magic = Magic(f);
        EXPECT_TRUE(magic.find("Composite Document File") != std::string::npos || magic.find("CDFV2") != std::string::npos)
            << f << ": " << magic;
    }
}

TEST_F(OfficeDocumentsTest, PasswordFlagsSetInPlace) {
    std::string doc, xls;
    for (const std::string& f : converted_) {
        if (f.ends_with("short.doc")) doc = f;
        if (f.ends_with("small.xls")) xls = f;
    }
    if (!samples_.empty()) {
        if (doc.empty()) doc = samples_ + "doc.doc";
        if (xls.empty()) xls = samples_ + "xls.xls";
    }
    if (doc.empty() || xls.empty()) GTEST_SKIP() << "no Word or Excel document to patch";

    std::string locked = Patched(doc, "locked.doc", "WordDocument", "fib");
    std::string expect = Oracle(locked);
    uint32_t number = Result(doc).format;
    ASSERT_NE(number, 0u);
    EXPECT_EQ(expect, std::to_string(number) + " 1\n");
    auto r = Result(locked);
    EXPECT_EQ(r.format, number);
    EXPECT_EQ(r.passwordProtected, 1);
    // Asked to refuse protected documents: the refusal; asked only to tell: the id and the flag.
    auto refused = Engine(locked, 3);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.id, -513);
    auto told = Engine(locked, 0);
    EXPECT_EQ(uint32_t(told.id), EngineId(number));
    EXPECT_EQ(told.password, 1);
    EXPECT_EQ(Engine(doc, 0).password, 0);

    // FILEPASS as the second record is seen; as the fifth it is past the records looked at.
    struct Case {
        int record;
        int32_t flag;
    } cases[] = {{2, 1}, {5, 0}};
    for (const Case& c : cases) {
        std::string f = Patched(xls, "pass" + std::to_string(c.record) + ".xls", "Workbook", "record " + std::to_string(c.record));
        auto got = Result(f);
        EXPECT_EQ(std::to_string(got.format) + " " + std::to_string(got.passwordProtected) + "\n", Oracle(f)) << c.record;
        EXPECT_EQ(got.format, Result(xls).format) << c.record;
        EXPECT_EQ(got.passwordProtected, c.flag) << c.record;
    }
}

// The packaged archives need no conversion, so they have a suite of their own.
class OfficeArchivesTest : public FamilyTest {
protected:
    static void SetUpTestSuite() {
        suite_ = TempDir();
        if (!suite_.empty()) samples_ = MimeSamples(suite_);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!suite_.empty()) std::filesystem::remove_all(suite_, ec);
    }
    static inline std::string suite_, samples_;
};

TEST_F(OfficeArchivesTest, XmlOfficeArchivesArePlainZip) {
    if (samples_.empty()) GTEST_SKIP() << "golang-github-gabriel-vasile-mimetype-dev not available";
    for (const char* name : {"docx.docx", "docx.1.docx", "xlsx.xlsx", "xlsx.1.xlsx", "xlsx.2.xlsx", "pptx.pptx", "odt.odt"}) {
        std::string f = samples_ + name;
        ASSERT_TRUE(std::filesystem::exists(f)) << f;
        recog::RecognitionResult r;
        EXPECT_EQ(recog::IdentifyFile(f, r), 0);
        EXPECT_EQ(r.format, 750u) << name;
        EXPECT_EQ(r.wrapper, 0u) << name;
        auto& p = ThePlugin();
        ASSERT_TRUE(p.Ok());
        p.create();
        EXPECT_EQ(uint32_t(p.File(f).id), 0x38300000u) << name;
        p.destroy();
    }
}

} // namespace
