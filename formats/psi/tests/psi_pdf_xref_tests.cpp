// The PDF file layer: MD5 and RC4, the security handler's keys, the search for "startxref",
// classic cross-reference tables, cross-reference stream rows and the repair scan, against
// files qpdf writes and checks.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ops.h"
#include "pdf.h"
#include "pdfrun.h"
#include "os/folders.h"
#include "psmd5.h"
#include "psrc4.h"
#include "pdf_make_util.h"
#include "psi_fixture.h"
#include "psi_peer_util.h"

namespace {
// Two lowercase digits a byte, high half first, so 0xd4 gives "d4". The expected digests are
// compared as text, so the letter case matters.
std::string hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t k = 0; k < n; ++k) s += d[p[k] >> 4], s += d[p[k] & 15];
    return s;
}
// The inverse of hex for an even count of digits. The loop needs a whole pair, so a last single
// digit is dropped: "abc" gives the one byte 0xab. A pair that does not start with a hex digit
// makes std::stoi throw, which fails the test.
std::string unhex(const std::string& h) {
    std::string out;
    for (size_t k = 0; k + 1 < h.size(); k += 2) out += char(std::stoi(h.substr(k, 2), nullptr, 16));
    return out;
}
// A file that cannot be opened gives an empty string, not an error, so callers see the failure
// only in the checks they make on the bytes.
std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
// access() does not search PATH, so the tool must be named by its full path. The shell commands
// below use bare names and do go through PATH.
bool have(const char* tool) { return ::access(tool, X_OK) == 0; }
// The result ends in a slash, so a script name is appended directly.
std::string peers() { return std::string(VX_TEST_SOURCE_DIR) + "/peers/"; }

// "N/G: uncompressed; offset = O" lines of qpdf --show-xref: object -> offset.
std::map<int, int64_t> qpdfOffsets(const std::string& file) {
    std::map<int, int64_t> m;
    // The path goes in single quotes for the shell, so it must not hold one itself. Warnings are
    // dropped, and a failed run leaves the map empty, which is why the table test asserts that it
    // is not.
    std::istringstream in(psi_peer::shell("qpdf --show-xref '" + file + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        int n, g;
        long long o;
        // Three conversions succeed only for the "uncompressed" lines: on "7/0: compressed; ..."
        // the scan stops after the second number and returns 2. The generation is read only to get
        // past it, so the map is keyed by object number alone.
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &n, &g, &o) == 3) m[n] = o;
    }
    return m;
}

// The fixture owns the one open stream, while the tables read from it live in the global g_pdf.
// The two must change together, which is why tests go through open() and do not set the stream
// themselves.
struct PdfLayerTest : PsiTest {
    // Taken down in the reverse of the order of building: the layer's state, the stream it was
    // read from, then the interpreter of the base fixture. The pointer is not cleared, since each
    // test gets a new fixture object.
    void TearDown() override {
        pdf_FreeLayer();
        if (stream) PS_ReleaseStream(stream);
        PsiTest::TearDown();
    }
    // Drops the earlier file's stream and tables first, so entries of one file cannot stand in for
    // missing ones of the next. The fixture keeps ownership: callers must not release the result,
    // and it is dead after the next open().
    PsStream* open(const std::string& path) {
        if (stream) PS_ReleaseStream(stream);
        pdf_FreeLayer();
        stream = PS_OpenFileStream(path.c_str(), 1);
        return stream;
    }
    PsStream* stream = nullptr;
};
}  // namespace

TEST(PdfCrypto, Md5AndRc4PassTheirTestVectors) {
    // The strings of the RFC 1321 test suite. Their lengths cover the padding cases: 0 bytes, 62
    // bytes, where the end mark and the 8-byte length no longer fit in the first 64-byte block,
    // and 80 bytes, which is more than one block of data.
    const struct { const char* in; const char* out; } md5[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : md5) {
        unsigned char d[16];
        ASSERT_TRUE(PS_Md5(c.in, std::strlen(c.in), d));
        EXPECT_EQ(hex(d, 16), c.out) << c.in;
        // The same fed in pieces of every size.
        for (size_t step = 1; step < 70; step += 13) {
            PsMd5* m = PS_Md5New();
            // The steps are 1, 14, 27, 40, 53 and 66. With 66 the 80-byte string goes in as 66 and
            // 14 bytes: the first piece fills a block and leaves two bytes over for the next call.
            // For the empty string the loop does not run, so the digest is that of no update at
            // all.
            for (size_t k = 0; k < std::strlen(c.in); k += step)
                PS_Md5Update(m, c.in + k, std::min(step, std::strlen(c.in) - k));
            PS_Md5Final(m, d);
            EXPECT_EQ(hex(d, 16), c.out) << c.in << " step " << step;
        }
    }
    const struct { const char* key; const char* plain; const char* cipher; } rc4[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& c : rc4) {
        // The position in the key stream lives in the state, so each case needs its own freshly
        // keyed one.
        PsRc4State st;
        PS_Rc4Init(reinterpret_cast<const unsigned char*>(c.key), int32_t(std::strlen(c.key)), &st);
        // The cipher works in place, so the literal is copied to a writable string first. RC4 is
        // the same XOR in both directions, so matching the cipher text also covers decryption.
        std::string b = c.plain;
        PS_Rc4Crypt(reinterpret_cast<unsigned char*>(b.data()), int32_t(b.size()), &st);
        EXPECT_EQ(hex(reinterpret_cast<const unsigned char*>(b.data()), b.size()), c.cipher);
    }
}

TEST_F(PsiTest, Rc4StreamDecryptsRestartsAtItsStartAndEndsForGood) {
    // 3007 bytes carry RC4's 256-step index round more than eleven times, so a state that is reset
    // or reloaded part way shows up as wrong text.
    const std::string plain = std::string(3000, 'x') + "the end";
    std::string cipher = plain;
    PsRc4State st, work;
    PS_Rc4Init(reinterpret_cast<const unsigned char*>("Secret"), 6, &st);
    // Only the copy is used to encrypt. st must stay at the start of the key stream, because the
    // stream opened below begins from it; an advanced state would start it 3007 bytes too far on.
    work = st;
    PS_Rc4Crypt(reinterpret_cast<unsigned char*>(cipher.data()), int32_t(cipher.size()), &work);
    PsStream* src = PS_OpenStringStream(cipher.data(), int32_t(cipher.size()));
    PsStream* r = PS_OpenRC4Stream(src, &st, 1);
    // The test gives up its own hold on the source here, and the reads that follow still reach it
    // through r, so the filter has to keep the source alive by itself.
    PS_ReleaseStream(src);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, PSK_RC4);
    std::string got;
    // c is an int so that a byte of 0xff, read as 255, stays distinct from the -1 that marks the
    // end.
    for (int c; (c = r->getc(r)) >= 0;) got += char(c);
    EXPECT_EQ(got, plain);
    // Asking again after the end must not restart or run on: both the reading and the peeking call
    // keep answering -1.
    EXPECT_EQ(r->getc(r), -1);
    EXPECT_EQ(r->peek(r), -1);
    // Going back has to rewind the key stream along with the source. If only the source moved,
    // these bytes would be deciphered with key bytes from position 3007 on and would not be
    // "xxxxx".
    r->seek(r, 0, 0);
    unsigned char head[5];
    ASSERT_EQ(r->read(r, head, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 5), "xxxxx");
    PS_ReleaseStream(r);
}

TEST_F(PsiTest, Rc4ImageDataPastTheStreamLengthPassUndecrypted) {
    // "endstream" after 16 bytes of encrypted data: read as image data in a PDF mode, the
    // keyword comes through as the file has it; otherwise every byte is deciphered.
    const std::string plain = "0123456789abcdef", tail = "\nendstream";
    std::string cipher = plain;
    PsRc4State st, work;
    PS_Rc4Init(reinterpret_cast<const unsigned char*>("Key"), 3, &st);
    // work runs ahead to encrypt, while st stays at the start of the key stream for the streams
    // opened in the loop.
    work = st;
    PS_Rc4Crypt(reinterpret_cast<unsigned char*>(cipher.data()), int32_t(cipher.size()), &work);
    std::string deciphered = tail;
    // work now stands at key byte 16, so this is what a filter makes of the plain tail when it
    // goes on deciphering past the data: the ten bytes of "\nendstream" XORed with key bytes 16 to
    // 25.
    PS_Rc4Crypt(reinterpret_cast<unsigned char*>(deciphered.data()), int32_t(deciphered.size()), &work);
    const std::string file = cipher + tail;
    // These are fields of the running interpreter, so they are saved here and put back after the
    // loop for whatever runs next on the same context.
    const int32_t mode = g_ps->mode, flags = g_ps->imageFlags, length = g_ps->pdfStreamLength;
    // Both conditions are needed for the tail to pass through: modes 2 and 9 with flag 4 keep it,
    // while mode 2 without the flag and mode 0 with it decipher it.
    struct Case {
        int32_t mode, flags;
        std::string want;
    } cases[] = {{2, 4, plain + tail}, {9, 4, plain + tail}, {2, 0, plain + deciphered}, {0, 4, plain + deciphered}};
    for (const Case& k : cases) {
        // Mode and flags as one number in a failure message: 24, 94, 20 and 4 for the four cases.
        SCOPED_TRACE(k.mode * 10 + k.flags);
        g_ps->mode = k.mode;
        g_ps->imageFlags = k.flags;
        // The declared length is 16 while the source holds 26 bytes, so the last ten are the ones
        // past the stream's end.
        g_ps->pdfStreamLength = int32_t(plain.size());
        PsStream* src = PS_OpenStringStream(file.data(), int32_t(file.size()));
        // Each case is given the same st, so the later cases come out right only as long as a
        // stream works on its own copy of the state and leaves this one unadvanced.
        PsStream* r = PS_OpenRC4Stream(src, &st, 1);
        PS_ReleaseStream(src);
        ASSERT_NE(r, nullptr);
        std::string got;
        for (int c; (c = r->getc(r)) >= 0;) got += char(c);
        EXPECT_EQ(got, k.want);
        PS_ReleaseStream(r);
    }
    g_ps->mode = mode;
    g_ps->imageFlags = flags;
    g_ps->pdfStreamLength = length;
}

