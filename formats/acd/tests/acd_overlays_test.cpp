// Files beside and behind a drawing: the dependency lists, the reference search with its
// separator rewrites, the raster overlay's reference files and trailers, and the TIFF
// wrapper of embedded raw rasters read back by libtiff-tools and PIL, and the embedded
// rasters found through their dictionaries.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "entities/acd_images.h"
#include "temp_dir.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using acdtest::Shell;

// Opens in binary mode, so line ends and zero bytes reach the disk unchanged. An existing file is
// cut to nothing first, which lets a test write plan.ref or site.ig4 again for its next case.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The cast to unsigned comes before the shift so that negative values have defined bytes: -100
// gives 9C FF FF FF, and 300 gives 2C 01 00 00.
std::string Le32(int32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i) s[i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}

// Copies the bit pattern with memcpy, then takes it apart by shifts, so the result is
// little-endian whatever the host's byte order.
std::string Le64(double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    std::string s(8, 0);
    for (int i = 0; i < 8; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// The inverse of the resource file's scrambling: halves swapped back, then rotated left.
std::string Scrambled(double d) {
    std::string s = Le64(d);
    for (char& c : s) {
        uint8_t b = uint8_t(c);
        // The shifts work on int, and the cast back to eight bits drops what runs over the top.
        // Together the two steps rotate the byte left by five: 3F becomes F3, then E7. A reader
        // has to undo them in the opposite order.
        b = uint8_t((b >> 4) | (b << 4));
        b = uint8_t((b << 1) | (b >> 7));
        c = char(b);
    }
    return s;
}

// Gives each test an empty folder and a reset driver state. The reset matters because acd::State()
// is shared by the whole process, and the tests read results such as overlayKind and the reports
// straight from it.
class Overlays : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dir_ = vxtest::MakeTempDir("acd-overlay");
        acd_ResetDriverState(&acd::State());
    }
    void TearDown() override {
        AcdDriverState& s = acd::State();
        // The text is released with acd_Free and the report cleared in the same pass, so the
        // shared state keeps no pointer to freed memory.
        for (AcdReport& r : s.reports) acd_Free(r.text), r = AcdReport{};
        // With an error code to fill, a file system error in remove_all does not throw out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        Engine::TearDown();
    }
    std::string dir_;
};

TEST_F(Overlays, DependencyListsQuoteEachNameWithoutSeparator) {
    acd_AddUnresolvedDependency("first.dwg");
    acd_AddUnresolvedDependency(nullptr);
    acd_AddUnresolvedDependency("first.dwg");   // duplicates are kept
    acd_AddUnresolvedDependency("second.tif");
    // A reference, not a copy: the checks after the later calls see the current text even if the
    // list has moved to another block.
    const AcdReport& r = acd::State().reports[ACD_REPORT_UNRESOLVED];
    ASSERT_NE(r.text, nullptr);
    EXPECT_STREQ(r.text, "\"first.dwg\"\"first.dwg\"\"second.tif\"");
    // The names take 9 + 9 + 10 = 28 characters and each of the three entries adds 3, which makes
    // 37. The null call adds nothing to the capacity either.
    EXPECT_EQ(r.capacity, int32_t(strlen("first.dwg") * 2 + strlen("second.tif") + 9));
    // A failed allocation leaves the entry out and the list as it was.
    acd_FailAllocationForTests(1);
    acd_AddUnresolvedDependency("third.dwg");
    // Switched off before the check, so that later allocations in the process are not made to
    // fail.
    acd_FailAllocationForTests(0);
    EXPECT_STREQ(r.text, "\"first.dwg\"\"first.dwg\"\"second.tif\"");
}

