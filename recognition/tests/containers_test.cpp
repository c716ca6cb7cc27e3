// Compound documents made by gsf (streams checked with python3's olefile) and zip and gzip
// files made by zip, gzip and python3's zipfile, against libmagic's word on them: the
// Microsoft and Star Office numbers, password flags, the ZIP wrapper and the bounds of the
// archive reader on hostile members.
#include <sys/resource.h>

#include <chrono>

#include "../server/containers.h"
#include "family.h"
#include "cpu_time.h"

using namespace recogtest;

namespace {


class ContainersTest : public FamilyTest {
protected:
    void SetUp() override {
        FamilyTest::SetUp();
        if (!HaveTool("gsf") || !HaveTool("zip") || !HaveTool("gzip")) GTEST_SKIP() << "gsf, zip or gzip missing";
    }
    // A compound file of the named streams.
    std::string Ole(const std::string& file, const std::vector<std::pair<std::string, std::string>>& streams) {
        std::string sub = Path(file + ".d");
        std::filesystem::create_directories(sub);
        std::string list;
        for (const auto& [name, bytes] : streams) {
            WriteFile(sub + "/" + name, bytes);
            list += " '" + name + "'";
        }
        Make("cd '" + sub + "' && gsf createole '" + Path(file) + "'" + list);
        return Path(file);
    }
    // A zip written by python3's zipfile; members as (name, bytes, stored).
    std::string PyZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& members,
                      const std::string& comment = "") {
        std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
        int k = 0;
        for (const auto& [name, bytes] : members) {
            std::string data = Path("m" + std::to_string(k++));
            WriteFile(data, bytes);
            script += "z.writestr('" + name + "',open('" + data + "','rb').read()," +
                      (name == "mimetype" ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED") + ")\n";
        }
        if (!comment.empty()) script += "z.comment=open('" + Path("comment") + "','rb').read()\n";
        WriteFile(Path("comment"), comment);
        script += "z.close()\n";
        WriteFile(Path("make.py"), script);
        Make("/usr/bin/python3 " + Path("make.py") + " " + Path(file));
        return Path(file);
    }
    static uint32_t Id(const std::string& path, int32_t flags = 3, int32_t* status = nullptr, int32_t* password = nullptr) {
        auto& p = ThePlugin();
        EXPECT_TRUE(p.Ok());
        p.create();
        auto a = p.File(path, flags);
        p.destroy();
        if (status) *status = a.status;
        if (password) *password = a.password;
        return uint32_t(a.id);
    }
    static recog::RecognitionResult Result(const std::string& path, int32_t* status = nullptr) {
        recog::RecognitionResult r;
        int32_t s = recog::IdentifyFile(path, r);
        if (status) *status = s;
        return r;
    }
};

// The first 12 bytes of a Word FIB: wIdent, nFib, nProduct, ..., byte 11 the flags.
std::string Fib(uint16_t ident, uint16_t fib, uint16_t product, uint8_t flags11 = 0) {
    std::string b = Le16(ident) + Le16(fib) + Le16(product) + std::string(5, '\0') + char(flags11);
    return b + std::string(100, '\0');
}

// A BIFF8 BOF record of 16 data bytes: version, sheet type, build, year, and byte 17.
std::string Bof(uint16_t version, uint16_t type, uint16_t build, uint16_t year, uint8_t b17 = 0) {
    std::string r = Le16(0x0809) + Le16(16) + Le16(version) + Le16(type) + Le16(build) + Le16(year) + std::string(5, '\0') + char(b17);
    return r + std::string(2, '\0');
}
std::string Record(uint16_t type, size_t size) { return Le16(type) + Le16(uint16_t(size)) + std::string(size, '\0'); }

