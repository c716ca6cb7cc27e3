// TrueType repair against fontTools: subsets of DejaVu Sans with their name, cmap and
// checksums damaged by fontTools are repaired, fontTools opens the result, every checksum
// matches its own computation and the names equal the document's font name.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "truetype.h"
#include "psi_fixture.h"
#include "psi_peer_util.h"

namespace {
using psi_peer::shell;
struct TempDir : psi_peer::PeerTempDir {
    TempDir() : PeerTempDir("psi_tt_") {}
};

// make <source> <out> <variant>: a subset, damaged; check <file>: what fontTools reads.
const char* const kPeer = R"(import sys
from fontTools.ttLib import TTFont
from fontTools import subset
from fontTools.ttLib.sfnt import calcChecksum
if sys.argv[1] == 'make':
    f = TTFont(sys.argv[2])
    s = subset.Subsetter()
    s.populate(text='ABC abc 123')
    s.subset(f)
    v = sys.argv[4]
    if v == 'unicode30':
        for t in f['cmap'].tables:
            if t.platformID == 3: t.platEncID = 0
    if v == 'symbol':
        for t in f['cmap'].tables:
            t.cmap = {0xF000 + c: g for c, g in t.cmap.items() if c < 0x100}
        f['cmap'].tables = [t for t in f['cmap'].tables if t.platformID == 3]
        for r in f['name'].names:
            if r.platformID == 3: r.platEncID = 0
    if v == 'nowindows':
        f['name'].names = [r for r in f['name'].names if r.platformID != 3]
    f.save(sys.argv[3])
    data = bytearray(open(sys.argv[3], 'rb').read())
    data[12 + 4] ^= 0x55   # a wrong checksum in the first record
    open(sys.argv[3], 'wb').write(data)
else:
    f = TTFont(sys.argv[2])
    bad = 0
    for tag, entry in f.reader.tables.items():
        data = f.reader[tag]
        if tag == 'head':
            data = data[:8] + b'\0\0\0\0' + data[12:]
        if calcChecksum(data) != entry.checkSum: bad += 1
    print('badsums', bad)
    print('family', f['name'].getName(1, 3, [r for r in f['name'].names if r.platformID == 3][0].platEncID, 1033))
    print('full', f['name'].getName(4, 3, [r for r in f['name'].names if r.platformID == 3][0].platEncID, 1033))
    print('cmap', sorted((t.platformID, t.platEncID) for t in f['cmap'].tables if t.platformID == 3))
    print('family type', f['OS/2'].panose.bFamilyType)
)";
}  // namespace

class PsiTrueTypeTest : public PsiTest {};