TEST_F(PdfLayerTest, ClassicTablesMatchQpdfOffsetsAcrossSectionsAndLayouts) {
    if (!have("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
    psi_peer::PeerTempDir dir("pdfxref");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + peers() + "pdf_xref_cases.py " + dir.path).c_str()), 0);
    const std::string copies[] = {"plain.pdf", "update.pdf", "far.pdf", "sameline.pdf", "descending.pdf"};
    // qpdf's own rewritings too: object streams off, and its QDF form.
    std::system(("qpdf --object-streams=disable " + dir.path + "/plain.pdf " + dir.path + "/q1.pdf").c_str());
    std::system(("qpdf --qdf " + dir.path + "/plain.pdf " + dir.path + "/q2.pdf").c_str());
    std::vector<std::string> files(std::begin(copies), std::end(copies));
    files.push_back("q1.pdf");
    files.push_back("q2.pdf");
    for (const std::string& name : files) {
        const std::string path = dir.path + "/" + name;
        ASSERT_NE(open(path), nullptr) << name;
        // The record comes first: the test of the table's kind and the trailer extent below both
        // work from it, while the table itself is read from the stream into g_pdf.
        PdfFileRecord* rec = pdf_OpenFileRecord(stream);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(pdf_IsXrefStream(rec), 0) << name;
        EXPECT_EQ(pdf_ReadXrefTable(stream), 0);
        const auto want = qpdfOffsets(path);
        // With no offsets from qpdf the loop below would check nothing and pass.
        ASSERT_FALSE(want.empty()) << name;
        for (const auto& [n, off] : want) {
            // An assertion and not an expectation, because the next lines index the table with n
            // and an object above count must not be looked up.
            ASSERT_LE(n, g_pdf.count) << name;
            EXPECT_EQ(g_pdf.table[n].start, off) << name << " object " << n;
            EXPECT_EQ(g_pdf.table[n].kind, 'n');
        }
        // The trailer extent starts at the dictionary: after "trailer" on its own line or on the
        // dictionary's.
        const std::string data = readBytes(path);
        // The last "trailer" in the file. The extent reported must start after the beginning of
        // that word, whatever older sections come before it.
        const size_t t = data.rfind("trailer");
        int64_t start, length;
        pdf_GetStreamExtent(rec, &start, &length);
        const size_t dictAt = data.find_first_not_of(" \r\n", size_t(start));
        EXPECT_EQ(data.compare(dictAt, 2, "<<"), 0) << name;
        // At most one byte, a blank or a line end, may lie between the reported start and "<<".
        // The extent is thus not the exact place of the dictionary, and a reader of it has to skip
        // white space.
        EXPECT_LE(dictAt - size_t(start), 1u) << name;
        EXPECT_GT(start, int64_t(t)) << name;
        // Objects written backwards all run to the end of the file.
        if (name == "descending.pdf")
            for (int n = 1; n <= 6; ++n) EXPECT_EQ(g_pdf.table[n].end, int64_t(data.size())) << n;
        // An object's extent ends one byte before the next one in the file: if object 2 starts at
        // 60, the end of object 1 is 59.
        if (name == "plain.pdf") EXPECT_EQ(g_pdf.table[1].end, g_pdf.table[2].start - 1);
        // Freed before the next round, where open() lets go of the stream and the tables this
        // record belongs with.
        pdf_FreeFileRecord(rec);
    }
    // A /Prev that names its own section ends the chain: the newest section still counts.
    ASSERT_NE(open(dir.path + "/prevloop.pdf"), nullptr);
    EXPECT_EQ(pdf_ReadXrefTable(stream), 0);
    // Object 3 is expected where qpdf finds it in update.pdf, so the script must keep it at the
    // same offset in both files. An object 3 missing from qpdf's list would read as offset 0.
    EXPECT_EQ(g_pdf.table[3].start, qpdfOffsets(dir.path + "/update.pdf")[3]);
}

TEST_F(PdfLayerTest, RepairFindsEveryObjectOfDamagedFiles) {
    if (!have("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
    psi_peer::PeerTempDir dir("pdfrepair");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + peers() + "pdf_xref_cases.py " + dir.path).c_str()), 0);
    // The offsets come from the sound file; the damaged ones are compared with these and not with
    // what qpdf makes of them.
    const auto good = qpdfOffsets(dir.path + "/plain.pdf");
    // shift is how far the objects have moved against plain.pdf: in shifted.pdf an object listed
    // at 15 must be found at 18. trailer says whether a trailer dictionary is expected to be found
    // as well.
    const struct { const char* file; int shift; bool trailer; } cases[] = {
        {"shifted.pdf", 3, true}, {"nostartxref.pdf", 0, true}, {"cut.pdf", 0, false}, {"truncated.pdf", 0, false}};
    for (const auto& c : cases) {
        ASSERT_NE(open(dir.path + "/" + c.file), nullptr);
        PdfFileRecord* rec = pdf_OpenFileRecord(stream);
        ASSERT_NE(rec, nullptr);
        // Opening the record may already have built a table. It is read here only if not, and the
        // result is ignored, since the files are damaged and the repair has to work from whatever
        // state that leaves.
        if (!g_pdf.table) pdf_ReadXrefTable(stream);
        int64_t ts = 0, tl = 0;
        ASSERT_EQ(pdf_RepairXref(stream, &ts, &tl), 0);
        for (const auto& [n, off] : good) EXPECT_EQ(g_pdf.table[n].start, off + c.shift) << c.file << " " << n;
        EXPECT_GE(g_pdf.count, 6);
        if (c.trailer) {
            const std::string data = readBytes(dir.path + "/" + c.file);
            // The repair reports the place of "<<" itself, unlike the trailer extent of an intact
            // file, which may start one byte earlier.
            EXPECT_EQ(data.compare(size_t(ts), 2, "<<"), 0) << c.file;
        }
        pdf_FreeFileRecord(rec);
    }
}