TEST_F(ContainersTest, WordStorages) {
    struct Case {
        uint16_t ident, fib, product;
        uint32_t number;
    } cases[] = {
        {0xA5EC, 193, 0x2020, 307}, {0xA5EC, 193, 0x6018, 383}, {0xA5EC, 0xC1, 0x1000, 306}, {0xA5EC, 0xC2, 0x5000, 308},
        {0xA5DC, 101, 0, 305},      {0xA5DC, 104, 0, 358},      {0xA5DC, 102, 0, 0},          {0xA697, 104, 0, 305},
        {0xA699, 105, 0, 0},        {0x1234, 101, 0, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string f = Ole("w" + std::to_string(k++) + ".bin", {{"WordDocument", Fib(c.ident, c.fib, c.product)}});
        EXPECT_EQ(Number(f), c.number) << std::hex << c.ident << " " << std::dec << c.fib;
        if (c.number) EXPECT_EQ(Id(f), EngineId(c.number));
        else EXPECT_EQ(Id(f), 0x10101u);
    }
    // libmagic tells only the container apart; the reader finds the stream and the version.
    std::string f = Ole("plain.doc", {{"WordDocument", Fib(0xA5EC, 193, 0x2020)}, {"1Table", std::string(600, 't')}});
    std::string magic = Magic(f);
    EXPECT_TRUE(magic.find("CDFV2") != std::string::npos || magic.find("Composite Document File") != std::string::npos) << magic;
    EXPECT_EQ(Number(f), 307u);
}

TEST_F(ContainersTest, WordPasswordFlagFollowsTheFib) {
    std::string f = Ole("secret.doc", {{"WordDocument", Fib(0xA5DC, 104, 0, 0x01)}});
    auto r = Result(f);
    EXPECT_EQ(r.format, 358u);
    EXPECT_EQ(r.passwordProtected, 1);
    int32_t status = 0, password = 0;
    // Asked to refuse protected documents: the refusal; asked only to tell: the id with the flag.
    EXPECT_EQ(int32_t(Id(f, 3, &status, &password)), -513);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Id(f, 0, &status, &password), EngineId(358));
    EXPECT_EQ(password, 1);
    std::string open = Ole("open.doc", {{"WordDocument", Fib(0xA5DC, 104, 0, 0x00)}});
    EXPECT_EQ(Result(open).passwordProtected, 0);
}

