// TIFF recognition against files written by libtiff's and ImageMagick's tools: the number
// the module reports is the one an oracle derives from tiffdump's listing of the file.
#include <cstring>

#include "../server/recog.h"
#include "../server/recog_format.h"
#include "recogtest.h"

using namespace recogtest;

namespace {

// Derives the module's number from tiffdump's listing by the classification rules.
const char kOracle[] = R"PY(
import re, subprocess, sys
out = subprocess.run(["tiffdump", sys.argv[1]], capture_output=True, text=True).stdout
little = "little-endian" in out
dirs = []
for line in out.splitlines():
    if line.startswith("Directory"):
        dirs.append({})
        continue
    m = re.match(r"\S+ \((\d+)\) \S+ \((\d+)\) (\d+)<(.*)>", line)
    if m and dirs and int(m.group(1)) not in dirs[-1]:
        dirs[-1][int(m.group(1))] = (int(m.group(2)), int(m.group(3)), m.group(4).split())
def val(d, t):
    typ, cnt, vals = d[t]
    return int(vals[0]) if typ in (3, 4, 8, 9) and vals else 0
pages, width = 0, 0
for d in dirs:
    if pages >= 2: break
    w = val(d, 256) if 256 in d else 0
    if 254 in d:
        v = val(d, 254)
        counted = (v & 5) == 0 or (width != 0 and w > (2 * width) // 3)
    elif 255 in d:
        v = val(d, 255)
        counted = v in (1, 3) or (v == 2 and pages >= 1)
    else:
        counted = True
    if counted: pages += 1
    if pages < 2: width = w
if pages >= 2:
    print(95 if little else 94); sys.exit()
d = dirs[0]
col = (2 if little else 0) + (1 if 266 in d and val(d, 266) == 2 else 0)
cmyk = 262 in d and val(d, 262) == 5
comp = val(d, 259) if 259 in d else 0
strips = 273 in d and d[273][1] >= 2
tiles = 324 in d and d[324][1] >= 2
rows = {
  "rsc": (71, 69, 118, 116), "rtc": (72, 70, 119, 117), "rc": (67, 68, 114, 115), "rs": (76, 77, 137, 88),
  "rt": (78, 79, 138, 108), "r": (73, 74, 120, 86), "g3t": (81, 140, 139, 80), "g32": (82, 91, 121, 130),
  "g3": (83, 84, 122, 123), "g4s": (61, 62, 75, 109), "g4t": (63, 64, 110, 111), "g4": (65, 66, 113, 112),
  "lc": (98, 96, 135, 133), "l": (99, 97, 136, 134), "j": (92, 93, 131, 132), "p": (87, 141, 126, 127),
  "n": (89, 90, 129, 128), "x": (60, 60, 59, 59)}
if comp == 1:
    if cmyk:
        k = "rsc" if strips else "rtc" if 273 in d and d[273][1] <= 1 and tiles else "rc"
    else:
        k = "rs" if strips else "rt" if tiles else "r"
elif comp == 2: k = "g3t"
elif comp == 3: k = "g32" if 292 in d and val(d, 292) & 1 else "g3"
elif comp == 4: k = "g4s" if strips else "g4t" if tiles else "g4"
elif comp == 5: k = "lc" if cmyk else "l"
elif comp == 6: k = "j" if 513 in d and val(d, 513) != 0 else "x"
elif comp == 32773: k = "p"
elif comp == 34671: k = "n"
else: k = "x"
print(rows[k][col])
)PY";

class TiffTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(HaveTool("tiffcp") && HaveTool("tiffdump") && HaveTool("convert")) << "libtiff-tools, imagemagick";
        WriteFile(dir_ + "/oracle.py", kOracle);
        WritePage(dir_ + "/page.pbm", 300, 200);
        Make("convert " + dir_ + "/page.pbm -compress none " + dir_ + "/base.tif");
        Make("convert " + dir_ + "/page.pbm -depth 8 -type grayscale -compress none " + dir_ + "/grey.tif");
        ASSERT_EQ(recog::CreateModules(), 0);
    }
    void TearDown() override {
        recog::DestroyModules();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Make(const std::string& cmd) {
        int status = -1;
        Shell(cmd + " 2>&1", &status);
        ASSERT_EQ(status, 0) << cmd;
    }
    uint32_t Oracle(const std::string& path) {
        return uint32_t(strtoul(Shell("/usr/bin/python3 " + dir_ + "/oracle.py " + path).c_str(), nullptr, 10));
    }
    static uint32_t ModuleNumber(const std::string& path) {
        recog::RecognitionResult result;
        EXPECT_EQ(recog::IdentifyFile(path, result), 0);
        return result.format;
    }
    static uint32_t EngineId(uint32_t moduleNumber) {
        int32_t password = 0;
        return recog::MapRecognitionNumber(recog::CatalogueRecognitionNumber(moduleNumber), &password, 3, nullptr);
    }
    std::string dir_;
};