TEST_F(PdfLayerTest, XrefStreamRowsWithPngPredictorsMatchQpdf) {
    if (!have("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
    psi_peer::PeerTempDir dir("pdfxstm");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + peers() + "pdf_xref_cases.py " + dir.path).c_str()), 0);
    const std::string gen = dir.path + "/gen.pdf";
    ASSERT_EQ(std::system(("qpdf --object-streams=generate " + dir.path + "/plain.pdf " + gen).c_str()), 0);
    ASSERT_NE(open(gen), nullptr);
    PdfFileRecord* rec = pdf_OpenFileRecord(stream);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(pdf_IsXrefStream(rec), 1);
    const int n = pdf_XrefStreamNumber(rec);
    const auto offsets = qpdfOffsets(gen);
    // The extent of a cross-reference stream begins at its object's own offset, the one qpdf lists
    // for it. at() throws if qpdf does not list the object, so a wrong number cannot pass as
    // offset 0.
    EXPECT_EQ(rec->extentStart, offsets.at(n));
    // The stream's inflated data (predictor still on) and its W, through qpdf and zlib.
    const std::string py = "import subprocess,zlib,json,sys\n"
                           "raw=subprocess.run(['qpdf','--show-object=" + std::to_string(n) +
                           "','--raw-stream-data','" + gen + "'],capture_output=True).stdout\n"
                           "sys.stdout.write(zlib.decompress(raw).hex())\n";
    // The script asks for the raw stream and undoes only the zlib layer, so each row still has its
    // filter byte. It prints hex to carry binary through the shell as text, and it holds only
    // single quotes because it is passed inside double ones.
    const std::string rows = unhex(psi_peer::shell("/usr/bin/python3 -c \"" + py + "\""));
    const std::string dict = psi_peer::shell("qpdf --show-object=" + std::to_string(n) + " '" + gen + "'");
    int w[3];
    // A blank in the format matches any run of white space, none included, so the spacing inside
    // the brackets does not matter. Should "/W [" be missing, substr throws on npos and the test
    // fails there.
    ASSERT_EQ(std::sscanf(dict.substr(dict.find("/W [")).c_str(), "/W [ %d %d %d", &w[0], &w[1], &w[2]), 3);
    int cols;
    ASSERT_EQ(std::sscanf(dict.substr(dict.find("/Columns")).c_str(), "/Columns %d", &cols), 1);
    std::vector<unsigned char> data(rows.begin(), rows.end());
    // Twelve is the Predictor, with one component of one byte to a column. The rows are rewritten
    // in place without their filter bytes, so the buffer then holds count rows of cols bytes,
    // packed from its start.
    const int32_t count = pdf_UndoPngPredictors(data.data(), int32_t(data.size()), 12, cols, 1);
    // Each encoded row is one byte longer than cols: with 4 columns, 50 bytes are 10 rows.
    ASSERT_EQ(count, int32_t(data.size() / (cols + 1)));
    // The trailer is not read in this test, so the highest object number is set by hand before the
    // rows are entered.
    g_pdf.count = count;
    // The last argument is the object number of the first row; with 0, row k describes object k.
    pdf_FillXrefFromRows(data.data(), count, cols, w, 0);
    std::istringstream in(psi_peer::shell("qpdf --show-xref '" + gen + "'"));
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // The variables serve both line forms. A plain object must carry kind 'n' and its offset,
        // a packed one kind 's' with the number of its object stream and its index there.
        int o, g, s, i;
        long long off;
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &o, &g, &off) == 3) {
            EXPECT_EQ(g_pdf.table[o].kind, 'n');
            EXPECT_EQ(g_pdf.table[o].start, off);
            ++checked;
        } else if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %d, index = %d", &o, &g, &s, &i) == 4) {
            EXPECT_EQ(g_pdf.table[o].kind, 's');
            EXPECT_EQ(g_pdf.table[o].streamObject, s);
            EXPECT_EQ(g_pdf.table[o].streamIndex, i);
            ++checked;
        }
    }
    // Guards against a listing in which neither form matched, which would leave the loop with
    // nothing compared.
    EXPECT_GE(checked, 6);
    pdf_FreeFileRecord(rec);
}

// Rows of every filter type over three-byte pixels (an unknown type gives a zero row), against
// the PNG rules worked by a Python reference once.
TEST(PdfXrefRows, PngPredictorsOfEveryType) {
    // Nine rows of ten bytes, the first of each its filter type: 1, 2, 3, 4, 4, 0, 7, 4, 3. Type 7
    // does not exist, and the row after it shows that its zero row is then used as the row above.
    unsigned char d[] = {1, 130, 183, 14, 238, 127, 26, 80, 57, 190, 2, 240, 126, 194, 52, 127, 6, 110, 208, 143,
                         3, 93, 199, 81, 36, 71, 227, 64, 67, 0, 4, 2, 107, 110, 84, 85, 148, 160, 101, 104, 4,
                         93, 100, 196, 152, 11, 184, 212, 84, 74, 0, 135, 33, 169, 154, 1, 173, 33, 158, 181, 7,
                         156, 246, 161, 94, 246, 241, 90, 29, 131, 4, 11, 183, 206, 9, 214, 187, 192, 4, 231, 3,
                         23, 92, 100, 60, 125, 236, 176, 181, 128};
    // Sums wrap at 256, and the left neighbour is three bytes back. Row 1 (Sub): 238 + 130 = 368,
    // stored as 112. Row 2 (Up): 240 + 130 = 370, stored as 114. Row 3 (Average): 93 + (0 + 114) /
    // 2 = 150. Row 8 (Paeth) follows zeros, so its first pixel stays 11, 183, 206.
    const unsigned char want[] = {130, 183, 14,  112, 54,  40,  192, 111, 230, 114, 53,  208, 164, 181, 46,  46,
                                  63,  117, 150, 225, 185, 193, 18,  86,  183, 107, 101, 152, 76,  39,  21,  103,
                                  187, 181, 208, 35,  245, 176, 235, 48,  187, 163, 137, 36,  109, 135, 33,  169,
                                  154, 1,   173, 33,  158, 181, 0,   0,   0,   0,   0,   0,   0,   0,   0,   11,
                                  183, 206, 20,  141, 137, 212, 145, 112, 28,  183, 203, 84,  31,  150, 68,  13,
                                  3};
    // Three columns of three components make nine bytes and a filter byte, so 90 bytes are nine
    // rows. The result is the first 81 bytes of d; the nine after it are leftovers and are not
    // compared.
    ASSERT_EQ(pdf_UndoPngPredictors(d, int32_t(sizeof d), 15, 3, 3), 9);
    EXPECT_EQ(std::memcmp(d, want, sizeof want), 0);
}

TEST(PdfXrefRows, EdgeCases) {
    // W [1 2 1], Predictor 12, Columns 4: rows of 5 bytes with the filter byte; Up adds the row above.
    unsigned char d[] = {2, 1, 0, 100, 0, 2, 0, 0, 20, 0, 2, 1, 0xff, 0x9c, 1};
    EXPECT_EQ(pdf_UndoPngPredictors(d, int32_t(sizeof d), 12, 4, 1), 3);
    // Row 2 adds 0, 0, 20, 0 to the row above and gives 1, 0, 120, 0. Row 3 adds 1, 0xff, 0x9c, 1:
    // in the third byte 120 + 156 = 276 wraps to 20, which is 0x14.
    const unsigned char want[] = {1, 0, 100, 0, 1, 0, 120, 0, 2, 0xff, 0x14, 1};
    EXPECT_EQ(std::memcmp(d, want, sizeof want), 0);
    // No fixture resets the layer for a plain TEST, so the global state is cleared by hand here
    // and freed at the end.
    g_pdf = PdfLayerState{};
    g_pdf.count = 10;
    const int32_t w[3] = {1, 2, 1};
    // The rows become objects 6, 7 and 8. Each is one byte of type, two of value with the high
    // byte first, and one more field: 0, 100 is offset 100, and the type 2 row with 0xff, 0x14
    // places object 8 in object stream 0xff14.
    pdf_FillXrefFromRows(d, 3, 4, w, 6);
    EXPECT_EQ(g_pdf.table[6].start, 100);
    EXPECT_EQ(g_pdf.table[7].start, 120);
    // A second, older stream listing object 7 leaves the newer offset.
    const unsigned char older[] = {1, 0, 50, 0};
    // Sections are read from the newest back, so the first entry for an object has to win: this
    // row offers offset 50 for object 7, and 120 must stay.
    pdf_FillXrefFromRows(older, 1, 4, w, 7);
    EXPECT_EQ(g_pdf.table[7].start, 120);
    EXPECT_EQ(g_pdf.table[8].kind, 's');
    EXPECT_EQ(g_pdf.table[8].streamObject, 0xff14);
    // Fields wider than 8 bytes, and rows past the highest object number, are refused.
    const int32_t wide[3] = {9, 9, 9};
    unsigned char big[27] = {1};
    pdf_FillXrefFromRows(big, 1, 27, wide, 1);
    // Kind 0 is an entry still as cleared, so the row was dropped and not half read.
    EXPECT_EQ(g_pdf.table[1].kind, 0);
    pdf_FillXrefFromRows(older, 1, 4, w, PDF_MAX_OBJECT + 1);
    // The row must be turned away before the table grows to hold it; otherwise one bad number
    // would cost an allocation for the whole object range.
    EXPECT_LE(g_pdf.tableRoom, 1000);
    // TIFF predictor 2 over one component.
    unsigned char t[] = {1, 1, 1, 5, 5, 5};
    // Two rows of three 8-bit samples, without filter bytes. Each sample adds the one to its left
    // and the sum starts anew at each row: 1, 1, 1 becomes 1, 2, 3 and 5, 5, 5 becomes 5, 10, 15.
    EXPECT_EQ(pdf_UndoTiffPredictor(t, 6, 3, 8, 1), 2);
    EXPECT_EQ(t[2], 3);
    EXPECT_EQ(t[5], 15);
    // Releases the table this test filled, there being no TearDown to do it.
    pdf_FreeLayer();
}

