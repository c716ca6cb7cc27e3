// Raster images through the DXF entry: IMAGE entities that ezdxf writes with their image
// definitions, a raster that exists, one that is missing and one found under another name
// of its family, and a WIPEOUT; the pastes they become, their rotations and places, reports
// and frames.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/rsl.h"

#include <algorithm>
#include <fstream>

#include <cmath>

#include <vector>

namespace {

// The engine opens its raster header library at start-up; pastes read through it.
class Images : public acdtest::Engine {
protected:
    void SetUp() override {
        acdtest::Engine::SetUp();
        ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    }
    void TearDown() override {
        HEL_CloseHeaderLib();
        acdtest::Engine::TearDown();
    }
};

std::string Attribute(OBJ_Object* layer, const char* name) {
    int32_t size = 0;
    const char* v = static_cast<const char*>(ISL_GetUserAttribute(layer, name, &size));
    return v && size > 0 ? std::string(v, strnlen(v, size_t(size))) : std::string();
}

TEST_F(Images, PastesTurnWithTheirImagesAndMissingRastersKeepTheirFrames) {
    if (!acdtest::HaveEzdxf() || !acdtest::HavePython("PIL")) GTEST_SKIP() << "no python3-ezdxf or python3-pil";
    const std::string dir = acdtest::SharedDir() + "/images";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/host.dxf";
    acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py images " + path);
    ASSERT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('1', (40, 20), 1).save('" +
                      dir + "/pic.png', 'TIFF', compression='group4'); Image.new('1', (10, 10), 1).save('" + dir + "/plan.gp4', 'TIFF', compression='group4')\"")
                         .c_str()),
              0);
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    // Pastes and frames wherever they lie; a paste in a masked group is listed with the
    // group's first member.
    std::vector<EEL_OBJECT*> pastes, frames;
    std::vector<std::pair<EEL_OBJECT*, EEL_OBJECT*>> masked;
    std::vector<EEL_OBJECT*> stack{d->root};
    while (!stack.empty()) {
        EEL_OBJECT* g = stack.back();
        stack.pop_back();
        for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
            const uint32_t cls = EGF_GetObjectClass(e);
            if (cls == EEL_CLASS_GROUP) stack.push_back(e);
            if (cls == EEL_CLASS_POLYLINE) frames.push_back(e);
            if (cls != EEL_CLASS_PASTE) continue;
            pastes.push_back(e);
            if (g != d->root && EEL_GROUP_MSK(g->u.group.groupFlags)) masked.emplace_back(g->u.group.first, e);
        }
    }
    auto rast = [](const EEL_OBJECT* p) {
        return p->u.paste.raster ? static_cast<const Rast*>(OBJ_PrivateDataTrace(p->u.paste.raster, VX_HERE)) : nullptr;
    };
    // Three of pic (40 x 20 pixels), plan.gp4 (10 x 10) and the wipeout's blank 1 x 1 raster.
    ASSERT_EQ(pastes.size(), 5u);
    std::vector<int32_t> rotations;
    int pics = 0;
    for (EEL_OBJECT* p : pastes) {
        const Rast* r = rast(p);
        ASSERT_NE(r, nullptr);
        if (RSL_GetWidth(r) == 40 && RSL_GetLength(r) == 20) ++pics, rotations.push_back(p->u.paste.rotation);
    }
    EXPECT_EQ(pics, 3);
    EXPECT_EQ(std::count_if(pastes.begin(), pastes.end(),
                            [&](EEL_OBJECT* p) { return RSL_GetWidth(rast(p)) == 10 && RSL_GetLength(rast(p)) == 10; }),
              1);
    std::sort(rotations.begin(), rotations.end());
    EXPECT_EQ(rotations, (std::vector<int32_t>{0, 300, 3300}));
    // The unturned picture covers its 40 x 20 units from (10, 100), as the frame drawn around it.
    const EEL_OBJECT* upright = nullptr;
    for (EEL_OBJECT* p : pastes)
        if (rast(p) && RSL_GetWidth(rast(p)) == 40 && p->u.paste.rotation == 0) upright = p;
    ASSERT_NE(upright, nullptr);
    const EEL_MER& m = upright->u.paste.rect;
    EXPECT_NEAR(double(m.x2 - m.x1) / (m.y2 - m.y1), 2.0, 1e-3);
    bool framed = false;
    for (EEL_OBJECT* f : frames) {
        const EEL_MER& q = f->u.polyline.mer;
        framed = framed || (std::abs(q.x1 - m.x1) <= 8 && std::abs(q.x2 - m.x2) <= 8 && std::abs(q.y1 - m.y1) <= 8 &&
                            std::abs(q.y2 - m.y2) <= 8);
    }
    EXPECT_TRUE(framed);
    // The wipeout: its 1 x 1 raster stretched over the outline that masks it (50 x 25 units).
    ASSERT_EQ(masked.size(), 1u);
    const EEL_OBJECT* outline = masked[0].first;
    const EEL_OBJECT* wipe = masked[0].second;
    ASSERT_EQ(outline->type, 92);
    ASSERT_NE(rast(wipe), nullptr);
    EXPECT_EQ(RSL_GetWidth(rast(wipe)), 1);
    EXPECT_EQ(RSL_GetLength(rast(wipe)), 1);
    const EEL_MER& w = wipe->u.paste.rect;
    const EEL_MER& o = outline->u.polygon.mer;
    EXPECT_NEAR(w.x1, o.x1, 8);
    EXPECT_NEAR(w.x2, o.x2, 8);
    EXPECT_NEAR(w.y1, o.y1, 8);
    EXPECT_NEAR(w.y2, o.y2, 8);
    EXPECT_NEAR(double(w.x2 - w.x1) / (w.y2 - w.y1), 2.0, 1e-3);
    // The missing photo: message 957 (a warning of the load), the unresolved list, its frame.
    EXPECT_NE(Log().find("encountered the following warnings"), std::string::npos) << Log();
    EXPECT_EQ(Attribute(layer, "*** Unresolved External File Dependencies ***"), "\"photo.jpg\"");
    const std::string found = Attribute(layer, "*** External File Dependencies ***");
    EXPECT_NE(found.find(dir + "/pic.png\""), std::string::npos) << found;
    EXPECT_NE(found.find(dir + "/plan.gp4\""), std::string::npos) << found;   // plan.cal's family
    // Every image and the wipeout draw their outline.
    ASSERT_EQ(frames.size(), 6u);
    for (EEL_OBJECT* f : frames) EXPECT_GE(f->u.polyline.pointCount, 5u);
}