TEST_F(TiffTest, ToolOutputsGetTheOraclesNumberAndEngineId) {
    struct Case {
        const char* name;
        const char* cmd;   // %s: folder
    } cases[] = {
        {"none", "tiffcp -c none %s/base.tif %s/out.tif"},
        {"g3", "tiffcp -c g3 %s/base.tif %s/out.tif"},
        {"g3-2d", "tiffcp -c g3:2d %s/base.tif %s/out.tif"},
        {"g4", "tiffcp -c g4 %s/base.tif %s/out.tif"},
        {"lzw", "tiffcp -c lzw %s/base.tif %s/out.tif"},
        {"packbits", "tiffcp -c packbits %s/base.tif %s/out.tif"},
        {"zip", "tiffcp -c zip %s/base.tif %s/out.tif"},
        {"jpeg", "tiffcp -c jpeg -r 16 %s/grey.tif %s/out.tif"},
        {"g4-one-strip", "tiffcp -c g4 -r 1000 %s/base.tif %s/out.tif"},
        {"g4-r16", "tiffcp -c g4 -r 16 %s/base.tif %s/out.tif"},
        {"g4-tiled", "tiffcp -c g4 -t -w 256 -l 256 %s/base.tif %s/out.tif"},
        {"raw-tiled", "tiffcp -c none -t -w 256 -l 256 %s/base.tif %s/out.tif"},
        {"raw-one-strip", "tiffcp -c none -r 1000 %s/base.tif %s/out.tif"},
        {"g4-mm", "tiffcp -B -c g4 %s/base.tif %s/out.tif"},
        {"g4-ii", "tiffcp -L -c g4 %s/base.tif %s/out.tif"},
        {"lzw-mm", "tiffcp -B -c lzw %s/base.tif %s/out.tif"},
        {"raw-mm", "tiffcp -B -c none %s/base.tif %s/out.tif"},
        {"g3-mm", "tiffcp -B -c g3 %s/base.tif %s/out.tif"},
        {"g3-2d-mm", "tiffcp -B -c g3:2d %s/base.tif %s/out.tif"},
        {"packbits-mm", "tiffcp -B -c packbits %s/base.tif %s/out.tif"},
        {"jpeg-mm", "tiffcp -B -c jpeg -r 16 %s/grey.tif %s/out.tif"},
        {"g4-lsb", "tiffcp -f lsb2msb -c g4 %s/base.tif %s/out.tif"},
        {"g4-lsb-one-strip", "tiffcp -f lsb2msb -c g4 -r 1000 %s/base.tif %s/out.tif"},
        {"g4-msb", "tiffcp -f msb2lsb -c g4 %s/base.tif %s/out.tif"},
        {"g4-lsb-mm", "tiffcp -B -f lsb2msb -c g4 %s/base.tif %s/out.tif"},
        {"g3-lsb", "tiffcp -f lsb2msb -c g3 %s/base.tif %s/out.tif"},
        {"raw-lsb-tiled-mm", "tiffcp -B -f lsb2msb -c none -t -w 256 -l 256 %s/base.tif %s/out.tif"},
        {"cmyk", "convert -size 64x64 xc:red -colorspace CMYK -compress none %s/out.tif"},
        {"cmyk-lzw", "convert -size 64x64 xc:red -colorspace CMYK -compress lzw %s/out.tif"},
        {"cmyk-mm", "convert -size 64x64 xc:red -colorspace CMYK -compress none -endian MSB %s/out.tif"},
        {"cmyk-striped", "convert -size 64x64 xc:red -colorspace CMYK -compress none -define tiff:rows-per-strip=8 %s/out.tif"},
        {"cmyk-tiled", "convert -size 512x512 xc:red -colorspace CMYK -compress none -define tiff:tile-geometry=256x256 %s/out.tif"},
        {"two-pages-ii", "tiffcp -c g4 %s/base.tif %s/base.tif %s/out.tif"},
        {"two-pages-mm", "tiffcp -B -c g4 %s/base.tif %s/base.tif %s/out.tif"},
    };
    for (const Case& c : cases) {
        std::string cmd = c.cmd;
        for (size_t at; (at = cmd.find("%s")) != std::string::npos;) cmd.replace(at, 2, dir_);
        std::string out = dir_ + "/out.tif";
        std::filesystem::remove(out);
        Make(cmd);
        uint32_t expected = Oracle(out);
        ASSERT_NE(expected, 0u) << c.name;
        EXPECT_EQ(ModuleNumber(out), expected) << c.name;
        // Through the plug-in: by name, and the whole file as a memory block.
        const Plugin& p = ThePlugin();
        ASSERT_TRUE(p.Ok());
        Plugin::Answer a = p.File(out);
        EXPECT_EQ(a.status, 0) << c.name;
        EXPECT_EQ(uint32_t(a.id), EngineId(expected)) << c.name;
        Plugin::Answer b = p.Buffer(ReadFile(out));
        EXPECT_EQ(b.status, 0) << c.name;
        EXPECT_EQ(uint32_t(b.id), EngineId(expected)) << c.name;
    }
}