TEST(PdfSecurity, KeysAndUserPasswordChecksMatchQpdfFiles) {
    if (!have("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
    psi_peer::PeerTempDir dir("pdfsec");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + peers() + "pdf_xref_cases.py " + dir.path).c_str()), 0);
    // An empty and a set user password at both RC4 key sizes. The 128-bit cases turn AES off
    // expressly, because the checks below decrypt with RC4.
    const struct { const char* user; const char* bits; const char* extra; } cases[] = {
        {"", "40", ""}, {"u", "40", ""}, {"u", "128", "--use-aes=n"}, {"", "128", "--use-aes=n"}};
    for (const auto& c : cases) {
        const std::string out = dir.path + "/e.pdf";
        const std::string cmd = "qpdf --compress-streams=n --allow-weak-crypto --encrypt '" + std::string(c.user) +
                                "' owner " + c.bits + " " + c.extra + " -- " + dir.path + "/plain.pdf " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::istringstream vals(psi_peer::shell("/usr/bin/python3 " + peers() + "pdf_security_values.py " + out +
                                                " '" + c.user + "'"));
        PdfSecurityInput in{};
        std::string o, u, id, stored, plain;
        int num, gen;
        // The script prints its values in this order, divided by white space. A missing one shifts
        // those after it and leaves the last read to fail, which the assertion that follows
        // catches.
        vals >> in.v >> in.r >> in.lengthBits >> in.p >> o >> u >> id >> num >> gen >> stored >> plain;
        ASSERT_TRUE(vals) << c.bits;
        // Decoded before the pointers are taken: the input record only borrows the strings'
        // buffers, so they must not be changed from here to the last use of in.
        o = unhex(o), u = unhex(u), id = unhex(id);
        in.hasP = 1;
        in.o = reinterpret_cast<const unsigned char*>(o.data()), in.oLength = int32_t(o.size());
        in.u = reinterpret_cast<const unsigned char*>(u.data()), in.uLength = int32_t(u.size());
        in.id = reinterpret_cast<const unsigned char*>(id.data()), in.idLength = int32_t(id.size());
        unsigned char key[16];
        // Gives the key length if the password fits and 0 if not. The key is computed for a wrong
        // password too; only the check against the U entry tells them apart. Each call overwrites
        // key, so the right password must be the last one tried before key is used.
        const auto tryPassword = [&](const char* pw) {
            const int32_t n = pdf_ComputeFileKey(&in, reinterpret_cast<const unsigned char*>(pw),
                                                 int32_t(std::strlen(pw)), key);
            return n > 0 && pdf_CheckUserKey(&in, key, n) == 0 ? n : 0;
        };
        EXPECT_EQ(tryPassword("wrong") != 0, false) << c.user << c.bits;
        const int32_t n = tryPassword(c.user);
        // The length is in bytes: 40 bits give 5 and 128 give 16.
        ASSERT_EQ(n, std::atoi(c.bits) / 8) << c.user << c.bits;
        // The content stream's stored bytes decrypt with its object key to what qpdf gives.
        unsigned char ok[16];
        const int32_t kn = pdf_ObjectKey(key, n, num, gen, ok);
        // An object's key is five bytes longer than the file key, but at most 16: 5 bytes give 10,
        // while 16 would give 21 and are cut to 16.
        EXPECT_EQ(kn, std::min(n + 5, 16));
        std::string s = unhex(stored);
        PsRc4State st;
        PS_Rc4Init(ok, kn, &st);
        PS_Rc4Crypt(reinterpret_cast<unsigned char*>(s.data()), int32_t(s.size()), &st);
        EXPECT_EQ(s, unhex(plain)) << c.user << c.bits;
    }
    // AES and 256-bit handlers are not RC4's: no key, never a wrong-password result.
    for (const char* extra : {"128 --use-aes=y", "256"}) {
        const std::string out = dir.path + "/a.pdf";
        ASSERT_EQ(std::system(("qpdf --allow-weak-crypto --encrypt u owner " + std::string(extra) + " -- " +
                               dir.path + "/plain.pdf " + out).c_str()),
                  0);
        std::istringstream vals(psi_peer::shell("/usr/bin/python3 " + peers() + "pdf_security_values.py " + out + " u"));
        PdfSecurityInput in{};
        // Only the handler's version and revision are read. They alone must lead to a refusal, so
        // the other fields can stay zero.
        vals >> in.v >> in.r;
        EXPECT_GE(in.v, 4);
        unsigned char key[16];
        // A key length of 0 is the answer for a handler that is not supported, so callers can tell
        // it from a key that fails the password check.
        EXPECT_EQ(pdf_ComputeFileKey(&in, reinterpret_cast<const unsigned char*>("u"), 1, key), 0) << extra;
    }
}

namespace {
// The line of the process's peak resident memory as Linux reports it, or an empty string where
// there is none. It is printed for a reader of the log and not asserted, since the peak includes
// the tests run before in the same process.
std::string vmHwm() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM", 0) == 0) return line;
    return "";
}
// A classic file whose table is the text given, at the offset its startxref names.
std::string withTable(const std::string& table, const std::string& trailer) {
    std::string f = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // The text before the table is 9 + 8 + 21 + 7 = 45 bytes, and object 1 starts at 9. The cases
    // count on both: their entries say 0000000009, and "/Prev 45" names the section's own start. A
    // change to this prefix has to be carried into them.
    const size_t x = f.size();
    f += table + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
    return f;
}
}  // namespace

TEST_F(PsiTest, HostileTablesEndAndStayBounded) {
    // maxRoom bounds the entries allocated, not the time. The numbers a file claims go up to
    // 2147483647, yet the room must stay within what a file of this size could need.
    const struct { const char* name; std::string file; int32_t maxRoom; } cases[] = {
        {"object 2,000,000,000", withTable("xref\n2000000000 1\n0000000009 00000 n \n", "<< /Size 2000000001 >>"), 4096},
        {"count 2147483647", withTable("xref\n0 2147483647\n0000000009 00000 n \n", "<< /Size 3 >>"), 4096},
        {"Prev to itself", withTable("xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n", "<< /Prev 45 >>"), 4096},
        {"Size far above the file", withTable("xref\n0 1\n0000000000 65535 f \n", "<< /Size 8000000 >>"), 4096},
        {"no table at all", std::string(5000, '\n') + "startxref\n999999999\n", 4096},
        {"offset out of range", withTable("xref\n0 1\n9999999999 00000 n \n", "<<>>"), 4096},
    };
    for (const auto& c : cases) {
        PsStream* s = PS_OpenStringStream(c.file.data(), int32_t(c.file.size()));
        PdfFileRecord* r = pdf_OpenFileRecord(s);
        ASSERT_NE(r, nullptr) << c.name;
        // The test's own Size: the trailer reader would set it.
        if (std::strstr(c.name, "Size")) g_pdf.count = 8000000;
        // If opening the record has already read the table, there is nothing left to do and the
        // case counts as passed; otherwise even a hostile table must end with result 0.
        EXPECT_EQ(g_pdf.table ? 0 : pdf_ReadXrefTable(s), 0) << c.name;
        int64_t ts = 0, tl = 0;
        EXPECT_EQ(pdf_RepairXref(s, &ts, &tl), 0);
        EXPECT_LE(g_pdf.tableRoom, c.maxRoom) << c.name;
        // The loop goes up to count itself, so it relies on the repair having brought a claimed
        // count, such as the 8000000 set above, down to the entries the table holds. The offset
        // 9999999999 of the last case must be gone as well.
        for (int32_t n = 0; n <= g_pdf.count; ++n) EXPECT_LT(g_pdf.table[n].start, int64_t(c.file.size())) << c.name;
        pdf_FreeFileRecord(r);
        PS_ReleaseStream(s);
        pdf_FreeLayer();
    }
    std::printf("%s\n", vmHwm().c_str());
}