TEST_F(ContainersTest, ExcelStorages) {
    struct Case {
        std::string stream, bytes;
        uint32_t number;
        int32_t password;
    } cases[] = {
        {"Workbook", Bof(0x0600, 0x0005, 0, 1996), 301, 0},
        {"Workbook", Bof(0x0600, 0x0005, 0, 2000, 3), 384, 0},
        {"Workbook", Bof(0x0600, 0x0005, 0, 2000, 1), 302, 0},
        {"Workbook", Bof(0x0600, 0x0010, 0, 2000, 2), 303, 0},
        {"Book", Bof(0x0500, 0x0005, 0, 1993), 300, 0},
        {"Book", Bof(0x0500, 0x0005, 3218, 1995), 300, 0},
        {"Book", Bof(0x0500, 0x0005, 1000, 1995), 369, 0},
        // Neither BIFF5 nor BIFF8: no number to give, so no match.
        {"Workbook", Bof(0x0400, 0x0005, 0, 2000), 0, 0},
        {"Workbook", Bof(0x0600, 0x0007, 0, 2000), 0, 0},
        {"Workbook", Bof(0x0600, 0x0005, 0, 2000, 3) + Record(0x002F, 10), 384, 1},
        {"Workbook", Bof(0x0600, 0x0005, 0, 2000, 3) + Record(0x0042, 2) + Record(0x1002, 2) + Record(0x0043, 2) + Record(0x002F, 10), 384, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string f = Ole("x" + std::to_string(k++) + ".bin", {{c.stream, c.bytes + std::string(50, '\0')}});
        auto r = Result(f);
        EXPECT_EQ(r.format, c.number) << k;
        EXPECT_EQ(r.passwordProtected, c.password) << k;
    }
}

TEST_F(ContainersTest, PowerPointProjectVisio) {
    // A "Current User" stream that ends where the atom's length, counted after its first 20
    // bytes, ends is 97's; any other length is 2000's.
    std::string atom = Le32(0x0FF60000) + Le32(20) + Le32(20) + Le32(0xE391C05Fu) + std::string(4, '\0') + Le16(3) + Le16(0) +
                       std::string(4, '\0');
    std::string compobj = std::string(32, '\0') + "Microsoft Project 4.0" + std::string(40, '\0');
    struct Case {
        std::vector<std::pair<std::string, std::string>> streams;
        uint32_t number;
    } cases[] = {
        {{{"PowerPoint Document", std::string(100, 'p')}}, 310},
        {{{"PP40", std::string(100, 'p')}}, 310},
        {{{"PowerPoint Document", std::string(100, 'p')}, {"Current User", atom + std::string(20, 'u')}}, 311},
        {{{"PowerPoint Document", std::string(100, 'p')}, {"Current User", atom}}, 312},
        {{{"\x01" "CompObj", compobj}, {"CONTENTS", "c"}}, 319},
        {{{"\x01" "CompObj", compobj}, {"Props", "c"}}, 320},
        {{{"\x01" "CompObj", compobj}}, 0},
        {{{"VisioDocument", "Visio (TM) Drawing" + std::string(8, '\0') + char(6) + std::string(20, '\0')}}, 373},
        {{{"VisioDocument", "Visio (TM) Drawing" + std::string(8, '\0') + char(5) + std::string(20, '\0')}}, 372},
        {{{"VisioDocument", "Visio (TM) Drawing" + std::string(8, '\0') + char(2) + std::string(20, '\0')}}, 309},
    };
    int k = 0;
    for (const Case& c : cases) EXPECT_EQ(Number(Ole("p" + std::to_string(k++) + ".bin", c.streams)), c.number) << k;
}

TEST_F(ContainersTest, StarOfficeStorages) {
    auto obj = [](const std::string& marker) { return std::string(32, '\0') + "x" + marker + std::string(20, '\0'); };
    struct Case {
        std::string stream, marker;
        uint32_t number;
    } cases[] = {
        {"StarWriterDocument", "StarWriter 5.0", 339},
        {"StarWriterDocument", "StarWriter/Global 5.0", 336},
        {"StarMathDocument", "StarMath 5.0", 334},
        {"StarMathDocument", std::string("StarMath\0\0", 10), 332},
        {"StarDrawDocument3", "StarDraw 5.0", 345},
        {"StarDrawDocument3", "StarImpress 5.0", 346},
        {"StarCalcDocument", "StarCalc 5.0", 342},
        {"FrameSetDocument", "anything", 350},
        // The marker without its document stream gives nothing.
        {"OtherDocument", "StarCalc 5.0", 0},
    };
    int k = 0;
    for (const Case& c : cases)
        EXPECT_EQ(Number(Ole("s" + std::to_string(k++) + ".bin", {{"\x01" "CompObj", obj(c.marker)}, {c.stream, "d"}})), c.number) << k;
}

TEST_F(ContainersTest, ZipArchives) {
    WriteFile(Path("a.txt"), "some text\n");
    Make("cd %D && zip -q a.zip a.txt");
    std::string magic = Magic(Path("a.zip"));
    EXPECT_NE(magic.find("Zip archive"), std::string::npos) << magic;
    auto r = Result(Path("a.zip"));
    EXPECT_EQ(r.format, 750u);
    EXPECT_EQ(r.wrapper, 0u);
    EXPECT_EQ(Id(Path("a.zip")), 0x38300000u);

    std::string manifest = "<?xml version=\"1.0\"?>\n<manifest:manifest>\n <manifest:file-entry manifest:media-type=\""
                           "APPLICATION/VND.SUN.XML.CALC\" manifest:full-path=\"/\"/>\n</manifest:manifest>\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> members;
        uint32_t number, wrapper;
    } cases[] = {
        {{{"mimetype", "application/vnd.sun.xml.writer"}, {"content.xml", "<x/>"}}, 387, 750},
        {{{"mimetype", "application/vnd.sun.xml.writer.global"}, {"content.xml", "<x/>"}}, 386, 750},
        // A 25-byte media type is not read; the manifest decides.
        {{{"mimetype", "application/vnd.sun.xml.x"}, {"META-INF/manifest.xml", manifest}}, 388, 750},
        {{{"mimetype", "application/vnd.sun.xml.x"}}, 750, 0},
        // The XML office formats of the other suite are plain zip archives here.
        {{{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}}, 750, 0},
        {{{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}}, 750, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string f = PyZip("z" + std::to_string(k++) + ".bin", c.members);
        auto got = Result(f);
        EXPECT_EQ(got.format, c.number) << k;
        EXPECT_EQ(got.wrapper, c.wrapper) << k;
    }
    // An archive inside an archive is not opened.
    Make("cd %D && zip -q outer.zip a.zip");
    EXPECT_EQ(Result(Path("outer.zip")).format, 750u);
    // A 100-byte comment: the end record is still found.
    std::string commented = PyZip("c.bin", {{"mimetype", "application/vnd.sun.xml.writer"}}, std::string(100, 'c'));
    EXPECT_EQ(Result(commented).format, 387u);
    // "PK" 5 6 in the comment wins the search and misreads the archive.
    std::string fake = PyZip("f.bin", {{"mimetype", "application/vnd.sun.xml.writer"}}, "PK\x05\x06xx");
    int32_t status = 0;
    Result(fake, &status);
    EXPECT_EQ(status, -10);
    // An archive of no entries is not a zip archive by its first bytes.
    PyZip("empty.zip", {});
    EXPECT_NE(Result(Path("empty.zip"), &status).format, 750u);
    EXPECT_EQ(status, 0);
}

TEST_F(ContainersTest, MembersInflateOnlyAsFarAsRead) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    std::string f = PyZip("big.zip", {{"mimetype", "application/vnd.sun.xml.writer"}, {"big.txt", big}});
    recog::FileSource file(f);
    ASSERT_EQ(file.Open(1), 0);
    recog::ArchiveSource archive(file);
    ASSERT_EQ(archive.Open(1), 0);
    {
        std::unique_ptr<recog::ZipMemberStream> m(archive.OpenMember("BIG.TXT", 1));
        ASSERT_TRUE(m);
        char b[200];
        ASSERT_EQ(m->Read(b, 50), 50);
        EXPECT_EQ(std::string(b, 50), big.substr(0, 50));
        EXPECT_LT(m->Available(), 20000u);
        // Reads go on where the last ended; lines come whole.
        ASSERT_EQ(m->Read(b, 110), 110);
        EXPECT_EQ(std::string(b, 110), big.substr(50, 110));
        char line[256];
        ASSERT_TRUE(m->ReadLine(line, sizeof line));
        EXPECT_EQ(std::string(line), big.substr(160, big.find('\n', 160) - 160));
        // No more than 64 KB is ever delivered.
        EXPECT_EQ(m->Seek(0, recog::kFromEnd), 65536);
        EXPECT_EQ(m->Seek(65535, recog::kFromStart), 65535);
        EXPECT_EQ(m->Read(b, 10), 1);
        EXPECT_LE(m->Available(), 65536u);
        EXPECT_EQ(b[0], big[65535]);
    }
    {
        std::unique_ptr<recog::ZipMemberStream> m(archive.OpenMember("mimetype", 1));
        ASSERT_TRUE(m);
        char b[64];
        ASSERT_EQ(m->Read(b, 10), 10);
        ASSERT_EQ(m->Read(b + 10, 50), 20);
        EXPECT_EQ(std::string(b, 30), "application/vnd.sun.xml.writer");
    }
    EXPECT_EQ(archive.OpenMember("absent", 1), nullptr);
    EXPECT_EQ(archive.OpenMember("", 1), nullptr);
    EXPECT_EQ(archive.OpenMember("mimetype", 3), nullptr);
}