TEST_F(Overlays, ReferencePathsWithForeignSeparatorsAreRewrittenOrPutBack) {
    // The file lies directly beside the host, with no "parts" folder, so the first lookup can
    // succeed only by dropping the folder from the reference.
    WriteFile(dir_ + "/bolt.dwg", "x");
    FLR_FileSpec parent{};
    snprintf(parent.folder, sizeof parent.folder, "%s", dir_.c_str());
    snprintf(parent.name, sizeof parent.name, "host.dxf");
    // The buffer is both input and output: the located path replaces the reference, so it needs
    // room for a full path and cannot be a literal.
    char path[516] = "parts\\bolt.dwg";
    ASSERT_EQ(acd_LocateXref(path, &parent), 0);
    EXPECT_EQ(std::string(path), dir_ + "/bolt.dwg");
    char missing[516] = "parts\\nut.dwg";
    EXPECT_EQ(acd_LocateXref(missing, &parent), -1);
    // A failed search must hand back the name as the drawing gave it, backslash included, although
    // rewritten forms were tried in between.
    EXPECT_STREQ(missing, "parts\\nut.dwg");
    char drive[516] = "disk:nut.dwg";
    EXPECT_EQ(acd_LocateXref(drive, &parent), -1);
    EXPECT_STREQ(drive, "disk:nut.dwg");
}

