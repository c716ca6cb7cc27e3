// Opening files as documents: multi-page G4 TIFFs made by ImageMagick and checked with
// libtiff's tools open one page per image, and each layer's raster is read only when
// asked for; a damaged image drops its layer and the page walk still ends.
#include "docfixture.h"
#include "platform/imh_internal.h"
#include "raster/tests/raster_testutil.h"
#include "raster/tests/stage_testutil.h"
#include "os/folders.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/rsl.h"

#include <cstdint>
#include <regex>

namespace {

using rastertest::LogCapture;
using rastertest::Path;
using rastertest::ReadBytes;
using rastertest::WriteBytes;

// Expected for properties 132 and 133 of a multi-image document, and for property 132 of each of
// its pages.
constexpr int32_t kMultiImage = 0x1080000;

// The stubs bind the build's mark library; the header library is open.
void Engine() {
    // SetUp calls this before each test; the flag lets the engine be set up only once per process,
    // so later tests reuse the open header library.
    static bool done = false;
    if (done) return;
    done = true;
    LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
}

// A bilevel page with strokes, as a PBM.
std::string Pbm(const std::string& name, int w, int h) {
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Rows are padded to whole bytes: a width of 410 gives (410 + 7) / 8 = 52 bytes, with 6 spare
    // bits at the end.
    int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rb; ++x) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                int px = x * 8 + k;
                // Sets diagonal strokes three pixels wide every 29, plus blocks of 16 by 12. The
                // leftmost pixel goes into the top bit, and px < w keeps the spare bits zero.
                if (px < w && ((px + y) % 29 < 3 || (px / 16 + y / 12) % 5 == 0)) b |= uint8_t(0x80 >> k);
            }
            data.push_back(char(b));
        }
    std::string path = Path(name + ".pbm");
    WriteBytes(path, data);
    return path;
}

struct Dims {
    int w, h;
};
// The three sizes differ, so a page that took another image's header or raster shows up in the
// width and length checks.
const Dims kPages[3] = {{410, 300}, {520, 350}, {333, 271}};

std::string MultiPageTiff(const std::string& name) {
    std::vector<std::string> argv = {"convert"};
    // convert gets three inputs and one output name, so the TIFF holds one directory per input, in
    // this order.
    for (int i = 0; i < 3; i++) argv.push_back(Pbm(name + "_p" + std::to_string(i + 1), kPages[i].w, kPages[i].h));
    std::string out = Path(name + ".tif");
    for (const char* a : {"-units", "PixelsPerInch", "-density", "200", "-compress", "Group4"}) argv.push_back(a);
    argv.push_back(out);
    EXPECT_EQ(rastertest::Run(argv), 0);
    return out;
}

// tiffinfo's width, length and horizontal resolution of every directory.
struct Directory {
    // xres stays 0 when no resolution was printed for the directory.
    int width, length;
    double xres;
};
std::vector<Directory> TiffInfo(const std::string& tif) {
    std::string out = Path("tiffinfo.txt");
    EXPECT_EQ(rastertest::Run({"tiffinfo", tif}, out), 0);
    std::string text = ReadBytes(out);
    std::vector<Directory> dirs;
    // Only the first number of a resolution line is captured, up to its comma: "Resolution: 200,
    // 200" gives 200.
    std::regex size("Image Width: (\\d+) Image Length: (\\d+)"), res("Resolution: ([0-9.]+),");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size); it != std::sregex_iterator(); ++it)
        dirs.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), 0});
    size_t i = 0;
    // The second pass pairs resolutions with directories purely by order, so it relies on each
    // directory printing one. The bound on i keeps extra matches from writing past the list.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), res); it != std::sregex_iterator() && i < dirs.size();
         ++it)
        dirs[i++].xres = std::stod((*it)[1]);
    return dirs;
}