TEST_F(ContainersTest, HostileMembersStayBounded) {
    // A 200-byte member whose records claim 4 GB, named so the Star Office test reads it.
    std::string f = PyZip("huge.zip", {{"content.xml", std::string(200, 'a')}, {"meta-inf/manifest.xml", std::string(200, 'b')}});
    std::string b = ReadFile(f);
    for (size_t at = 0; (at = b.find("PK", at)) != std::string::npos; at += 2) {
        if (b.compare(at, 4, "PK\x03\x04") == 0) b.replace(at + 22, 4, Le32(0xFFFFFFFFu));
        if (b.compare(at, 4, "PK\x01\x02") == 0) b.replace(at + 24, 4, Le32(0xFFFFFFFFu));
    }
    WriteFile(f, b);
    struct rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double t0 = vxtest::CpuSeconds();
    auto r = Result(f);
    EXPECT_EQ(r.format, 750u);
    EXPECT_LT(vxtest::CpuSeconds() - t0, 5.0);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
    // Past the inflated data the member reads as zero.
    recog::FileSource file(f);
    ASSERT_EQ(file.Open(1), 0);
    recog::ArchiveSource archive(file);
    ASSERT_EQ(archive.Open(1), 0);
    std::unique_ptr<recog::ZipMemberStream> m(archive.OpenMember("content.xml", 1));
    ASSERT_TRUE(m);
    char buf[400];
    ASSERT_EQ(m->Read(buf, 400), 400);
    EXPECT_EQ(std::string(buf, 200), std::string(200, 'a'));
    EXPECT_EQ(std::string(buf + 200, 200), std::string(200, '\0'));

    // Members of other methods are not opened; a local header must agree with the directory.
    std::string bz = Path("bz.zip");
    WriteFile(Path("bz.py"), "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_BZIP2)\nz.writestr('mimetype','x'*40)\nz.close()\n");
    Make("/usr/bin/python3 " + Path("bz.py") + " " + bz);
    recog::FileSource bzFile(bz);
    ASSERT_EQ(bzFile.Open(1), 0);
    recog::ArchiveSource bzArchive(bzFile);
    ASSERT_EQ(bzArchive.Open(1), 0);
    EXPECT_EQ(bzArchive.OpenMember("mimetype", 1), nullptr);
    // The zip check refuses version 0 and a size smaller than the compressed size.
    std::string plain = PyZip("p.zip", {{"a.txt", std::string(300, 'a')}});
    std::string v0 = ReadFile(plain);
    v0[4] = v0[5] = 0;
    WriteFile(Path("v0.zip"), v0);
    std::string small = ReadFile(plain);
    small.replace(22, 4, Le32(1));
    WriteFile(Path("small.zip"), small);
    for (const char* name : {"p.zip", "v0.zip", "small.zip"}) {
        recog::FileSource z(Path(name));
        ASSERT_EQ(z.Open(1), 0);
        EXPECT_EQ(recog::IsZipArchive(z), std::string(name) == "p.zip") << name;
    }
}