namespace {
int pdfinfoPages(const std::string& file, const std::string& password = "") {
    const std::string out = psi_peer::shell("pdfinfo " + (password.empty() ? "" : "-upw '" + password + "' ") + "'" +
                                            file + "' 2>/dev/null");
    const size_t at = out.find("Pages:");
    // The 6 skips "Pages:", and atoi skips the blanks after it. The -1 for a file without such a
    // line is also what PdfOpen gives for one it cannot open, so a file both refuse compares as
    // equal.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// Opens a PDF file the way the document entry does: the record, the trailer extent, the trailer
// with the password, the page tree. The page count, or -1 (message 2929 or 3642 in *message).
struct PdfOpen {
    // The tables behind an open document are global and the destructor frees them whole, so only
    // one PdfOpen may be alive at a time.
    PsStream* stream = nullptr;
    PdfFileRecord* record = nullptr;
    int32_t pages = -1;
    int32_t message = 0;
    // Each step needs the one before it, and the first that fails ends the constructor with pages
    // still -1. What was opened until then stays in the members for the destructor.
    PdfOpen(const std::string& path, const char* password) {
        stream = PS_OpenFileStream(path.c_str(), 1);
        if (!stream) return;
        record = pdf_OpenFileRecord(stream);
        if (!record) return;
        pdf_AttachReader(record);
        if (pdf_RunTrailerExtent(record) != 0) return;
        const int rc = pdf_ReadTrailer(g_ps, stream, password, int32_t(std::strlen(password)));
        // Taken before the result is looked at, since a refused password or handler ends the
        // opening on the next line and the number is the only thing that tells which it was.
        message = g_pdfReader.lastMessage;
        if (rc != 0) return;
        if (pdf_ReadPageTree(g_ps) != 0) return;
        pages = g_pdf.pageCount;
    }
    // The layer goes first, then the record, and the stream they were read from last.
    ~PdfOpen() {
        pdf_FreeLayer();
        pdf_FreeFileRecord(record);
        if (stream) PS_ReleaseStream(stream);
    }
};

// The first character of qpdf's text of each object: '<' dictionary (or hex string, or stream
// dictionary), '[' array, digits, '(' string, '/' name.
std::map<int, char> qpdfKinds(const std::string& file, const std::string& password) {
    // The letters stored are those ourKind returns: 's' stream, 'd' dictionary, 'a' array, 'i'
    // integer and 'o' for the rest.
    std::map<int, char> m;
    const std::string py =
        "import json,subprocess,sys\n"
        "j=json.loads(subprocess.run(['qpdf','--json','--json-key=qpdf','--password='+sys.argv[2],sys.argv[1]],"
        "capture_output=True).stdout)['qpdf'][1]\n"
        "for k,v in j.items():\n"
        "  if not k.startswith('obj:'): continue\n"
        "  n=int(k[4:].split()[0]); x=v.get('value')\n"
        "  c='s' if 'stream' in v else 'd' if isinstance(x,dict) else 'a' if isinstance(x,list) else "
        "'i' if isinstance(x,int) and not isinstance(x,bool) else 'o'\n"
        "  print(n,c)\n";
    // The file and the password reach the script as its two arguments. A Python bool is also an
    // int, so the script tests for it separately and true and false come out as 'o', not 'i'.
    std::istringstream in(psi_peer::shell("/usr/bin/python3 -c \"" + py + "\" '" + file + "' '" + password + "'"));
    int n;
    char c;
    while (in >> n >> c) m[n] = c;
    return m;
}
char ourKind(const PsObject* o) {
    // '-' is no letter of qpdfKinds, so an object that could not be fetched fails the comparison
    // unless the caller has excused it.
    if (!o) return '-';
    switch (o->type) {
        case PS_TDATA: return 's';
        case PS_TDICT: return 'd';
        case PS_TARRAY: return 'a';
        case PS_TINT: return 'i';
        default: return 'o';
    }
}
}  // namespace

TEST_F(PsiTest, PdfFilesOpenWithTheirPagesAndObjectsAsPeersSeeThem) {
    if (!have("/usr/bin/qpdf") || !have("/usr/bin/pdfinfo")) GTEST_SKIP() << "no qpdf or pdfinfo";
    // Flate data inflates through the mark library of the engine folder.
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (::access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdfopen");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + peers() + "pdf_xref_cases.py " + dir.path).c_str()), 0);
    std::vector<std::string> files = {dir.path + "/plain.pdf", dir.path + "/update.pdf", dir.path + "/shifted.pdf",
                                      dir.path + "/nostartxref.pdf"};
    for (const char* f : {"/usr/share/cups/data/default-testpage.pdf", "/usr/share/cups/data/classified.pdf",
                          "/usr/share/cups/data/form_english.pdf", "/usr/share/doc/pstoedit/pstoedit.pdf"})
        if (::access(f, R_OK) == 0) files.push_back(f);
    if (have("/usr/bin/gs")) {
        const std::string ps = dir.path + "/in.ps";
        std::ofstream(ps) << "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                             "72 72 moveto (one) show showpage 72 72 moveto (two) show showpage\n";
        // A file is added only if the conversion succeeded, so a machine without a working ps2pdf
        // tests fewer files and does not fail.
        if (std::system(("ps2pdf " + ps + " " + dir.path + "/gs.pdf").c_str()) == 0) files.push_back(dir.path + "/gs.pdf");
    }
    // Debian's manuals as installed (scripts/packages.txt), else their packages fetched now
    // (some 8 MB a run), and PDFs the other makers write.
    const std::string debs = dir.path + "/debs";
    const std::pair<const char*, const char*> manuals[] = {
        {"ghostscript-doc", "/usr/share/doc/ghostscript/GS9_Color_Management.pdf"},
        {"libtasn1-doc", "/usr/share/doc/libtasn1-doc/libtasn1.pdf"}};
    // Each name is added with a blank before it, so the string can follow "apt-get download"
    // directly.
    std::string missing;
    for (const auto& [package, f] : manuals) {
        if (::access(f, R_OK) == 0)
            files.push_back(f);
        else
            missing += std::string(" ") + package;
    }
    // The packages are unpacked, not installed, so a manual's usual path turns up below debs/x.
    // The download is limited to 120 seconds, and a run without a network goes on without these
    // files.
    if (!missing.empty() && std::system(("mkdir -p '" + debs + "' && cd '" + debs + "' && timeout 120 apt-get download" + missing +
                                         " >/dev/null 2>&1 && for d in *.deb; do dpkg -x $d x; done")
                                            .c_str()) == 0)
        for (const auto& [package, f] : manuals)
            if (missing.find(package) != std::string::npos && ::access((debs + "/x" + f).c_str(), R_OK) == 0)
                files.push_back(debs + "/x" + f);
    const std::string groffIn = dir.path + "/g.ms";
    std::ofstream(groffIn) << ".TL\nA title\n.PP\nSome text for groff to set.\n.bp\n.PP\nA second page.\n";
    // Each entry is a tool to look for, the command that runs it and the file it should leave.
    // LibreOffice gets the temporary directory as its HOME, so that it writes no profile into the
    // user's own.
    const struct { const char* tool; std::string cmd, out; } makers[] = {
        {"/usr/bin/groff", "groff -ms -Tpdf '" + groffIn + "' > '" + dir.path + "/groff.pdf' 2>/dev/null", dir.path + "/groff.pdf"},
        {"/usr/bin/soffice", "cd '" + dir.path + "' && HOME='" + dir.path + "' timeout 180 soffice --headless --convert-to pdf g.ms >/dev/null 2>&1",
         dir.path + "/g.pdf"},
        {"/usr/bin/inkscape", "inkscape /usr/share/inkscape/examples/tiger.svgz --export-type=pdf --export-filename='" + dir.path +
                                  "/ink.pdf' >/dev/null 2>&1", dir.path + "/ink.pdf"},
        {"/usr/bin/img2pdf", "convert -size 64x48 gradient:red-blue '" + dir.path + "/i.jpg' && img2pdf '" + dir.path +
                                 "/i.jpg' -o '" + dir.path + "/img2pdf.pdf'", dir.path + "/img2pdf.pdf"},
        {"/usr/bin/tiff2pdf", "convert -size 64x48 pattern:checkerboard -monochrome -compress Group4 '" + dir.path +
                                  "/t.tif' && tiff2pdf -o '" + dir.path + "/tiff2pdf.pdf' '" + dir.path + "/t.tif'",
         dir.path + "/tiff2pdf.pdf"},
    };
    for (const auto& m : makers)
        if (have(m.tool) && std::system(m.cmd.c_str()) == 0 && ::access(m.out.c_str(), R_OK) == 0) files.push_back(m.out);
    // The count is fixed before the rewritings are added to the same vector; otherwise the loop
    // would go on to rewrite the rewritings.
    const size_t originals = files.size();
    std::printf("  %zu files, each also in qpdf's three rewritings\n", originals);
    for (const std::string& f : files) std::printf("    %s\n", f.c_str());
    for (size_t i = 0; i < originals; ++i) {
        // qpdf's rewritings of each: object streams, QDF, linearized.
        const struct { const char* tag; const char* opt; } forms[] = {
            {"os", "--object-streams=generate"}, {"qdf", "--qdf"}, {"lin", "--linearize"}};
        for (const auto& f : forms) {
            const std::string out = dir.path + "/" + std::to_string(i) + f.tag + ".pdf";
            // qpdf also ends with a status other than 0 when it wrote its output but had warnings,
            // so an output file that is there is accepted too.
            if (std::system(("qpdf " + std::string(f.opt) + " '" + files[i] + "' " + out + " 2>/dev/null").c_str()) == 0 ||
                ::access(out.c_str(), R_OK) == 0)
                files.push_back(out);
        }
    }
    for (const std::string& f : files) {
        PdfOpen doc(f, "");
        // A file that both refuse passes, as each side then says -1; the next line skips the
        // object checks for it.
        EXPECT_EQ(doc.pages, pdfinfoPages(f)) << f;
        if (doc.pages < 0) continue;
        for (int32_t p = 0; p < doc.pages; ++p) EXPECT_GT(pdf_PageObjectNumber(p), 0) << f << " page " << p;
        // Installed manuals, and those unpacked below debs/x/usr/share, are checked by pages only;
        // the form is the exception. Their rewritings have names of their own in the temporary
        // directory, so their objects are compared there.
        if (f.find("/usr/share") != std::string::npos && f.find("form_") == std::string::npos) continue;
        for (const auto& [n, kind] : qpdfKinds(f, "")) {
            // Numbers above count lie outside the table, so they are not looked up.
            if (n > g_pdf.count) continue;
            const PsObject* o = pdf_FetchObject(g_ps, n, 0);
            if (kind == 'o' && !o) continue;  // a null qpdf also shows
            // A stream without data is no object here.
            if (kind == 's' && !o &&
                psi_peer::shell("qpdf --show-object=" + std::to_string(n) + " --raw-stream-data '" + f + "'").empty())
                continue;
            EXPECT_EQ(ourKind(o), kind) << f << " object " << n;
        }
    }
}

// Members of many object streams fetched in turns, back and forth, are what they hold: the
// decoded containers kept for the next fetch never stand in for one another.
TEST_F(PsiTest, MembersOfObjectStreamsFetchedInTurnsAreTheirOwn) {
    if (!have("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (::access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("objstreams");
    // 700 numbers referenced from the catalog: qpdf packs them a hundred to a stream.
    constexpr int kValues = 700;
    // Object numbers are index + 1. The catalog's place is held by an empty string, because its
    // text needs the references collected below; the values start at object 4.
    std::vector<std::string> o = {"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>"};
    std::string refs;
    for (int i = 0; i < kValues; ++i) {
        // Each value is a different array of one number, so a member taken from the wrong
        // container cannot pass: value 99 is [694] and value 199 is [1394].
        o.push_back("[" + std::to_string(i * 7 + 1) + "]");
        refs += std::to_string(4 + i) + " 0 R ";
    }
    o[0] = "<< /Type /Catalog /Pages 2 0 R /Values [" + refs + "] >>";
    const std::string plain = dir.path + "/plain.pdf", packed = dir.path + "/packed.pdf";
    std::ofstream(plain, std::ios::binary) << psi_pdf::makePdf(o);
    ASSERT_EQ(std::system(("qpdf --object-streams=generate '" + plain + "' '" + packed + "'").c_str()), 0);
    PdfOpen doc(packed, "");
    ASSERT_EQ(doc.pages, 1);
    // The value each holds, by the number qpdf gave it: the catalog's list in order.
    const PsObject* catalog = pdf_FetchObject(g_ps, g_pdfReader.catalog, 0);
    ASSERT_NE(catalog, nullptr);
    PsObject values;
    ASSERT_EQ(pdf_DictGetResolved(g_ps, catalog, "Values", &values), PS_TARRAY);
    ASSERT_EQ(values.length, kValues);
    std::vector<int32_t> numbers;
    // qpdf renumbers the objects when it packs them, so the numbers are read from the array's
    // unresolved references and not counted on from 4.
    for (int i = 0; i < kValues; ++i) numbers.push_back(PS_ArrayOf(&values)[i].v.ref[0]);
    // Strides across the streams and back, then a pseudo-random walk; each is asked the first time.
    std::vector<int> order;
    // An even start steps up through the streams, 0, 100, ... 600, and an odd one down, 601, 501,
    // ... 1. Nearly every fetch thus needs another container than the last. Together they give
    // each of the 700 values once.
    for (int start = 0; start < 100; ++start)
        for (int k = (start % 2) ? 6 : 0; k >= 0 && k < 7; k += (start % 2) ? -1 : 1)
            if (start + 100 * k < kValues) order.push_back(start + 100 * k);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same order on each
    // run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (size_t i = order.size() - 1; i > 0; --i) {
        seed = seed * 1103515245u + 12345u;
        // Only every third place is swapped, so that pieces of the strides remain. The shift
        // leaves out the low bits, which repeat after short periods in a generator of this kind.
        if (i % 3 == 0) std::swap(order[i], order[(seed >> 8) % (i + 1)]);
    }
    // Swapping only reorders, so 700 entries still name each value exactly once.
    ASSERT_EQ(order.size(), size_t(kValues));
    for (int i : order) {
        const PsObject* v = pdf_FetchObject(g_ps, numbers[size_t(i)], 0);
        ASSERT_NE(v, nullptr) << "value " << i;
        ASSERT_EQ(v->type, PS_TARRAY) << "value " << i;
        ASSERT_EQ(v->length, 1) << "value " << i;
        EXPECT_EQ(PS_ArrayOf(v)[0].v.i, i * 7 + 1) << "value " << i;
    }
}

TEST_F(PsiTest, EncryptedPdfFilesOpenWithTheUserOrTheEmptyPassword) {
    if (!have("/usr/bin/qpdf")) GTEST_SKIP() << "no qpdf";
    os::folders::SetEngine(VX_ENGINE_DIR);
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdfenc");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + peers() + "pdf_xref_cases.py " + dir.path).c_str()), 0);
    const std::string plain = dir.path + "/plain.pdf";
    // given is the password passed at the open, user the one the file was made with. A wrong
    // password ends with message 3642 and an AES handler with 2929, even though "u" is right for
    // it.
    const struct { const char* user; const char* args; const char* given; int pages; int32_t message; } cases[] = {
        {"", "40", "", 2, 0},
        {"", "40", "wrong", 2, 0},  // the empty password is tried second
        {"u", "40", "u", 2, 0},
        {"u", "128 --use-aes=n", "u", 2, 0},
        {"u", "128 --use-aes=n", "wrong", -1, 3642},
        {"u", "128 --use-aes=y", "u", -1, 2929},
        {"u", "256", "u", -1, 2929},
    };
    for (const auto& c : cases) {
        const std::string out = dir.path + "/e.pdf";
        const std::string cmd = "qpdf --compress-streams=n --allow-weak-crypto --encrypt '" + std::string(c.user) +
                                "' owner " + c.args + " -- " + plain + " " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        PdfOpen doc(out, c.given);
        EXPECT_EQ(doc.pages, c.pages) << c.args << " " << c.given;
        EXPECT_EQ(doc.message, c.message) << c.args << " " << c.given;
        if (doc.pages < 0) continue;
        // Every string and stream reads as qpdf decrypts it: the content stream's bytes.
        PsObject* page = pdf_FetchObject(g_ps, pdf_PageObjectNumber(0), 0);
        ASSERT_NE(page, nullptr);
        PsObject contents;
        // Compression was kept off when the file was made, so the bytes read here show the
        // decryption and not an inflating step.
        ASSERT_EQ(pdf_DictGetResolved(g_ps, page, "Contents", &contents), PS_TDATA);
        std::vector<unsigned char> bytes;
        PsObject dict;
        PS_MakeDict(&dict, 1);
        ASSERT_GE(pdf_ReadDecoded(&contents, &dict, &bytes, 1 << 20), 0);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0 0 m 100 100 l S") << c.args;
    }
}

// Stream data may begin with any byte the scanner takes for white space, after any line end
// writers put after "stream" (also a space before it), and with more of them than a look back
// would see; it reads back whole.
TEST_F(PsiTest, StreamDataBeginningWithBlankBytesReadsWhole) {
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdfblank");
    const std::pair<const char*, const char*> lineEnds[] = {{"\n", "LF"}, {"\r\n", "CR LF"}, {" \n", "space LF"}, {" \r\n", "space CR LF"}};
    for (const auto& [eol, eolName] : lineEnds)
        for (const std::string& lead : {std::string(2, '\0'), std::string(2, '\x04'), std::string(2, '\t'), std::string(2, '\f'),
                                       std::string(2, ' '), std::string(2, '\r'), std::string(2, '\n'), std::string("\r\n"),
                                       std::string(100, '\0'), std::string()}) {
            // The blank bytes belong to the data and are counted in Length: two of them before the
            // 13 characters make 15. A reader that skips white space after "stream" would lose
            // them from the front.
            const std::string data = lead + "0 0 m 9 9 l S";
            const std::string path = dir.path + "/b.pdf";
            // The same file is written anew in each round. That works because the PdfOpen of the
            // round before has been destroyed by then.
            std::ofstream(path, std::ios::binary) << psi_pdf::makePdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                 "<< /Length " + std::to_string(data.size()) + " >>\nstream" + eol + data + "\nendstream"});
            const std::string what = std::string(eolName) + ", then " + std::to_string(lead.size()) + " bytes of " +
                                     std::to_string(lead.empty() ? 0 : int(lead[0]));
            PdfOpen doc(path, "");
            ASSERT_EQ(doc.pages, 1) << what;
            PsObject contents;
            ASSERT_EQ(pdf_DictGetResolved(g_ps, pdf_FetchObject(g_ps, 3, 0), "Contents", &contents), PS_TDATA) << what;
            std::vector<unsigned char> bytes;
            PsObject dict;
            PS_MakeDict(&dict, 1);
            ASSERT_GE(pdf_ReadDecoded(&contents, &dict, &bytes, 1 << 20), 0) << what;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data) << what;
        }
}