TEST_F(TiffTest, TwoPagesAndTheirEngineIds) {
    Make("tiffcp -c g4 " + dir_ + "/base.tif " + dir_ + "/base.tif " + dir_ + "/ii.tif");
    Make("tiffcp -B -c g4 " + dir_ + "/base.tif " + dir_ + "/base.tif " + dir_ + "/mm.tif");
    EXPECT_EQ(ModuleNumber(dir_ + "/ii.tif"), 95u);
    EXPECT_EQ(ModuleNumber(dir_ + "/mm.tif"), 94u);
    EXPECT_EQ(ThePlugin().File(dir_ + "/ii.tif").id, 0x300);
    EXPECT_EQ(ThePlugin().File(dir_ + "/mm.tif").id, 0x1400);
}

// Hand-built files: a header and directories of (tag, type, count, value) entries.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

class Builder {
public:
    explicit Builder(bool little) : little_(little) {
        bytes_ = little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
        U32(0);
    }
    // Appends a directory and returns its offset; `next` is patched later with Link.
    uint32_t Ifd(const std::vector<Entry>& entries) {
        uint32_t at = uint32_t(bytes_.size());
        U16(uint16_t(entries.size()));
        for (const Entry& e : entries) {
            U16(e.tag);
            U16(e.type);
            U32(e.count);
            if (e.type == 3 || e.type == 8) {
                U16(uint16_t(e.value));
                U16(0);
            } else {
                U32(e.value);
            }
        }
        U32(0);
        nexts_.push_back(uint32_t(bytes_.size()) - 4);
        return at;
    }
    void First(uint32_t offset) { Put(4, offset); }
    void Link(size_t ifd, uint32_t to) { Put(nexts_[ifd], to); }
    std::string Bytes() const { return bytes_; }

private:
    void U16(uint16_t v) {
        if (little_) bytes_ += {char(v), char(v >> 8)};
        else bytes_ += {char(v >> 8), char(v)};
    }
    void U32(uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[size_t(little_ ? i : 3 - i)] = char(v >> (8 * i));
        bytes_ += s;
    }
    void Put(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + size_t(little_ ? i : 3 - i)] = char(v >> (8 * i));
    }
    bool little_;
    std::string bytes_;
    std::vector<uint32_t> nexts_;
};

uint32_t BufferNumber(const std::string& bytes) {
    recog::RecognitionResult result;
    recog::IdentifyBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), result);
    return result.format;
}