// The probe answers for every hostile archive under a 64 MB address-space limit, in bounded
// time: a member claiming 4 GB, zips of zips of zeros, an end record faked in the comment,
// an archive of no entries, a gzip inside a gzip.
TEST_F(ContainersTest, HostileArchivesUnderAddressLimit) {
    // The address sanitizer reserves far more address space than that for its shadow.
    std::string limit = "ulimit -v 65536; ";
#if defined(__SANITIZE_ADDRESS__)
    limit.clear();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    limit.clear();
#endif
#endif
    std::string claim = PyZip("claim.zip", {{"content.xml", std::string(200, 'a')}, {"mimetype", "application/vnd.sun.xml.writer"}});
    std::string b = ReadFile(claim);
    for (size_t at = 0; (at = b.find("PK", at)) != std::string::npos; at += 2) {
        if (b.compare(at, 4, "PK\x03\x04") == 0) b.replace(at + 22, 4, Le32(0xFFFFFFFFu));
        if (b.compare(at, 4, "PK\x01\x02") == 0) b.replace(at + 24, 4, Le32(0xFFFFFFFFu));
    }
    WriteFile(claim, b);
    // Three levels, sixteen members each: a gigabyte of zeros in all.
    std::string level = ReadFile(PyZip("n0.zip", {{"zeros.bin", std::string(size_t(4) << 20, '\0')}}));
    for (int depth = 1; depth <= 2; ++depth) {
        std::vector<std::pair<std::string, std::string>> members;
        for (int k = 0; k < 16; ++k) members.push_back({"n" + std::to_string(k) + ".zip", level});
        level = ReadFile(PyZip("n" + std::to_string(depth) + ".zip", members));
    }
    PyZip("fake.zip", {{"mimetype", "application/vnd.sun.xml.writer"}}, "PK\x05\x06xx");
    PyZip("none.zip", {});
    Make("printf 'II*\\000\\010\\000\\000\\000' | gzip -c | gzip -c > %D/twice.gz");
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {{"claim.zip", "number=2500 "}, {"n2.zip", "number=2500 "}, {"fake.zip", "status=-10"},
                 {"none.zip", "status=0"},     {"twice.gz", "id=0x10101 "}};
    for (const Case& c : cases) {
        const double t0 = vxtest::CpuSeconds(true);
        std::string out = Shell(limit + VX_ENGINE_DIR "/recog-probe '" + Path(c.name) + "' 2>&1");
        EXPECT_LT(vxtest::CpuSeconds(true) - t0, 5.0) << c.name;
        EXPECT_NE(out.find(c.answer), std::string::npos) << c.name << ": " << out;
    }
}