// Page leaves are told from their bytes when those settle it, by the full parse otherwise:
// the page list is what the parse gives, and the plain leaves are not parsed at the open.
TEST_F(PsiTest, PageLeavesToldFromTheirBytesGiveTheParsedList) {
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdfleaves");
    // The entries are objects 1 to 14. A /Type inside Resources must not make node 4 a page, 5 is
    // a stream and no page, 6 has its type behind a reference, in 8 the second /Type wins, and 10
    // has comments around its dictionary.
    const std::vector<std::string> o = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 8 0 R 10 0 R 11 0 R] /Count 5 >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 9 0 R >> /ProcSet [/PDF /Text] >> "
        "/Contents (a (nested) string with >> and \\) inside) /A [<3E3E> [1 2] << /B 3 >>] >>",
        "<< /Type /Pages /Kids [12 0 R] /Count 1 /Resources << /Type /Page >> >>",
        psi_pdf::stream("/Type /Page", "x"),
        "<< /Type 13 0 R >>",
        "<< /Type /Font >>",
        "<< /Type /Page /Type /Pages /Kids [14 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "% a comment\n<< /Type /Page /MediaBox [0 0 1 1] % another\n >>",
        "<< /Type /Page >> garbage",
        "<< /Type /Page >>",
        "/Page",
        "<< /Type /Page >>",
    };
    const std::string path = dir.path + "/leaves.pdf";
    std::ofstream(path, std::ios::binary) << psi_pdf::makePdf(o);
    PdfOpen doc(path, "");
    ASSERT_EQ(doc.pages, 5);
    std::vector<int32_t> list;
    // Bounded by the list's room, and ended by the first number that is not positive, which marks
    // a place without a page.
    for (int32_t p = 0; p < g_pdf.pageRoom && pdf_PageObjectNumber(p) > 0; ++p) list.push_back(pdf_PageObjectNumber(p));
    // In tree order: 3, then 12 from node 4, 6, then 14 from node 8, and 10. Stream 5 and object
    // 11, which has text after its dictionary, are left out.
    EXPECT_EQ(list, (std::vector<int32_t>{3, 12, 6, 14, 10}));
    // Must come before the fetch of object 3 below, which parses it. Listing the pages alone
    // leaves the plain leaves 3 and 10 unparsed, while node 4 had to be read for its Kids.
    EXPECT_EQ(g_pdf.table[3].cached, nullptr);
    EXPECT_EQ(g_pdf.table[10].cached, nullptr);
    EXPECT_NE(g_pdf.table[4].cached, nullptr);
    // Parsed when asked for, as before.
    const PsObject* page = pdf_FetchObject(g_ps, 3, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->type, PS_TDICT);
}