// The paste's rotation and corners from the pixel vectors of IMAGEs turned +30 and -30 degrees.
TEST(ImagePlacement, TurnedImagesGiveThePasteRotation) {
    struct Case {
        double degrees;
        int32_t rotation;
    };
    for (const Case& c : {Case{30, 3300}, Case{-30, 300}, Case{0, 0}}) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * 3.14159265358979 / 180;
        AcdImageBody b{};
        b.insertion[0] = 10, b.insertion[1] = 20;
        b.uVector[0] = cos(a) * 0.5, b.uVector[1] = sin(a) * 0.5;
        b.vVector[0] = -sin(a) * 0.5, b.vVector[1] = cos(a) * 0.5;
        b.pixelWidth = 80, b.pixelHeight = 40;
        double p0[3], p1[3];
        EXPECT_EQ(acd_ImagePlacement(&b, p0, p1), c.rotation);
        // The unturned rectangle keeps its size: 40 x 20 units.
        EXPECT_NEAR(p1[0] - p0[0], 40, 1e-9);
        EXPECT_NEAR(p1[1] - p0[1], 20, 1e-9);
        const double d = 2 * fabs(sin(a / 2)) * 20;
        EXPECT_NEAR(p0[1], 20 - fabs(sin(a / 2) * d), 1e-9);
        EXPECT_NEAR(p0[0], 10 + (c.degrees > 0 ? 1 : -1) * fabs(cos(a / 2) * d), 1e-9);
    }
}