TEST_F(Overlays, ReferenceFilesAndTrailersPlaceTheRaster) {
    AcdDriverState& s = acd::State();
    // A text reference beside plan.dxf and its raster (made by tiffcp).
    WriteFile(dir_ + "/plan.dxf", "0\nEOF\n");
    WriteFile(dir_ + "/plan.ref", "REF_v1 500 300 2 0\n");
    WriteFile(dir_ + "/plain.pgm", "P5 2 2 255\n\x01\x02\x03\x04");
    // If Python, PIL or tiffcp is not there the command fails and a stub takes the raster's place.
    // The checks that follow look at the placement and the file name, not at pixels.
    if (system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('L', (4, 4), 9).save('" + dir_ +
                "/raw.tif')\" && tiffcp -c lzw '" + dir_ + "/raw.tif' '" + dir_ + "/plan.tif' >/dev/null 2>&1")
                   .c_str()) != 0)
        WriteFile(dir_ + "/plan.tif", "II*\0");
    // Leaves plan.tif as the one raster in the folder. Removing a file that was never made is no
    // error here.
    std::filesystem::remove(dir_ + "/raw.tif");
    std::filesystem::remove(dir_ + "/plain.pgm");
    ASSERT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "plan.dxf"), 1);
    // The kind tells where the placement came from: 1 is the text reference, 2 the resource
    // reference or the raster's "MM" trailer, 3 the IG4 trailer.
    EXPECT_EQ(s.overlayKind, 1);
    EXPECT_EQ(s.overlayX, 500);
    EXPECT_EQ(s.overlayY, 300);
    EXPECT_EQ(s.overlayScale, 2);
    EXPECT_EQ(s.overlayColour, 7);
    EXPECT_STREQ(s.overlayFile, "plan.tif");
    // A scale of 0 becomes 1; a missing fourth token is no reference.
    WriteFile(dir_ + "/plan.ref", "ref_V2 1 2 0 7");
    // The marker is also accepted in another mix of cases and with a 2 for its digit.
    ASSERT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "plan.dxf"), 1);
    EXPECT_EQ(s.overlayScale, 1.0);
    WriteFile(dir_ + "/plan.ref", "REF_v1 500 300 2");
    EXPECT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "plan.dxf"), 0);

    // A resource reference: its placement in scrambled doubles after the marker.
    std::string res = std::string("IST") + char(0) + "RESOURCE" + std::string(20, '\0');
    // The placement block starts at 4 + 8 + 20 = 32; the offsets below count from there.
    const size_t at = res.size();
    // Block layout: marker at 0, four doubles from 8 (X, Y, scale, resolution), colour bytes at
    // 56. The strings with zero bytes carry explicit lengths, as a plain literal would end at the
    // first zero.
    res += std::string("\x29\x29\x20\x00", 4) + std::string(4, '\0') + Scrambled(12.5) + Scrambled(-7.25) +
           Scrambled(3) + Scrambled(300) + std::string(16, '\0') + std::string("\x05\x00", 2) + std::string(8, '\0');
    // Checks the test's own bytes: 4 + 4 + 32 + 16 = 56. A slip in the padding would otherwise
    // look like a wrong colour from the reader.
    ASSERT_EQ(res.substr(at + 56, 2), std::string("\x05\x00", 2));
    WriteFile(dir_ + "/plan.ref", res);
    ASSERT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "plan.dxf"), 1);
    EXPECT_EQ(s.overlayKind, 2);
    EXPECT_EQ(s.overlayX, 12.5);
    EXPECT_EQ(s.overlayY, -7.25);
    EXPECT_EQ(s.overlayScale, 3);
    EXPECT_EQ(s.overlayResolution, 300);
    EXPECT_EQ(s.overlayColour, acd_MapByteColour(5, 0));

    // Neither kind of reference: the raster's own "MM" trailer.
    WriteFile(dir_ + "/plan.ref", "nothing here");
    std::string raster(3000, 'x');
    raster.replace(3000 - 2200 + 16, 44, std::string("MM\0\0", 4) + std::string(4, '\0') + Le64(1) + Le64(2) +
                                             Le64(0) + Le64(150));
    WriteFile(dir_ + "/plan.tif", raster);
    ASSERT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "plan.dxf"), 1);
    EXPECT_EQ(s.overlayKind, 2);
    EXPECT_EQ(s.overlayX, 1);
    // The trailer's scale field is 0 and reads as 1, the same rule as for the text reference.
    EXPECT_EQ(s.overlayScale, 1.0);
    EXPECT_EQ(s.overlayResolution, 150);

    // An IG4 raster whose trailer offset is negative: -1, no overlay; past the end: 0.
    std::string ig4(400, '\0');
    // The trailer offset is a 32-bit field 296 bytes before the end, here at 104 of 400.
    ig4.replace(400 - 296, 4, Le32(-100));
    WriteFile(dir_ + "/site.ig4", ig4);
    WriteFile(dir_ + "/site.dxf", "0\nEOF\n");
    // The case before left 2 here. Without the reset, the check after the call could not show that
    // a failed search leaves the kind alone.
    s.overlayKind = 0;
    EXPECT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "site.dxf"), -1);
    EXPECT_EQ(s.overlayKind, 0);
    // 390 is still inside the 400 bytes, but the 32 bytes of doubles that belong to it would run
    // past the end.
    ig4.replace(400 - 296, 4, Le32(390));
    WriteFile(dir_ + "/site.ig4", ig4);
    EXPECT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "site.dxf"), 0);
    // In range: the four doubles there.
    ig4.replace(400 - 296, 4, Le32(12));
    // The doubles start 8 bytes after the stored offset, 12 + 8 = 20, and end at 52, well clear of
    // the offset field at 104.
    ig4.replace(20, 32, Le64(40) + Le64(50) + Le64(2) + Le64(400));
    WriteFile(dir_ + "/site.ig4", ig4);
    ASSERT_EQ(acd_FindRasterOverlayIn(dir_.c_str(), "site.dxf"), 1);
    EXPECT_EQ(s.overlayKind, 3);
    EXPECT_EQ(s.overlayX, 40);
    EXPECT_EQ(s.overlayResolution, 400);
    // For an IG4 raster the file is given with its folder, while the plan.tif case gives the bare
    // name.
    EXPECT_EQ(std::string(s.overlayFile), dir_ + "/site.ig4");
}

// The caller owns the result and must destroy it or hand it to a list that does. It is null if the
// storage cannot be created, and empty if it cannot be opened for writing. The writing handle is
// closed before the return, so the code under test opens the storage afresh.
OBJ_Object* MemoryStorage(const std::string& bytes) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* w = nullptr;
    if (!storage || FLR_Open(storage, FLR_WRITE | FLR_RANDOM, &w) != 0) return storage;
    FLR_Write(w, bytes.data(), int32_t(bytes.size()));
    FLR_Close(w);
    return storage;
}