// The open walks the tree only to the first page; a later page asked for walks on to it, and
// the list is the one a walk to the end gives. A fault past the first page leaves the pages
// before it listed and none after it.
TEST_F(PsiTest, PageTreeIsWalkedAsFarAsThePageAskedFor) {
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdflazy");
    const std::string page = "<< /Type /Page /Parent 2 0 R >>";
    // second is the text of object 4, the root's second subtree; the first one, object 3, holds
    // pages 5 and 6 in each case. A 0 in the list is a place where the walk found no page.
    const struct { const char* name; const char* second; std::vector<int32_t> list; } cases[] = {
        {"sound", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>", {5, 6, 7, 8, 0}},
        {"no Count past the first page", "<< /Kids [7 0 R 8 0 R] >>", {5, 6, 0, 0, 0}},
        // Not a cycle: the first subtree is listed again, and the list runs past the Count.
        {"second node holds the first", "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>", {5, 6, 5, 6, 8}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path + "/" + c.name + ".pdf";
        std::ofstream(path, std::ios::binary) << psi_pdf::makePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>",
             "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>", c.second, page, page, page, page});
        PdfOpen doc(path, "");
        // The page count is the root's own Count. It stays 4 in the cases where the walk later
        // finds two pages or five.
        ASSERT_EQ(doc.pages, 4) << c.name;
        EXPECT_EQ(g_pdf.table[4].cached, nullptr) << c.name << ": the second subtree is not read at the open";
        // Asked for from the last: the walk goes on in its own order whatever is asked first.
        std::vector<int32_t> list(5);
        // Page 4 is asked first, one past the Count, so this single call has to walk the tree to
        // its end or to the fault; the calls after it read what the walk listed.
        for (int32_t p = 4; p >= 0; --p) list[size_t(p)] = pdf_PageObjectNumber(p);
        EXPECT_EQ(list, c.list) << c.name;
        EXPECT_NE(g_pdf.table[4].cached, nullptr) << c.name;
    }
}

TEST_F(PsiTest, HostilePdfStructuresEndWithTheirResults) {
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdfhostile");
    // Objects given as (number, text); the table and trailer are written around them.
    auto write = [&](const std::string& name, const std::vector<std::pair<int, std::string>>& objs) {
        std::string f = "%PDF-1.5\n";
        std::map<int, size_t> at;
        int top = 0;
        for (const auto& [n, text] : objs) {
            // The offset is taken before the header is added, because a table entry must point at
            // the "N 0 obj" line.
            at[n] = f.size();
            f += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
            top = std::max(top, n);
        }
        const size_t x = f.size();
        f += "xref\n0 " + std::to_string(top + 1) + "\n0000000000 65535 f \n";
        for (int n = 1; n <= top; ++n) {
            char line[32];
            // An entry has to be exactly 20 bytes, hence the blank before the line end: 10 digits,
            // a blank, 5 digits, a blank, the letter and two more. Numbers without an object
            // become free entries with offset 0.
            std::snprintf(line, sizeof line, "%010zu 00000 %c \n", at.count(n) ? at[n] : 0, at.count(n) ? 'n' : 'f');
            f += line;
        }
        f += "trailer\n<< /Size " + std::to_string(top + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(x) +
             "\n%%EOF\n";
        std::ofstream(dir.path + "/" + name, std::ios::binary) << f;
        return dir.path + "/" + name;
    };
    const std::string page = "<< /Type /Page /Parent 2 0 R >>";
    // pages is what the open must report. A Count is taken as declared, even 2147483647, but a
    // root without one is refused with -1.
    const struct { const char* name; std::vector<std::pair<int, std::string>> objs; int pages; } cases[] = {
        {"kids cycle", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                        {3, page}, {4, "<< /Type /Pages /Kids [2 0 R 4 0 R 3 0 R] /Count 1 >>"}}, 2},
        {"huge count", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>"},
                        {3, page}}, 2147483647},
        {"length is itself", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Contents 4 0 R >>"}, {4, "<< /Length 4 0 R >>\nstream\nabc\nendstream"}}, 1},
        {"outline cycle", {{1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /PageMode /UseOutlines >>"},
                           {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, page},
                           {5, "<< /First 6 0 R >>"}, {6, "<< /Title (a) /Next 7 0 R /First 6 0 R >>"},
                           {7, "<< /Title (b) /Next 6 0 R >>"}}, 1},
        {"object stream header past its data", {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, page},
                              {4, "<< /Type /ObjStm /N 2 /First 10 /Length 12 >>\nstream\n5 0 6 99999 12\nendstream"}}, 1},
        {"no Count", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, page}}, -1},
    };
    for (const auto& c : cases) {
        const std::string path = write(std::string(c.name) + ".pdf", c.objs);
        PdfOpen doc(path, "");
        EXPECT_EQ(doc.pages, c.pages) << c.name;
        if (doc.pages < 0) continue;
        EXPECT_EQ(pdf_PageObjectNumber(0), 3) << c.name;
        // The list holds no more than the file has objects, whatever Count says.
        EXPECT_LE(g_pdf.pageRoom, g_pdf.count + 1) << c.name;
        PdfOutline* o = pdf_ReadOutlines(g_ps);
        int items = 0;
        // This walk ends only if the reader has cut the cycle. Item 7 names 6 as its next and 6
        // names itself as its child, so the list has to stop after the two items.
        for (PdfOutline* k = o ? o->first : nullptr; k; k = k->next) ++items;
        if (std::string(c.name) == "outline cycle") {
            EXPECT_EQ(items, 2);
            ASSERT_NE(o->first, nullptr);
            EXPECT_STREQ(o->first->title, "a");
        }
        pdf_FreeOutlines(o);
        PsObject* p = pdf_FetchObject(g_ps, 3, 0);
        PsObject contents;
        // For the stream whose Length refers to itself, the read must still end with a result that
        // is not an error.
        if (p && pdf_DictGetResolved(g_ps, p, "Contents", &contents) == PS_TDATA) {
            std::vector<unsigned char> bytes;
            PsObject dict;
            PS_MakeDict(&dict, 1);
            EXPECT_GE(pdf_ReadDecoded(&contents, &dict, &bytes, 1 << 20), 0);
        }
        // No other case has an object 5 in its table. One names it only in the header of an object
        // stream, and that must not make it fetchable.
        if (std::string(c.name) != "outline cycle") EXPECT_EQ(pdf_FetchObject(g_ps, 5, 0), nullptr) << c.name;
    }
    std::printf("%s\n", vmHwm().c_str());
}

namespace {
// Counts a list of siblings and, by recursion, what hangs below each; a null list is 0. It has no
// guard against cycles and relies on the reader having built a proper tree.
int countItems(const PdfOutline* n) {
    int k = 0;
    for (; n; n = n->next) k += 1 + countItems(n->first);
    return k;
}
}  // namespace