// The pictures an OLE frame's streams hold: a Windows metafile wherever it starts (only
// offsets whose header fits reach the parser), a bitmap file header in the first 1,024 bytes.
TEST(OleStreams, MetafilesAndBitmapsAreFoundWhereTheyStart) {
    auto stream = [](const std::string& bytes) {
        OBJ_Object* s = FLR_CreateMemoryStorage();
        OBJ_Object* w = nullptr;
        if (FLR_Open(s, FLR_WRITE | FLR_RANDOM, &w) == 0) {
            if (!bytes.empty()) FLR_Write(w, bytes.data(), int32_t(bytes.size()));
            FLR_Close(w);
        }
        OBJ_Object* r = nullptr;
        FLR_Open(s, FLR_READ | FLR_RANDOM, &r);
        return std::make_pair(s, r);
    };
    auto close = [](std::pair<OBJ_Object*, OBJ_Object*> p) {
        FLR_Close(p.second);
        OBJ_DestroyObjectTrace(p.first, VX_HERE);
    };
    namespace mf = os::metafile;
    os::gdi::HDC dc = mf::CreateMetaFileA(nullptr);
    ASSERT_NE(dc, 0u);
    os::gdi::MoveToEx(dc, 0, 0, nullptr);
    os::gdi::LineTo(dc, 100, 50);
    mf::HMETAFILE made = mf::CloseMetaFile(dc);
    std::string wmf(mf::GetMetaFileBitsEx(made, 0, nullptr), '\0');
    mf::GetMetaFileBitsEx(made, uint32_t(wmf.size()), reinterpret_cast<uint8_t*>(wmf.data()));
    mf::DeleteMetaFile(made);
    ASSERT_GT(wmf.size(), 18u);
    EXPECT_EQ(acd_IsMetafileHeader(reinterpret_cast<const uint8_t*>(wmf.data()), uint32_t(wmf.size())), 1);
    EXPECT_EQ(acd_IsMetafileHeader(reinterpret_cast<const uint8_t*>(wmf.data()), uint32_t(wmf.size() - 2)), 0);
    // A header whose size runs past the stream, then the metafile 40 bytes in.
    std::string fake = wmf.substr(0, 18);
    fake[6] = '\xFF', fake[7] = '\xFF';
    const std::string bytes = std::string(22, 'x') + fake + wmf;
    auto s = stream(bytes);
    uint32_t at = 0, size = 0;
    uint8_t* whole = acd_FindOleMetafile(s.second, &at, &size);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(at, 40u);
    EXPECT_EQ(size, uint32_t(wmf.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole), bytes.size()), bytes);
    acd_Free(whole);
    char first = 0;
    EXPECT_EQ(FLR_Read(s.second, &first, 1), 1);   // put back at its start
    EXPECT_EQ(first, 'x');
    close(s);
    // A large stream without a metafile is no picture (and takes no parse per offset).
    s = stream(std::string(1 << 20, '\x01'));
    EXPECT_EQ(acd_FindOleMetafile(s.second, &at, &size), nullptr);
    close(s);

    struct Case {
        std::string bytes;
        int32_t offset;
    };
    const std::string at20 = std::string(20, 'a') + "BM6" + std::string(40, '\0');
    for (const Case& c : {Case{at20, 20}, Case{"aabmx", 2}, Case{"a.BMx BMP xBMy", 11}, Case{"BMxx", 0},
                          Case{std::string(1022, 'z') + "BMx", 0}, Case{"", 0}}) {
        s = stream(c.bytes);
        EXPECT_EQ(acd_FindOleBitmap(s.second), c.offset) << c.bytes.substr(0, 24);
        close(s);
    }
}