// Reads in blocks until a read gives zero or an error. A null or unreadable storage gives an empty
// string, which the size checks of the callers then catch. The storage stays with the caller.
std::string StorageBytes(OBJ_Object* storage) {
    OBJ_Object* h = nullptr;
    std::string out;
    if (!storage || FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0) return out;
    char b[4096];
    int32_t n;
    while ((n = FLR_Read(h, b, sizeof b)) > 0) out.append(b, size_t(n));
    FLR_Close(h);
    return out;
}

TEST_F(Overlays, RawRasterWrapperReadsInLibtiffWithItsPixelsAndPalette) {
    if (!acdtest::HavePython("PIL") || system("tiffinfo -h >/dev/null 2>&1; command -v tiffcp >/dev/null") != 0)
        GTEST_SKIP() << "no python3-pil or libtiff-tools";
    // PIL makes the LZW strip of a 37 x 23 palette image; the raw raster carries it.
    const std::string script =
        "from PIL import Image\n"
        "import sys\n"
        "im = Image.new('P', (37, 23))\n"
        "im.putpalette([(i * 7) % 256 for i in range(768)])\n"
        "im.putdata([(x * 3 + y * 5) % 256 for y in range(23) for x in range(37)])\n"
        "im.save(sys.argv[1] + '/lzw.tif', compression='tiff_lzw', tiffinfo={278: 23})\n"
        "t = Image.open(sys.argv[1] + '/lzw.tif')\n"
        "o, c = t.tag_v2[273], t.tag_v2[279]\n"
        "o = o[0] if isinstance(o, tuple) else o\n"
        "c = c[0] if isinstance(c, tuple) else c\n"
        "d = open(sys.argv[1] + '/lzw.tif', 'rb').read()[o:o + c]\n"
        "pal = bytes((i * 7) % 256 for i in range(768))\n"
        "open(sys.argv[1] + '/raw.bin', 'wb').write(bytes([1]) + (37).to_bytes(4, 'little') + (23).to_bytes(4, 'little') + bytes([8]) + pal + d)\n";
    // Tag 278 (rows per strip) is set to the full height of 23, so the image is one strip and its
    // offset and byte count are single values. raw.bin is a version byte, width, height, a depth
    // byte, 768 palette bytes and then that strip, which starts at 1 + 4 + 4 + 1 + 768 = 778.
    WriteFile(dir_ + "/make.py", script);
    ASSERT_EQ(system(("/usr/bin/python3 '" + dir_ + "/make.py' '" + dir_ + "'").c_str()), 0);
    // An information record of 144 bytes with the resolution at byte 12. The 200 must turn up
    // again in the tiffinfo listing.
    std::string info(144, '\0');
    info.replace(12, 4, Le32(200));
    OBJ_Object* raw = MemoryStorage(acdtest::ReadAll(dir_ + "/raw.bin"));
    OBJ_Object* rec = MemoryStorage(info);
    OBJ_Object* tiff = nullptr;
    // The wrapper is a new storage for the test to destroy. raw and rec stay the test's own and
    // are used again in the failure cases.
    ASSERT_EQ(acd_WrapRawRaster(raw, rec, &tiff), 0);
    ASSERT_NE(tiff, nullptr);
    // 0 means yes and -1 no, unlike acd_IsInfoEntryName below, which answers 1 or 0.
    EXPECT_EQ(acd_IsTiffStorage(tiff), 0);
    EXPECT_EQ(acd_IsTiffStorage(rec), -1);
    const std::string bytes = StorageBytes(tiff);
    ASSERT_GT(bytes.size(), size_t(ACD_TIFF_HEADER));
    WriteFile(dir_ + "/wrapped.tif", bytes);
    const std::string listing = Shell("tiffinfo '" + dir_ + "/wrapped.tif' 2>&1");
    EXPECT_NE(listing.find("Image Width: 37 Image Length: 23"), std::string::npos) << listing;
    EXPECT_NE(listing.find("palette"), std::string::npos) << listing;
    EXPECT_NE(listing.find("200"), std::string::npos) << listing;
    // Copying without compression makes libtiff decode the strip, so the comparison below covers
    // the wrapper's tags as well as its data.
    ASSERT_EQ(system(("tiffcp -c none '" + dir_ + "/wrapped.tif' '" + dir_ + "/plain.tif' >/dev/null 2>&1").c_str()), 0);
    const std::string check = Shell(
        "/usr/bin/python3 -c \"from PIL import Image; a = Image.open('" + dir_ + "/plain.tif'); b = Image.open('" + dir_ +
        "/lzw.tif'); print(list(a.getdata()) == list(b.getdata()), a.getpalette()[:768] == b.getpalette()[:768])\"");
    EXPECT_EQ(check, "True True\n");
    OBJ_DestroyObjectTrace(tiff, VX_HERE);

    // Bad versions, depths and sizes give no wrapper.
    struct Bad {
        const char* name;
        std::string head;
    };
    // Each head is the whole raw file. "short palette" has 100 of the 768 bytes that depth 8 calls
    // for, and "no data" stops right after the ten header bytes.
    const Bad bad[] = {
        {"version", std::string("\x03", 1) + Le32(2) + Le32(2) + std::string("\x08", 1)},
        {"depth", std::string("\x01", 1) + Le32(2) + Le32(2) + std::string("\x04", 1)},
        {"zero width", std::string("\x01", 1) + Le32(0) + Le32(2) + std::string("\x18", 1)},
        {"overflowing size", std::string("\x01", 1) + Le32(0x7FFFFFFF) + Le32(0x7FFFFFFF) + std::string("\x18", 1)},
        {"short palette", std::string("\x01", 1) + Le32(2) + Le32(2) + std::string("\x08", 1) + std::string(100, 'p')},
        {"no data", std::string("\x01", 1) + Le32(2) + Le32(2) + std::string("\x01", 1)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        OBJ_Object* r = MemoryStorage(b.head);
        OBJ_Object* out = nullptr;
        // rec is the record that worked above, so the refusal comes from the raster. The output
        // must stay null, leaving nothing to release.
        EXPECT_EQ(acd_WrapRawRaster(r, rec, &out), -1);
        EXPECT_EQ(out, nullptr);
        OBJ_DestroyObjectTrace(r, VX_HERE);
    }
    // Here the raster is the good one and the information is 100 bytes instead of 144.
    OBJ_Object* shortInfo = MemoryStorage(std::string(100, '\0'));
    EXPECT_EQ(acd_WrapRawRaster(raw, shortInfo, &tiff), -1);
    OBJ_DestroyObjectTrace(shortInfo, VX_HERE);
    OBJ_DestroyObjectTrace(raw, VX_HERE);
    OBJ_DestroyObjectTrace(rec, VX_HERE);
    // An information entry is the image name, an underscore and at least one digit, with nothing
    // but digits to the end: "plan_" has none, and "plan_1a" goes on with a letter.
    EXPECT_EQ(acd_IsInfoEntryName("plan_12", "plan"), 1);
    EXPECT_EQ(acd_IsInfoEntryName("plan_", "plan"), 0);
    EXPECT_EQ(acd_IsInfoEntryName("plan_1a", "plan"), 0);
    EXPECT_EQ(acd_IsInfoEntryName("plans_1", "plan"), 0);
}

} // namespace