TEST_F(PsiTest, OutlinesHoldTheItemsMutoolShows) {
    const char* manual = "/usr/share/doc/pstoedit/pstoedit.pdf";
    if (!have("/usr/bin/mutool") || !have("/usr/bin/qpdf") || ::access(manual, R_OK) != 0) GTEST_SKIP() << "no peer";
    os::folders::SetEngine(VX_ENGINE_DIR);
    if (::access(VX_ENGINE_DIR "/VX2_mark.so", R_OK) != 0) GTEST_SKIP() << "the mark library is not built";
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    psi_peer::PeerTempDir dir("pdfoutl");
    // The same outline in both storage forms: as installed, and with its objects taken out of
    // object streams.
    const std::string classic = dir.path + "/classic.pdf";
    ASSERT_EQ(std::system(("qpdf --object-streams=disable " + std::string(manual) + " " + classic).c_str()), 0);
    for (const std::string& f : {std::string(manual), classic}) {
        std::istringstream in(psi_peer::shell("mutool show '" + f + "' outline 2>/dev/null"));
        int want = 0;
        std::string first;
        for (std::string line; std::getline(in, line);) {
            // mutool prints an item to a line with the title in quotes; the title is the text
            // between the first two quotes of the first line.
            if (want++ == 0) first = line.substr(line.find('"') + 1, line.find('"', line.find('"') + 1) - line.find('"') - 1);
        }
        PdfOpen doc(f, "");
        ASSERT_GT(doc.pages, 0) << f;
        PdfOutline* o = pdf_ReadOutlines(g_ps);
        ASSERT_NE(o, nullptr) << f;
        // The root stands for the Outlines dictionary; the items hang below it.
        EXPECT_EQ(countItems(o->first), want) << f;
        ASSERT_NE(o->first, nullptr);
        EXPECT_STREQ(o->first->title, first.c_str()) << f;
        pdf_FreeOutlines(o);
    }
}

namespace {
// systemdict as a program sees it: each key and its value's type, in forall order.
std::vector<std::string> systemdictThroughAProgram() {
    std::vector<std::string> out;
    // forall pushes key and value, type replaces the value by the name of its type, and astore
    // packs the two: a key moveto with an operator as value gives [/moveto operatortype]. The
    // outer brackets gather the pairs into one array in the order forall visits them.
    if (PS_RunText("[ systemdict { type 2 array astore } forall ]") != 0) return out;
    PsObject* all = PS_StackAt(&g_ps->ostack, 0);
    if (!all || all->type != PS_TARRAY) return out;
    for (int32_t i = 0; i < all->length; ++i) {
        const PsObject& pair = PS_ArrayOf(all)[i];
        if (pair.type != PS_TARRAY || pair.length != 2) return {};
        const PsObject& k = PS_ArrayOf(&pair)[0];
        const PsObject& t = PS_ArrayOf(&pair)[1];
        // A name is read by its length, not up to a zero byte. Keys that are not names are entered
        // as "?" and still count and hold their place.
        std::string key = k.type == PS_TNAME ? std::string(k.v.text, size_t(k.length)) : "?";
        out.push_back(key + " " + (t.type == PS_TNAME ? std::string(t.v.text, size_t(t.length)) : "?"));
    }
    // Popped only after the strings are copied, because the references above point into this
    // array. It leaves the operand stack as the program found it.
    PS_Pop(1);
    return out;
}
}  // namespace

// A PDF start without a kept copy of the built-in procedures registers the operators and
// leaves the procedures to the first program: opening a file runs none of them, and a
// program then sees the systemdict a PostScript start makes, key for key, type for type and
// in the same order.
TEST_F(PsiTest, PdfStartLeavesTheBuiltInProceduresToTheFirstProgram) {
    // The fixture's context is replaced, and ctx must be kept on the current one, since the
    // fixture and the checks work through it.
    PS_EndContext(ctx);
    ctx = PS_NewContext();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(PS_InitSystemDict(), 0);
    const std::vector<std::string> eager = systemdictThroughAProgram();
    // A program that failed returns an empty list; two of those would compare as equal at the end,
    // so the reference list must be a full one.
    ASSERT_GT(eager.size(), 356u);
    PS_EndContext(ctx);

    PS_SetStartCopies(0);
    // The setting outlives the test, so a destructor turns it back on, also when an assertion
    // leaves the test early.
    struct CopiesBack {
        ~CopiesBack() { PS_SetStartCopies(1); }
    } back;
    ctx = PS_NewContext();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    EXPECT_EQ(ctx->builtinsPending, 1);
    PsObject v;
    PsDict* sys = PS_DictOf(PS_SystemDict());
    // A result of 0 means found. The operators are there already, while "@category", which only
    // the built-in procedures define, is not. Looking straight into the dictionary does not set
    // those procedures running.
    EXPECT_EQ(PS_DictGetStr(sys, "moveto", &v), 0);
    EXPECT_NE(PS_DictGetStr(sys, "@category", &v), 0);
    {
        psi_peer::PeerTempDir dir("pdfstart");
        const std::string path = dir.path + "/one.pdf";
        std::ofstream(path, std::ios::binary) << psi_pdf::makePdf(
            {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /PageMode /UseOutlines >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
             "<< /Type /Outlines /Count 0 >>"});
        PdfOpen doc(path, "");
        EXPECT_EQ(doc.pages, 1);
        EXPECT_EQ(ctx->builtinsPending, 1);
        EXPECT_NE(PS_DictGetStr(sys, "@category", &v), 0);
    }
    // Through the C lookups too: a name only they define is found.
    EXPECT_EQ(PS_SystemDictGet("@category", &v), 0);
    EXPECT_EQ(v.type, PS_TDICT);
    EXPECT_EQ(ctx->builtinsPending, 0);
    EXPECT_EQ(systemdictThroughAProgram(), eager);
    // The PDF operators stay on top of the dictionary stack.
    EXPECT_EQ(PS_StackCount(&ctx->dstack), 4);
}

// With copies kept, a PDF start takes the procedures from the copy of an earlier start
// (the process's first defers them and keeps none, the second keeps it): each start holds the
// systemdict the running one made, and what one start's program changes is not in the next.
TEST_F(PsiTest, PdfStartsCopyTheBuiltInProceduresOfAnEarlierStart) {
    // The loop expects its first start to find no copy, so copies are turned off and on again,
    // whatever earlier tests have kept.
    PS_SetStartCopies(0);
    PS_SetStartCopies(1);
    const std::string content = "q 1 0 0 rg 0 0 5 5 re f Q";
    std::vector<std::vector<std::string>> dicts;
    for (int i = 0; i < 4; ++i) {
        // A context as the driver makes one: the PDF start does the whole start.
        PS_EndContext(ctx);
        ctx = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
        // The first start defers them, the second runs them to keep a copy, the later ones
        // copy it.
        EXPECT_EQ(ctx->builtinsPending, i == 0 ? 1 : 0) << i;
        // Only the starts that take their procedures from the kept copy, the third and fourth,
        // have an arena; the two before them build theirs by running code.
        EXPECT_EQ(ctx->vmArena != nullptr, i > 1) << i;
        // In the first round this run is also what brings in the deferred procedures, so
        // "@category" can be looked up directly afterwards in each round.
        EXPECT_EQ(pdf_RunContentBytes(reinterpret_cast<const uint8_t*>(content.data()), int32_t(content.size()), nullptr), 0);
        EXPECT_EQ(PS_StackCount(&ctx->dstack), 4);
        PsObject v;
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(PS_SystemDict()), "@category", &v), 0);
        EXPECT_EQ(v.type, PS_TDICT) << i;
        dicts.push_back(systemdictThroughAProgram());
        // A program's change, to be gone at the next start.
        PsObject key, value;
        // Replaces a dictionary by an integer, and only after the listing is taken. If the change
        // reached the kept copy, the type check of the next round would find the integer.
        PS_MakeName(&key, "@category");
        PS_MakeInteger(&value, i);
        PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &value);
    }
    // Four starts, but one copy: the later ones share it and do not add their own.
    EXPECT_EQ(PS_StartCopyCount(), 1);
    for (size_t i = 1; i < dicts.size(); ++i) EXPECT_EQ(dicts[0], dicts[i]) << i;
}

// The first program of a PDF context may be a content run: the procedures it needs are there.
TEST_F(PsiTest, PdfContentRunsFindTheBuiltInProcedures) {
    ASSERT_EQ(pdf_StartInterpreter(ctx, 1), 0);
    const std::string content = "q 1 0 0 1 0 0 cm Q";
    EXPECT_EQ(pdf_RunContentBytes(reinterpret_cast<const uint8_t*>(content.data()), int32_t(content.size()), nullptr), 0);
    // The run itself must have brought the procedures in; no lookup or program comes before it.
    EXPECT_EQ(ctx->builtinsPending, 0);
    PsObject v;
    EXPECT_EQ(PS_DictGetStr(PS_DictOf(PS_SystemDict()), "@category", &v), 0);
    // The content leaves both stacks as it found them: the four dictionaries of a PDF start and no
    // operands.
    EXPECT_EQ(PS_StackCount(&ctx->dstack), 4);
    EXPECT_EQ(PS_StackCount(&ctx->ostack), 0);
}