// OLE2FRAMEs whose compound documents (written with the file layer's OLE writer, read back
// by python3-olefile) hold a cached metafile, or only a native stream with a bitmap.
TEST_F(Images, OleFramesDrawTheirMetafileOrTheirBitmap) {
    if (!acdtest::HavePython("olefile") || !acdtest::HavePython("PIL")) GTEST_SKIP() << "no python3-olefile or PIL";
    const std::string dir = acdtest::SharedDir() + "/ole";
    std::filesystem::create_directories(dir);
    namespace mf = os::metafile;
    os::gdi::HDC dc = mf::CreateMetaFileA(nullptr);
    ASSERT_NE(dc, 0u);
    os::gdi::Rectangle(dc, 0, 0, 200, 100);
    mf::HMETAFILE made = mf::CloseMetaFile(dc);
    std::string wmf(mf::GetMetaFileBitsEx(made, 0, nullptr), '\0');
    mf::GetMetaFileBitsEx(made, uint32_t(wmf.size()), reinterpret_cast<uint8_t*>(wmf.data()));
    mf::DeleteMetaFile(made);
    ASSERT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('1', (16, 8), 1).save('" + dir +
                      "/pic.bmp')\"").c_str()),
              0);
    const std::string bmp = acdtest::ReadAll(dir + "/pic.bmp");
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    // Each document: its one stream's name and bytes.
    auto document = [&](const std::string& name, const std::string& stream, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        OBJ_Object* stg = nullptr;
        EXPECT_EQ(FLR_OpenOleStorageFile(path.c_str(), FLR_CREATE, &stg), 0);
        OBJ_Object* s = nullptr;
        EXPECT_EQ(FLR_OpenOleStreamInStorage(stg, stream.c_str(), FLR_CREATE, &s), 0);
        if (s) {
            EXPECT_EQ(FLR_Write(s, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
            FLR_Close(s);
        }
        if (stg) FLR_Close(stg);
        const std::string listed = acdtest::Shell("/usr/bin/python3 -c \"import olefile, sys; o = olefile.OleFileIO('" + path +
                                                  "'); print([len(o.openstream(e).read()) for e in o.listdir()])\"");
        EXPECT_EQ(listed, "[" + std::to_string(bytes.size()) + "]\n") << name;
        return acdtest::ReadAll(path);
    };
    const std::string presented = document("pres.ole", "\002OlePres000", std::string(40, '\0') + wmf);
    const std::string native = document("native.ole", "\001Ole10Native", std::string(20, 'n') + bmp);

    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(BeginDirect(layer), nullptr);
    AcdDriverState& st = acd::State();
    // The frame from (10, 60) to (50, 40): 40 x 20 drawing units.
    AcdOleFrameBody b{};
    const double corners[4][3] = {{10, 60, 0}, {50, 60, 0}, {50, 40, 0}, {10, 40, 0}};
    memcpy(b.corners, corners, sizeof corners);
    AcdEntityHeader h{};
    h.kind = 0xFFF8;
    h.colour = 7;
    h.layerIndex = -1;
    h.extrusion[2] = 1;
    const auto before = os::metafile::MetaFileCount();
    const std::string temps = "ls '" + std::string(FLR_GetTempPath()) + "' | grep -ci '\\.ole$\\|\\.wmf$' || true";
    const std::string tempsBefore = acdtest::Shell(temps);
    for (const std::string* doc : {&presented, &native}) {
        std::string bytes = *doc;
        b.data = reinterpret_cast<uint8_t*>(bytes.data());
        b.dataLength = int32_t(bytes.size());
        EXPECT_EQ(acd_ConvertOleFrame(&h, &b, nullptr, 0), 0);
    }
    EXPECT_EQ(os::metafile::MetaFileCount(), before);
    const MPL_Point a = acd_PointToWork(st.modelContext, 10, 60, 0), z = acd_PointToWork(st.modelContext, 50, 40, 0);
    EEL_OBJECT* group = nullptr;
    EEL_OBJECT* paste = nullptr;
    for (EEL_OBJECT* e = Edit(layer)->root->u.group.first; e; e = e->next) {
        if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) group = e;
        if (EGF_GetObjectClass(e) == EEL_CLASS_PASTE) paste = e;
    }
    // The metafile's picture scaled onto the frame, the bitmap pasted over it.
    ASSERT_NE(group, nullptr);
    const EEL_MER& g = group->u.group.mer;
    EXPECT_NEAR(double(g.x2 - g.x1), double(z.x - a.x), 0.02 * double(z.x - a.x));
    EXPECT_NEAR(double(g.y2 - g.y1), double(z.y - a.y), 0.02 * double(z.y - a.y));
    EXPECT_NEAR(double(g.x1), double(a.x), 0.02 * double(z.x - a.x));
    ASSERT_NE(paste, nullptr) << Log();
    ASSERT_NE(paste->u.paste.raster, nullptr);
    EXPECT_EQ(RSL_GetWidth(static_cast<const Rast*>(OBJ_PrivateDataTrace(paste->u.paste.raster, VX_HERE))), 16);
    EXPECT_EQ(paste->u.paste.rect.x1, a.x);
    EXPECT_EQ(paste->u.paste.rect.x2, z.x);
    EXPECT_EQ(paste->u.paste.rect.y1, a.y);
    EXPECT_EQ(paste->u.paste.rect.y2, z.y);
    // Neither temporary file stays.
    EXPECT_EQ(acdtest::Shell(temps), tempsBefore);
    EndDirect();
}