// For each case the script writes a damaged in.ttf, the font is repaired in memory and saved as
// out.ttf, and the script's check run prints lines that are searched for the expected values.
TEST_F(PsiTrueTypeTest, RepairedFontsOpenInFontToolsWithTheDocumentsName) {
    const char* source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir.path + "/peer.py") << kPeer;
    // A document name without a subset prefix is given ABCDEF+, as the second case shows. cmap is
    // the text Python prints for the Windows subtables; the symbol font ends with (3, 1) as well,
    // and is told by the flag and by family type 5.
    struct Case {
        const char* variant;
        const char* docName;
        const char* wantName;
        int32_t symbol;
        const char* cmap;
        int familyType;  // -1: as it was
    } cases[] = {
        {"plain", "QWERTY+DejaVuSans", "QWERTY+DejaVuSans", 0, "[(3, 1)]", -1},
        {"plain", "DejaVuSans", "ABCDEF+DejaVuSans", 0, "[(3, 1)]", -1},
        // A (3, 0) cmap of ordinary codes with Unicode name records: Unicode after all.
        {"unicode30", "ABCDEF+DejaVuSans", "ABCDEF+DejaVuSans", 0, "[(3, 1)]", -1},
        // Codes in the 0xF000 block and symbol name records: a symbol font.
        {"symbol", "ABCDEF+DejaVuSans", "ABCDEF+DejaVuSans", 1, "[(3, 1)]", 5},
        {"nowindows", "ABCDEF+DejaVuSans", "ABCDEF+DejaVuSans", 0, "[(3, 1)]", -1},
    };
    for (const Case& c : cases) {
        const std::string in = dir.path + "/in.ttf", out = dir.path + "/out.ttf";
        shell("/usr/bin/python3 " + dir.path + "/peer.py make " + source + " " + in + " " + c.variant + " 2>&1");
        std::ifstream f(in, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 100u) << "fontTools did not answer";
        int32_t size = int32_t(bytes.size());
        // The buffer comes from malloc and goes in by address together with its size, since the
        // repair may put another in its place. After the call only buffer and size describe the
        // font, and free takes whichever block is left.
        auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(buffer, bytes.data(), bytes.size());
        // The name is read and written: DejaVuSans comes back longer by its prefix, so the array
        // has the full permitted length.
        char name[PS_TT_FONT_NAME_MAX + 1] = {};
        std::snprintf(name, sizeof name, "%s", c.docName);
        // Neither 0 nor 1, so that a flag left unwritten would fail the comparison.
        int32_t symbol = -1;
        ASSERT_EQ(PS_LoadTrueTypeFont(&buffer, &size, name, &symbol), 0) << c.variant;
        EXPECT_STREQ(name, c.wantName) << c.variant;
        EXPECT_EQ(symbol, c.symbol) << c.variant;
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(buffer), size);
        std::free(buffer);
        const std::string peer = shell("/usr/bin/python3 " + dir.path + "/peer.py check " + out + " 2>&1");
        // The line end in each search text makes the value match to its end, so a name with
        // something added to it is not accepted.
        EXPECT_NE(peer.find("badsums 0\n"), std::string::npos) << c.variant << "\n" << peer;
        EXPECT_NE(peer.find(std::string("family ") + c.wantName + "\n"), std::string::npos) << c.variant << "\n" << peer;
        EXPECT_NE(peer.find(std::string("full ") + c.wantName + "\n"), std::string::npos) << c.variant << "\n" << peer;
        EXPECT_NE(peer.find(std::string("cmap ") + c.cmap + "\n"), std::string::npos) << c.variant << "\n" << peer;
        if (c.familyType >= 0)
            EXPECT_NE(peer.find("family type " + std::to_string(c.familyType) + "\n"), std::string::npos) << peer;
        // Every cut of the damaged font is refused or repaired within its bytes.
        if (std::strcmp(c.variant, "plain") == 0 && std::strcmp(c.docName, "DejaVuSans") == 0)
            for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 8) {
                // The step grows with the cut: 0 to 8 one by one, then 10, 12, 14, 16, 19 and so
                // on. The header is tried closely and the long tail sparsely.
                int32_t s = int32_t(cut);
                // One byte more than the cut keeps the request above zero for the empty font,
                // where malloc may return null.
                auto* b = static_cast<uint8_t*>(std::malloc(cut + 1));
                std::memcpy(b, bytes.data(), cut);
                char nm[PS_TT_FONT_NAME_MAX + 1] = "DejaVuSans";
                int32_t sy;
                // The result is ignored because either outcome will do. The block is freed
                // afterwards in both cases, as a refused buffer stays the caller's.
                PS_LoadTrueTypeFont(&b, &s, nm, &sy);
                std::free(b);
            }
    }
    // Refused: the one named subset, and a CFF-flavoured font.
    uint8_t otto[16] = {'O', 'T', 'T', 'O'};
    // OTTO is the tag of fonts with CFF outlines; the other twelve bytes are zero.
    uint8_t* b = static_cast<uint8_t*>(std::malloc(sizeof otto));
    std::memcpy(b, otto, sizeof otto);
    int32_t size = sizeof otto, symbol;
    char name[PS_TT_FONT_NAME_MAX + 1] = "ABCDEF+X";
    EXPECT_EQ(PS_LoadTrueTypeFont(&b, &size, name, &symbol), -1);
    // The refused buffer is used again with the TrueType tag 00 01 00 00, so that the tag is no
    // longer a ground for refusal.
    b[0] = 0, b[1] = 1, b[2] = 0, b[3] = 0;
    std::snprintf(name, sizeof name, "NEVHTK+Arial");
    EXPECT_EQ(PS_LoadTrueTypeFont(&b, &size, name, &symbol), -1);
    std::free(b);
    // The checksum: words summed, a last partial word padded, head's third word left out.
    const uint8_t words[10] = {0, 0, 0, 1, 0, 0, 0, 2, 1, 0};
    // Big-endian words 1 and 2, then the bytes 01 00 filled up to 0x01000000.
    EXPECT_EQ(PS_TTTableChecksum(words, 10, 0), 3u + 0x01000000u);
    const uint8_t head[12] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9};
    // The word at offset 8 holds the whole file's checksum adjustment, so 9 is left out and 1 + 2
    // remain. The script's check does the same by zeroing those four bytes.
    EXPECT_EQ(PS_TTTableChecksum(head, 12, 1), 3u);
}