// tiffdump's value of a one-valued tag in each directory, in order.
std::vector<uint32_t> TagValues(const std::string& tif, const std::string& tag) {
    std::string out = Path("tiffdump.txt");
    EXPECT_EQ(rastertest::Run({"tiffdump", tif}, out), 0);
    std::string text = ReadBytes(out);
    // The literal 1 before the angle bracket accepts only tags with a single value. An image
    // stored in several strips would yield no entry, so a caller that counts the results also
    // learns that each image is one strip.
    std::regex re(tag + " \\(\\d+\\) (?:LONG|SHORT) \\(\\d+\\) 1<(\\d+)>");
    std::vector<uint32_t> v;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back(uint32_t(std::stoul((*it)[1])));
    return v;
}

// A bilevel store's lines as packed rows with the pad bits cleared.
std::string StoreRows(OBJ_Object* store, int32_t width, int32_t length) {
    // The bounds are inclusive, hence the minus one: a 520-pixel line runs from 0 to 519.
    RSL_Rect rect{0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    rastertest::Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    // The read stage reports the line format through f. Only TRL_TBL lines need the extra stage
    // before they can be compared with packed PBM rows.
    if (r == 0 && f == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    // Nothing is copied unless each stage opened. A failure therefore returns an empty string,
    // which cannot match a real image, and the pipeline is still closed below.
    if (r == 0 && rastertest::AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    std::string all;
    for (auto& m : out.messages) all += m;
    return all;
}

std::string CleanRows(std::string rows, int w) {
    int rb = (w + 7) / 8;
    // Only the last byte of each row holds padding. For width 410 the remainder is 2, so the mask
    // is 0xC0 and is applied at bytes 51, 103 and so on; a width such as 520 has no padding and
    // passes through unchanged.
    if (w % 8)
        for (size_t i = size_t(rb - 1); i < rows.size(); i += size_t(rb))
            rows[i] = char(uint8_t(rows[i]) & uint8_t(0xFF << (8 - w % 8)));
    return rows;
}

// The engine's callbacks are plain function pointers with no user argument, so what they note is
// kept in globals that SetUp clears before each test.
std::vector<std::string> g_failedLayers;
void NoteFailed(OBJ_Object* o) { g_failedLayers.push_back(reinterpret_cast<const char*>(ISL_GetProperty(o, 100))); }
int g_storageRefusals = 0;
// Adds one only for refusals of kind 2; other kinds leave the count alone.
void NoteRefused(OBJ_Object*, const char*, int32_t kind) { g_storageRefusals += kind == 2; }

// Fixture for opening files through the engine and looking at the object tree without disturbing
// its load state. Roots opened here belong to held_ and are destroyed in TearDown, before the base
// fixture is taken down.
class DocOpenTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        Engine();
        g_failedLayers.clear();
        g_storageRefusals = 0;
        // Value-initialised, so the entries not assigned below stay null.
        vx::later::EngineApi api{};
        api.notifyLoadObjectFailed = NoteFailed;
        api.notifyLoadStorageFailed = NoteRefused;
        vx::later::Set(api);
    }
    void TearDown() override {
        for (OBJ_Object* o : held_) destroy(o);
        DocTest::TearDown();
    }
    // Opens a file as a document and keeps the root for TearDown. The result is a document for
    // several images, a page for a single one, or null when the file is refused.
    OBJ_Object* Open(const std::string& path, const char* name) {
        std::filesystem::path p(path);
        OBJ_Object* storage = fileStorage(p.parent_path().string(), p.filename().string());
        EXPECT_NE(storage, nullptr);
        OBJ_Object* root = DOC_CreateDocumentObj(nullptr, name, storage, 0);
        // The storage is released straight after opening, although rasters are read later; tests
        // must not count on this handle.
        destroy(storage);
        if (root) held_.push_back(root);
        return root;
    }
    // Children in memory only: looking must not load.
    static std::vector<OBJ_Object*> inMemory(OBJ_Object* o) {
        std::vector<OBJ_Object*> v;
        // These links are followed directly because OBJ_GetFirstChildTrace loads a page that is
        // still on file, which would spoil the checks on what has been read.
        for (OBJ_Object* c = vx::doc::firstChild(o); c; c = vx::doc::nextSibling(c)) v.push_back(c);
        return v;
    }
    // Null until the layer's raster has been read, which is how the tests tell a loaded layer from
    // one merely listed.
    static OBJ_Object* store(OBJ_Object* layer) { return getp<OBJ_Object>(layer, 121); }
    std::vector<OBJ_Object*> held_;
};

std::string Suffix(int number) {
    char text[256] = {};
    // The suffix comes from the engine's own message, used as the format for the page number, so
    // the expected names follow whatever wording the message table holds.
    MSG_LoadStringEx(0, 1110, text, sizeof text);
    char out[256];
    snprintf(out, sizeof out, text, number);
    return out;
}

// Opening must build pages, layers and headers but no rasters; loading one layer must then leave
// its neighbours unread.
TEST_F(DocOpenTest, MultiPageG4OpensOnePagePerImageAndLoadsOnlyTheLayerAsked) {
    std::string tif = MultiPageTiff("m");
    std::vector<Directory> dirs = TiffInfo(tif);
    ASSERT_EQ(dirs.size(), 3u);
    OBJ_Object* doc = Open(tif, "Scan");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(vx::doc::typeOf(doc), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(get(doc, 132), kMultiImage);
    EXPECT_EQ(get(doc, 133), kMultiImage);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vx::doc::typeOf(pages[i]), OBJ_TYPE_PAGE);
        EXPECT_EQ(std::string(getp<char>(pages[i], 100)), "Scan" + Suffix(i + 1));
        EXPECT_EQ(get(pages[i], 132), kMultiImage);
        // The index stored in the page counts from zero, while the suffix in its name counts from
        // one.
        EXPECT_EQ(get(pages[i], 146), i);
        std::vector<OBJ_Object*> layers = inMemory(pages[i]);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(get(layers[0], 106), DOC_LAYER_RASTER);
        EXPECT_EQ(store(layers[0]), nullptr) << "no raster is read while opening";
        Header* h = HEL_Data(getp<OBJ_Object>(layers[0], 122));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->next, nullptr) << "each layer keeps its own image's header only";
        EXPECT_EQ(h->width, dirs[i].width);
        EXPECT_EQ(h->length, dirs[i].length);
    }

    // This page already has its layer in memory, so the loading accessor must return that same
    // object rather than build another.
    OBJ_Object* layer = OBJ_GetFirstChildTrace(pages[1], VX_HERE);
    ASSERT_EQ(layer, inMemory(pages[1])[0]);
    ASSERT_EQ(ELS_Func(layer, ELS_LOAD_FULL_RASTER, 0, 0), 0);
    OBJ_Object* s = store(layer);
    ASSERT_NE(s, nullptr);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(s), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), dirs[1].width);
    EXPECT_EQ(RSL_GetLength(r), dirs[1].length);
    EXPECT_DOUBLE_EQ(HEL_Data(getp<OBJ_Object>(layer, 122))->xres, dirs[1].xres);
    EXPECT_EQ(get(layer, 144), DOC_LOADED);
    EXPECT_EQ(get(layer, 114), 1);
    // ImageMagick reads the second image through libtiff.
    std::string ref = Path("m2.pbm");
    ASSERT_EQ(rastertest::Run({"convert", tif + "[1]", "pbm:" + ref}), 0);
    rastertest::Pnm pnm = rastertest::ReadPnm(ref);
    ASSERT_EQ(pnm.width, dirs[1].width);
    // Padding is cleared on both sides because its bits are not part of the picture. Comparing
    // inside EXPECT_TRUE keeps binary rows out of the failure output.
    EXPECT_TRUE(CleanRows(StoreRows(s, pnm.width, pnm.height), pnm.width) == CleanRows(pnm.raster, pnm.width));
    EXPECT_EQ(store(inMemory(pages[0])[0]), nullptr);
    EXPECT_EQ(store(inMemory(pages[2])[0]), nullptr);

    // Asking again reads nothing more: the same store stays.
    EXPECT_EQ(DOC_LoadAllData(pages[1]), 0);
    // The same pointer shows the raster was not read into a new store.
    EXPECT_EQ(store(layer), s);
    EXPECT_EQ(store(inMemory(pages[0])[0]), nullptr);
}