namespace {

std::string Attribute(OBJ_Object* layer, const char* name) {
    int32_t size = 0;
    const char* v = static_cast<const char*>(ISL_GetUserAttribute(layer, name, &size));
    // The length is bounded by the attribute's size, so a value without a terminator is not read
    // past its end. A missing attribute and an empty one both give an empty string.
    return v && size > 0 ? std::string(v, strnlen(v, size_t(size))) : std::string();
}

// External references of a DXF host: each insert locates its drawing and lists it; a missing
// one is unresolved and logged; a name with the other system's separators is rewritten.
TEST_F(Overlays, ExternalReferencesAreLocatedAndReportedPerInsert) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string host = dir_ + "/host.dxf";
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py xrefs " + host);
    // Only bolt and screw exist; nut.dxf is left out on purpose to be the unresolved one.
    WriteFile(dir_ + "/bolt.dxf", "0\nEOF\n");
    WriteFile(dir_ + "/screw.dxf", "0\nEOF\n");
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, host), 0) << Log();
    // Located files are listed with their full path, once per insert, so bolt appears three times.
    // The unresolved list keeps the bare name from the drawing.
    const std::string bolt = "\"" + dir_ + "/bolt.dxf\"";
    EXPECT_EQ(Attribute(layer, "*** External File Dependencies ***"),
              bolt + bolt + bolt + "\"" + dir_ + "/screw.dxf\"");
    EXPECT_EQ(Attribute(layer, "*** Unresolved External File Dependencies ***"), "\"nut.dxf\"");
    EXPECT_NE(Log().find("encountered the following warnings"), std::string::npos) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    int lines = 0;
    // Counts lines among the root group's direct children only; nested groups are not entered.
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) lines += EGF_GetObjectClass(e) == EEL_CLASS_LINE;
    EXPECT_EQ(lines, 1);
}