// An OLE2FRAME read from a DXF file: its frame comes from the twelve reals of the object's
// 128-byte header (the 10 and 11 groups are overridden), the rest of its bytes are the
// compound document, drawn as its metafile over the frame; a frame whose length is refused
// is dropped and the read goes on.
TEST_F(Images, DxfOleFramesTakeTheirFrameFromTheObjectsHeader) {
    if (!acdtest::HavePython("olefile")) GTEST_SKIP() << "no python3-olefile";
    const std::string dir = acdtest::SharedDir() + "/dxfole";
    std::filesystem::create_directories(dir);
    namespace mf = os::metafile;
    os::gdi::HDC dc = mf::CreateMetaFileA(nullptr);
    ASSERT_NE(dc, 0u);
    os::gdi::Rectangle(dc, 0, 0, 200, 100);
    mf::HMETAFILE made = mf::CloseMetaFile(dc);
    std::string wmf(mf::GetMetaFileBitsEx(made, 0, nullptr), '\0');
    mf::GetMetaFileBitsEx(made, uint32_t(wmf.size()), reinterpret_cast<uint8_t*>(wmf.data()));
    mf::DeleteMetaFile(made);
    const std::string path = dir + "/pres.ole";
    OBJ_Object* stg = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageFile(path.c_str(), FLR_CREATE, &stg), 0);
    OBJ_Object* stream = nullptr;
    ASSERT_EQ(FLR_OpenOleStreamInStorage(stg, "\002OlePres000", FLR_CREATE, &stream), 0);
    const std::string presentation = std::string(40, '\0') + wmf;
    ASSERT_EQ(FLR_Write(stream, presentation.data(), int32_t(presentation.size())), int32_t(presentation.size()));
    FLR_Close(stream);
    FLR_Close(stg);
    // The header: two bytes, then the corners upper-left, upper-right, lower-right, lower-left.
    std::string data(128, '\0');
    const double corners[12] = {10, 60, 0, 50, 60, 0, 50, 40, 0, 10, 40, 0};
    for (int i = 0; i < 12; ++i) {
        uint64_t bits;
        memcpy(&bits, &corners[i], sizeof bits);
        for (int k = 0; k < 8; ++k) data[size_t(2 + 8 * i + k)] = char(uint8_t(bits >> (8 * k)));
    }
    data += acdtest::ReadAll(path);
    std::string chunks;
    static const char* kHex = "0123456789ABCDEF";
    for (size_t at = 0; at < data.size(); at += 127) {
        chunks += "310\n";
        for (size_t i = at; i < std::min(data.size(), at + 127); ++i)
            chunks += kHex[uint8_t(data[i]) >> 4], chunks += kHex[uint8_t(data[i]) & 15];
        chunks += "\n";
    }
    const std::string frame = "0\nOLE2FRAME\n8\n0\n70\n2\n3\nPaintbrush Picture\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n71\n2\n72\n0\n";
    const std::string dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n200\n21\n100\n" +
        frame + "90\n" + std::to_string(data.size()) + "\n" + chunks +
        // A refused length: the frame is dropped, the line after it read.
        frame + "90\n-5\n310\n00\n" + "0\nLINE\n8\n0\n10\n5\n20\n5\n11\n25\n21\n5\n0\nENDSEC\n0\nEOF\n";
    const std::string file = dir + "/ole.dxf";
    std::ofstream(file, std::ios::binary) << dxf;
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, file), 0) << Log();
    std::vector<EEL_OBJECT*> lines, groups;
    for (EEL_OBJECT* e = Edit(layer)->root->u.group.first; e; e = e->next) {
        if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) lines.push_back(e);
        if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) groups.push_back(e);
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(groups.size(), 1u) << Log();
    // Drawing units to work units from the first line, (0, 0) to (200, 100).
    const MPL_Point o = lines[0]->u.line.start, e = lines[0]->u.line.end;
    const double kx = (double(e.x) - o.x) / 200.0, ky = (double(e.y) - o.y) / 100.0;
    const EEL_MER& g = groups[0]->u.group.mer;
    const double x1 = o.x + 10 * kx, x2 = o.x + 50 * kx, y1 = o.y + 40 * ky, y2 = o.y + 60 * ky;
    EXPECT_NEAR(double(g.x1), std::min(x1, x2), 0.02 * std::fabs(x2 - x1));
    EXPECT_NEAR(double(g.x2), std::max(x1, x2), 0.02 * std::fabs(x2 - x1));
    EXPECT_NEAR(double(g.y1), std::min(y1, y2), 0.02 * std::fabs(y2 - y1));
    EXPECT_NEAR(double(g.y2), std::max(y1, y2), 0.02 * std::fabs(y2 - y1));
}

} // namespace