TEST_F(TiffTest, HandBuiltDirectories) {
    const Entry g4{259, 3, 1, 4}, lsb{266, 3, 1, 2};
    struct Case {
        const char* name;
        bool little;
        std::vector<std::vector<Entry>> ifds;
        int loopTo;   // the last directory links back to this one, or -1
        uint32_t expected;
    } cases[] = {
        {"two plain directories", true, {{{256, 3, 1, 100}}, {{256, 3, 1, 100}}}, -1, 95},
        {"reduced preview at two thirds", false, {{{256, 3, 1, 300}, g4}, {{254, 4, 1, 1}, {256, 3, 1, 200}}}, -1, 65},
        {"reduced preview above two thirds", false, {{{256, 3, 1, 300}}, {{254, 4, 1, 1}, {256, 3, 1, 201}}}, -1, 94},
        {"SubfileType 2 everywhere", true, {{{255, 3, 1, 2}, g4}, {{255, 3, 1, 2}}, {{255, 3, 1, 2}}}, -1, 113},
        {"plain then SubfileType 2", true, {{{256, 3, 1, 10}}, {{255, 3, 1, 2}}}, -1, 95},
        {"LSB G4 one strip", true, {{g4, lsb, {273, 4, 1, 8}}}, -1, 112},
        {"LSB G4 ten strips", true, {{g4, lsb, {273, 4, 10, 8}}}, -1, 109},
        {"JPEG without 513", true, {{{259, 3, 1, 6}}}, -1, 59},
        {"JPEG without 513, MM", false, {{{259, 3, 1, 6}}}, -1, 60},
        {"JPEG with 513", false, {{{259, 3, 1, 6}, {513, 4, 1, 100}}}, -1, 92},
        {"CMYK tiles without strips", true, {{{259, 3, 1, 1}, {262, 3, 1, 5}, {324, 4, 4, 8}}}, -1, 114},
        {"CMYK tiles with one strip", true, {{{259, 3, 1, 1}, {262, 3, 1, 5}, {273, 4, 1, 8}, {324, 4, 4, 8}}}, -1, 119},
        {"G3 2D", false, {{{259, 3, 1, 3}, {292, 4, 1, 1}}}, -1, 82},
        {"NRLE LSB", true, {{{259, 3, 1, 34671}, lsb}}, -1, 128},
        {"looping on itself", true, {{g4}}, 0, 113},
        {"loop of SubfileType 2 pages", false, {{{255, 3, 1, 2}, g4}, {{255, 3, 1, 2}}}, 0, 65},
        {"loop back to the first of two", true, {{g4}, {{255, 3, 1, 2}}, {{255, 3, 1, 2}}}, 1, 95},
    };
    for (const Case& c : cases) {
        Builder b(c.little);
        std::vector<uint32_t> at;
        for (const auto& ifd : c.ifds) at.push_back(b.Ifd(ifd));
        b.First(at[0]);
        for (size_t i = 0; i + 1 < at.size(); ++i) b.Link(i, at[i + 1]);
        if (c.loopTo >= 0) b.Link(at.size() - 1, at[size_t(c.loopTo)]);
        EXPECT_EQ(BufferNumber(b.Bytes()), c.expected) << c.name;
        std::string path = dir_ + "/hand.tif";
        WriteFile(path, b.Bytes());
        EXPECT_EQ(ModuleNumber(path), c.expected) << c.name;
    }
}

TEST_F(TiffTest, RejectedHeadersFallToTheByteOrderMarks) {
    Builder empty(true);
    empty.First(8);
    std::string noEntries = empty.Bytes() + std::string(6, '\0');
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"entry count 0", noEntries},
        {"first directory beyond the end", std::string("MM\0*\0\0\x10\0", 8) + std::string(8, 'x')},
        {"negative first offset", std::string("MM\0*\xff\xff\xff\xf0", 8) + std::string(8, 'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BufferNumber(c.bytes), 0u) << c.name;
        Plugin::Answer a = ThePlugin().Buffer(c.bytes);
        EXPECT_EQ(a.status, 0) << c.name;
        EXPECT_EQ(a.id, c.bytes[0] == 'I' ? 0x300 : 0x1400) << c.name;
    }
    // A bare header is a sound run-length file to the RLC walk, which is tried first.
    EXPECT_EQ(BufferNumber(std::string("II*\0\x08\0\0\0", 8)), 53u);
}

TEST_F(TiffTest, EveryShortPrefixAnswers) {
    Make("tiffcp -c g4 -r 16 " + dir_ + "/base.tif " + dir_ + "/s.tif");
    Make("tiffcp -B -c lzw " + dir_ + "/base.tif " + dir_ + "/base.tif " + dir_ + "/m.tif");
    // Put the directories first so the prefixes cut through them.
    Make("tiffcp -c g4 " + dir_ + "/base.tif " + dir_ + "/base.tif " + dir_ + "/p.tif");
    for (const char* name : {"/s.tif", "/m.tif", "/p.tif"}) {
        std::string whole = ReadFile(dir_ + name);
        for (size_t n = 1; n <= 600 && n <= whole.size(); ++n) {
            Plugin::Answer a = ThePlugin().Buffer(whole.substr(0, n));
            ASSERT_EQ(a.status, 0) << name << " " << n;
            ASSERT_NE(a.id, 0) << name << " " << n;
        }
    }
}

} // namespace
