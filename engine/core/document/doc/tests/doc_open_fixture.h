// What the opening tests share: the engine set up with the header library, PBM pages and
// multi-page TIFFs made by ImageMagick, libtiff's view of them, and a fixture that opens
// files and keeps the trees until the test ends.
#pragma once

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

namespace docopen {


using rastertest::LogCapture;
using rastertest::Path;
using rastertest::ReadBytes;
using rastertest::WriteBytes;

constexpr int32_t kMultiImage = 0x1080000;

// The stubs bind the build's mark library; the header library is open. Every test's start
// runs it: the fixture's own folders point the engine folder elsewhere.
inline void Engine() {
    LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
}

// A bilevel page with strokes, as a PBM.
inline std::string Pbm(const std::string& name, int w, int h) {
    std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    int rb = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < rb; ++x) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                int px = x * 8 + k;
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
inline const Dims kPages[3] = {{410, 300}, {520, 350}, {333, 271}};

inline std::string MultiPageTiff(const std::string& name) {
    std::vector<std::string> argv = {"convert"};
    for (int i = 0; i < 3; i++) argv.push_back(Pbm(name + "_p" + std::to_string(i + 1), kPages[i].w, kPages[i].h));
    std::string out = Path(name + ".tif");
    for (const char* a : {"-units", "PixelsPerInch", "-density", "200", "-compress", "Group4"}) argv.push_back(a);
    argv.push_back(out);
    EXPECT_EQ(rastertest::Run(argv), 0);
    return out;
}

// tiffinfo's width, length and horizontal resolution of every directory.
struct Directory {
    int width, length;
    double xres;
};
inline std::vector<Directory> TiffInfo(const std::string& tif) {
    std::string out = Path("tiffinfo.txt");
    EXPECT_EQ(rastertest::Run({"tiffinfo", tif}, out), 0);
    std::string text = ReadBytes(out);
    std::vector<Directory> dirs;
    std::regex size("Image Width: (\\d+) Image Length: (\\d+)"), res("Resolution: ([0-9.]+),");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size); it != std::sregex_iterator(); ++it)
        dirs.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), 0});
    size_t i = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), res); it != std::sregex_iterator() && i < dirs.size();
         ++it)
        dirs[i++].xres = std::stod((*it)[1]);
    return dirs;
}

// tiffdump's value of a one-valued tag in each directory, in order.
inline std::vector<uint32_t> TagValues(const std::string& tif, const std::string& tag) {
    std::string out = Path("tiffdump.txt");
    EXPECT_EQ(rastertest::Run({"tiffdump", tif}, out), 0);
    std::string text = ReadBytes(out);
    std::regex re(tag + " \\(\\d+\\) (?:LONG|SHORT) \\(\\d+\\) 1<(\\d+)>");
    std::vector<uint32_t> v;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back(uint32_t(std::stoul((*it)[1])));
    return v;
}

// A bilevel store's lines as packed rows with the pad bits cleared.
inline std::string StoreRows(OBJ_Object* store, int32_t width, int32_t length) {
    RSL_Rect rect{0, width - 1, 0, length - 1};
    int32_t f = 0, lines = 0, pixels = 0;
    rastertest::Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, &f, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0 && f == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0 && rastertest::AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    std::string all;
    for (auto& m : out.messages) all += m;
    return all;
}

inline std::string CleanRows(std::string rows, int w) {
    int rb = (w + 7) / 8;
    if (w % 8)
        for (size_t i = size_t(rb - 1); i < rows.size(); i += size_t(rb))
            rows[i] = char(uint8_t(rows[i]) & uint8_t(0xFF << (8 - w % 8)));
    return rows;
}

inline std::vector<std::string> g_failedLayers;
inline void NoteFailed(OBJ_Object* o) { g_failedLayers.push_back(reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME))); }
inline int g_storageRefusals = 0;
inline void NoteRefused(OBJ_Object*, const char*, int32_t kind) { g_storageRefusals += kind == 2; }

class DocOpenTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        Engine();
        g_failedLayers.clear();
        g_storageRefusals = 0;
        vx::later::EngineApi api{};
        api.notifyLoadObjectFailed = NoteFailed;
        api.notifyLoadStorageFailed = NoteRefused;
        vx::later::Set(api);
    }
    void TearDown() override {
        for (OBJ_Object* o : held_) destroy(o);
        HEL_CloseHeaderLib();
        DocTest::TearDown();
    }
    OBJ_Object* Open(const std::string& path, const char* name) {
        std::filesystem::path p(path);
        OBJ_Object* storage = fileStorage(p.parent_path().string(), p.filename().string());
        EXPECT_NE(storage, nullptr);
        OBJ_Object* root = DOC_CreateDocumentObj(nullptr, name, storage, 0);
        destroy(storage);
        if (root) held_.push_back(root);
        return root;
    }
    // Children in memory only: looking must not load.
    static std::vector<OBJ_Object*> inMemory(OBJ_Object* o) {
        std::vector<OBJ_Object*> v;
        for (OBJ_Object* c = vx::doc::firstChild(o); c; c = vx::doc::nextSibling(c)) v.push_back(c);
        return v;
    }
    static OBJ_Object* store(OBJ_Object* layer) { return getp<OBJ_Object>(layer, 121); }
    std::vector<OBJ_Object*> held_;
};

inline std::string Suffix(int number, MSGID message = 1110) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    char out[256];
    snprintf(out, sizeof out, text, number);
    return out;
}

} // namespace docopen