// The base name is shortened, never the suffix, so that both together fit in 80 characters.
TEST_F(DocOpenTest, PageNamesKeepTheWholeSuffixWithinEightyCharacters) {
    std::string tif = MultiPageTiff("names");
    const std::string suffix = Suffix(3);
    // Keeps 80 minus the suffix well above the shortest name of 10, and keeps the unsigned
    // subtractions below from wrapping.
    ASSERT_LT(suffix.size(), 60u);
    // Lengths around the limit: with a suffix of 4 they are 10, 75, 76, 77 and 80. The name of 76
    // just fits, while those of 77 and 80 are both cut to 76.
    for (size_t n : {size_t(10), 79 - suffix.size(), 80 - suffix.size(), 78 - suffix.size() + 3, size_t(80)}) {
        SCOPED_TRACE(n);
        std::string name(n, 'n');
        OBJ_Object* doc = Open(tif, name.c_str());
        ASSERT_NE(doc, nullptr);
        std::string page = getp<char>(inMemory(doc)[2], 100);
        EXPECT_EQ(page, name.substr(0, std::min(n, 80 - suffix.size())) + suffix);
        EXPECT_LE(page.size(), 80u);
    }
}

TEST_F(DocOpenTest, ImageCutInsideItsStripDropsItsLayerAndTheWalkEnds) {
    std::string tif = MultiPageTiff("cut");
    // The script below moves a strip as one run of bytes, so each image must have exactly one
    // offset and one count.
    std::vector<uint32_t> offsets = TagValues(tif, "StripOffsets"), counts = TagValues(tif, "StripByteCounts");
    ASSERT_EQ(offsets.size(), 3u);
    ASSERT_EQ(counts.size(), 3u);
    // The third strip moves to the end of the file (its directory then lies before it); once
    // the document is open the file is cut inside that strip. (Cut before the open, the
    // header reader bounds the strip by the file and the raster load repairs the image.)
    std::string script =
        "import struct,sys\n"
        "p,off,n=sys.argv[1],int(sys.argv[2]),int(sys.argv[3])\n"
        "b=bytearray(open(p,'rb').read())\n"
        "end=len(b)\n"
        "b+=b[off:off+n]\n"
        "pos=b.find(struct.pack('<HHII',273,4,1,off))\n"
        "assert pos>0\n"
        "b[pos+8:pos+12]=struct.pack('<I',end)\n"
        "open(p,'wb').write(b)\n"
        "print(end+n//3)\n";
    // The script appends a copy of the strip, finds the 12-byte little-endian directory entry
    // holding the old offset, and overwrites its last four bytes with the new one. It prints a cut
    // point a third of the way into the copy: a file of 9000 bytes with a strip of 600 gives 9200.
    std::string py = Path("cut.py");
    WriteBytes(py, script);
    std::string cutAt = Path("cut.txt");
    ASSERT_EQ(rastertest::Run({"/usr/bin/python3", py, tif, std::to_string(offsets[2]), std::to_string(counts[2])}, cutAt), 0);
    // The patched file must still parse as three directories before it is used.
    ASSERT_EQ(TagValues(tif, "StripOffsets").size(), 3u);

    OBJ_Object* doc = Open(tif, "Cut");
    ASSERT_NE(doc, nullptr);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 3u);
    // Everything before the moved strip survives the cut, so the first two pages still load in
    // full. The number conversion stops at the newline the script printed.
    std::filesystem::resize_file(tif, std::stoull(ReadBytes(cutAt)));
    EXPECT_EQ(DOC_LoadAllData(pages[0]), 0);
    EXPECT_EQ(DOC_LoadAllData(pages[1]), 0);
    // The name has to be taken now, because the failed load removes the layer from its page.
    std::string third = getp<char>(inMemory(pages[2])[0], 100);
    LogCapture log;
    EXPECT_EQ(DOC_LoadAllData(pages[2]), -1);
    EXPECT_TRUE(inMemory(pages[2]).empty()) << "the layer that could not be read left its page";
    EXPECT_EQ(g_failedLayers, std::vector<std::string>{third});
    EXPECT_TRUE(log.Has(("Failed to getting the layer " + third).c_str())) << log.Text();
    EXPECT_NE(store(inMemory(pages[0])[0]), nullptr);
    EXPECT_NE(store(inMemory(pages[1])[0]), nullptr);
}