TEST_F(ContainersTest, Gzip) {
    // A gzipped TIFF is not one of the formats taken from inside a gzip file.
    Make("printf 'II*\\000\\010\\000\\000\\000' > %D/t.tif && gzip -c %D/t.tif > %D/t.tif.gz");
    EXPECT_EQ(Number(Path("t.tif.gz")), 752u);
    EXPECT_EQ(Id(Path("t.tif.gz")), 0x10101u);
    Make("gzip -c %D/t.tif.gz > %D/twice.gz");
    EXPECT_EQ(Id(Path("twice.gz")), 0x10101u);
    EXPECT_EQ(Number(std::string("\x1F\x8B\x08") + std::string(20, '\0'), "x.bin"), 752u);
    EXPECT_NE(Number(std::string("\x1F\x8B\x07") + std::string(20, '\0'), "x.bin"), 752u);
    // A VRML 97 world inside: the content test names it, from a file only; a memory block
    // has no file to inflate and stays the unknown id.
    WriteFile(Path("world.wrl"), "#VRML V2.0 utf8\nShape { geometry Box { size 1 1 1 } }\n");
    Make("gzip -c %D/world.wrl > %D/world.gz");
    EXPECT_EQ(Number(Path("world.gz")), 752u);
    EXPECT_EQ(Id(Path("world.gz")), 0x24070000u);
    auto& p = ThePlugin();
    p.create();
    EXPECT_EQ(uint32_t(p.Buffer(ReadFile(Path("world.gz"))).id), 0x10101u);
    p.destroy();
    // 1 GB of zeros (sixteen 64 MB members, one stream to gunzip) ends quickly and leaves
    // nothing behind.
    Make("head -c 67108864 /dev/zero | gzip -1 > %D/z64.gz && for i in $(seq 16); do cat %D/z64.gz; done > %D/zeros.gz && rm %D/z64.gz");
    size_t before = std::distance(std::filesystem::directory_iterator(dir_), {});
    const double t0 = vxtest::CpuSeconds();
    EXPECT_EQ(Id(Path("zeros.gz")), 0x10101u);
    EXPECT_LT(vxtest::CpuSeconds() - t0, 10.0);
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(dir_), {})), before);
}