// Rasters a drawing carries: the RASTERDWG dictionary names the raster's extended record,
// RASTERDWGINFO its information record; a raw raster is wrapped once and found as TIFF after.
TEST_F(Overlays, EmbeddedRastersAreFoundThroughTheirDictionaries) {
    AcdDriverState& s = acd::State();
    auto entry = [](const char* name, uint32_t handle) {
        AcdDictionaryEntry e{};
        snprintf(e.name, sizeof e.name, "%s", name);
        e.handle = Handle{0, handle};
        return e;
    };
    auto dictionary = [](uint32_t handle, std::vector<AcdDictionaryEntry> entries) {
        AcdDictionary d{};
        d.handle = Handle{0, handle};
        d.entryCount = int32_t(entries.size());
        // The state holds a plain pointer and a count, so the entries are copied to a block from
        // acd_Calloc; the vector is gone when the lambda returns.
        d.entries = static_cast<AcdDictionaryEntry*>(acd_Calloc(entries.size(), sizeof(AcdDictionaryEntry)));
        for (size_t i = 0; i < entries.size(); ++i) d.entries[i] = entries[i];
        return d;
    };
    s.dictionaryCount = 3;
    s.dictionaries = static_cast<AcdDictionary*>(acd_Calloc(3, sizeof(AcdDictionary)));
    // The path for image definition 100: dictionary 1 gives its name, "plan", and the handles 10
    // and 11 of the two raster dictionaries. "plan" in dictionary 10 leads to record 200, and
    // "plan_12" in dictionary 11 to record 301.
    s.dictionaries[0] = dictionary(1, {entry("RASTERDWG", 10), entry("RASTERDWGINFO", 11), entry("plan", 100),
                                       entry("logo", 101), entry("site", 102)});
    s.dictionaries[1] = dictionary(10, {entry("plan", 200), entry("$RDWG$", 210)});
    // plan_x stands first, so a search that took any name beginning with "plan_" would stop at
    // handle 300, which has no record.
    s.dictionaries[2] = dictionary(11, {entry("plan_x", 300), entry("plan_12", 301)});
    // plan: a raw 1-bit raster of 8 x 2 pixels and its information (300 pixels per inch).
    std::string raw = std::string(1, '\1') + Le32(8) + Le32(2) + std::string(1, '\1') + std::string("\x26\xA0\x00\x10", 4);
    std::string info(144, '\0');
    info.replace(12, 4, Le32(300));
    AcdXrecordBody rasterBody{0, MemoryStorage(raw)}, infoBody{0, MemoryStorage(info)},
        tiffBody{0, MemoryStorage(std::string("II*\0", 4) + std::string(60, '\0'))};
    // Once added, the storage belongs to the record list, so the test destroys none of the three
    // itself.
    ASSERT_EQ(acd_AddXrecordData(Handle{0, 200}, &rasterBody), 0);
    ASSERT_EQ(acd_AddXrecordData(Handle{0, 301}, &infoBody), 0);
    ASSERT_EQ(acd_AddXrecordData(Handle{0, 210}, &tiffBody), 0);
    OBJ_Object* found = nullptr;
    ASSERT_EQ(acd_FindEmbeddedRaster(Handle{0, 100}, &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(acd_IsTiffStorage(found), 0);
    const std::string bytes = StorageBytes(found);
    // The wrapped file is the fixed header followed by the four data bytes unchanged; the raw
    // raster's own ten-byte header is gone.
    ASSERT_EQ(bytes.size(), size_t(ACD_TIFF_HEADER) + 4);
    EXPECT_EQ(bytes.substr(ACD_TIFF_HEADER), std::string("\x26\xA0\x00\x10", 4));
    EXPECT_EQ(bytes.substr(8, 4), Le32(300));   // the resolution of plan_12, not of plan_x
    // The record now holds the TIFF, which a second image of plan finds as it is.
    ASSERT_NE(acd_FindXrecordData(Handle{0, 200}), nullptr);
    // The storage returned is the one the list holds, not a copy, so the caller must not destroy
    // it.
    EXPECT_EQ(*acd_FindXrecordData(Handle{0, 200}), found);
    OBJ_Object* again = nullptr;
    EXPECT_EQ(acd_FindEmbeddedRaster(Handle{0, 100}, &again), 0);
    EXPECT_EQ(again, found);
    // logo has no entry of its own: the "$RDWG$" entry's TIFF. An unnamed definition has none.
    EXPECT_EQ(acd_FindEmbeddedRaster(Handle{0, 101}, &again), 0);
    // The shared entry's storage is already TIFF and comes back as it is, with no information
    // record needed.
    EXPECT_EQ(again, tiffBody.storage);
    EXPECT_EQ(acd_FindEmbeddedRaster(Handle{0, 999}, &again), -1);
    // A failed search clears the output, which still held the storage from the call before.
    EXPECT_EQ(again, nullptr);
    // A raw raster without its information record is no embedded raster.
    s.dictionaries[1].entries[1] = entry("other", 210);
    std::string site = std::string(1, '\1') + Le32(4) + Le32(4) + std::string(1, '\1') + std::string(4, '\xFF');
    // The "$RDWG$" name has just been replaced, so no fallback is left, and dictionary 11 has no
    // entry for site. The raster record itself is found, and the -1 comes from the missing
    // information.
    s.dictionaries[1].entries[0] = entry("site", 220);
    AcdXrecordBody siteBody{0, MemoryStorage(site)};
    ASSERT_EQ(acd_AddXrecordData(Handle{0, 220}, &siteBody), 0);
    EXPECT_EQ(acd_FindEmbeddedRaster(Handle{0, 102}, &again), -1);
    // The list owns every storage it holds.
    const int32_t before = acdtest::BlocksInUse();
    // found and again point to storages of this list and must not be used after this call.
    acd_FreeXrecordData();
    EXPECT_LT(acdtest::BlocksInUse(), before);
    EXPECT_EQ(acd_FindXrecordData(Handle{0, 200}), nullptr);
    acd_ReleaseDrawing();
}

} // namespace