// The counterpart of the cut image: the load reports failure, but the layers stay and the failure
// callback is not called.
TEST_F(DocOpenTest, LoadAllDataPassesOverALayerThatFailsAndStays) {
    // Layers of a dynamically read format whose data is still their saved link fail
    // without leaving the page.
    OBJ_Object* page = pageWithLayers(2, DOC_LAYER_RASTER);
    held_.push_back(page);
    std::vector<OBJ_Object*> layers = inMemory(page);
    for (OBJ_Object* layer : layers) {
        vx::doc::LayerRecord* l = vx::doc::layerRec(layer);
        OBJ_Object* link = OBJ_CreateObjectListTrace(VX_HERE);
        OBJ_AddReferenceTrace(link, VX_HERE);
        l->format = 0x4249;
        // Both fields point to the same object, which is what marks the data as still being the
        // saved link.
        l->content = l->savedLink = link;
    }
    // Both layers fail, and the single -1 stands for the whole page.
    EXPECT_EQ(DOC_LoadAllData(page), -1);
    EXPECT_EQ(inMemory(page).size(), 2u);
    EXPECT_TRUE(g_failedLayers.empty());
}

// With one image the root is the page itself, and loading goes in two steps: the first child
// access creates the layer, and DOC_LoadAllData then reads its raster.
TEST_F(DocOpenTest, SingleImageOpensAsOnePageLoadedOnFirstAccess) {
    std::string tif = Path("one.tif");
    ASSERT_EQ(rastertest::Run({"convert", Pbm("one", 200, 120), "-compress", "Group4", tif}), 0);
    OBJ_Object* page = Open(tif, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(vx::doc::typeOf(page), OBJ_TYPE_PAGE);
    // Property 144 moves from DOC_ON_FILE to DOC_LOADED at the first child access below; inMemory
    // leaves it as it is.
    EXPECT_EQ(get(page, 144), DOC_ON_FILE);
    EXPECT_TRUE(inMemory(page).empty());
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(get(page, 144), DOC_LOADED);
    EXPECT_EQ(store(layer), nullptr);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store(layer)), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), 200);
    EXPECT_EQ(RSL_GetLength(r), 120);
}

TEST_F(DocOpenTest, UnrecognisedFileIsRefusedWithTheModeKept) {
    std::string junk = Path("junk.xyz");
    WriteBytes(junk, std::string(300, '\x01'));
    // Taken before the attempt, so the check below catches a refusal that leaves the message mode
    // changed.
    int32_t mode = MSG_GetCurMode();
    EXPECT_EQ(Open(junk, nullptr), nullptr);
    EXPECT_EQ(g_storageRefusals, 1);
    EXPECT_EQ(MSG_GetCurMode(), mode);
    // A null storage gives a null root as well; it comes after the refusal count has been checked,
    // so it cannot affect it.
    EXPECT_EQ(DOC_CreateDocumentObj(nullptr, nullptr, nullptr, 0), nullptr);
}

} // namespace