TEST_F(ContainersTest, OldFormatsByData) {
    struct Case {
        std::string bytes;
        const char* name;
        uint32_t number;
    } cases[] = {
        {Le16(0xA5DB) + Le16(45) + std::string(20, '\0'), "x.bin", 304},
        {Le16(0xA59B) + Le16(33) + std::string(20, '\0'), "x.bin", 359},
        {Le16(0x37FE) + Le16(7) + std::string(20, '\0'), "x.bin", 360},
        {std::string("\x09\x00\x04\x00", 4) + Le16(0) + Le16(0x0010) + Le16(1) + Le16(0) + std::string(20, '\0'), "x.bin", 368},
        {std::string("\x09\x02\x06\x00", 4) + Le16(0) + Le16(0x0010) + Le16(1) + Le16(85) + std::string(20, '\0'), "x.bin", 367},
        {std::string("\x09\x04\x06\x00", 4) + Le16(0) + Le16(0x0010) + Le16(1) + Le16(85) + std::string(20, '\0'), "x.bin", 353},
        {std::string("\x09\x0F\x01\x05\x00\x42\xE4\x04", 8) + std::string(200, '\0'), "x.pxl", 371},
        {std::string("\x09\x0F\x01\x05\x00\x42\xE4\x04", 8) + std::string(142, '\0'), "x.pxl", 0},
        {"VCLMTF" + std::string(30, 'x'), "x.bin", 352},
        {"SVGDI" + std::string(4, '\0') + Le32(1) + Le32(1) + std::string(20, '\0'), "x.bin", 352},
        {"SVGDI" + std::string(4, '\0') + Le32(0) + Le32(1) + std::string(20, '\0'), "x.svm", 0},
        {std::string("Blaise-Tabelle\x0A\x0D\x00", 17) + std::string(13, ' ') + "e" + std::string(1, '\0') + "zz", "x.bin", 354},
    };
    for (const Case& c : cases) {
        uint32_t got = Number(c.bytes, c.name);
        if (c.number) EXPECT_EQ(got, c.number) << c.number;
        else EXPECT_TRUE(got != 371 && got != 352) << got;
        Prefixes(c.bytes);
    }
}

} // namespace

namespace {

// The Excel number by the BOF rules, worked out by python3's olefile from the same file.
const char* kExcelOracle = R"(import olefile,struct,sys
o=olefile.OleFileIO(sys.argv[1])
name='Workbook' if o.exists('Workbook') else 'Book'
b=o.openstream(name).read()
v,t,build,year=struct.unpack_from('<HHhh',b,4)
n=0
if b[0]==9 and b[1]==8 and struct.unpack_from('<h',b,2)[0]>=2 and t in (5,6,0x10,0x20,0x40,0x100):
    if v==0x500: n=300 if year<1994 or build in (2412,3218,3321) else 369
    elif v==0x600: n=301 if year<1997 else (302 if b[17]<=1 else 303 if b[17]==2 else 384)
p=0
at=0
for k in range(4):
    if at+4>len(b): break
    if b[at]==0x2f and b[at+1]!=0x10: p=1; break
    at+=4+struct.unpack_from('<H',b,at+2)[0]
print(n,p if n else 0)
)";

TEST_F(ContainersTest, ParseExcelSamplesAgreeWithOlefile) {
    int status = -1;
    Shell("cd '" + dir_ + "' && apt-get download libspreadsheet-parseexcel-perl >/dev/null 2>&1 && dpkg -x libspreadsheet-parseexcel-perl_*.deb x",
          &status);
    if (status != 0) GTEST_SKIP() << "libspreadsheet-parseexcel-perl not available";
    WriteFile(Path("oracle.py"), kExcelOracle);
    const std::string folder = Path("x/usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel");
    int checked = 0;
    for (const char* name : {"Test95.xls", "Test97.xls", "AuthorK95.xls", "FmtTest.xls", "Rich.xls"}) {
        std::string f = folder + "/" + name;
        if (!std::filesystem::exists(f)) continue;
        ++checked;
        std::string expect = Shell("/usr/bin/python3 " + Path("oracle.py") + " '" + f + "'");
        auto r = Result(f);
        EXPECT_EQ(std::to_string(r.format) + " " + std::to_string(r.passwordProtected) + "\n", expect) << name;
        if (r.format) {
            EXPECT_EQ(Id(f), EngineId(r.format)) << name;
        }
        // gsf lists the stream the module read.
        std::string listed = Shell("gsf list '" + f + "'");
        EXPECT_TRUE(listed.find("Workbook") != std::string::npos || listed.find("Book") != std::string::npos) << listed;
    }
    EXPECT_GE(checked, 2);
}

} // namespace
