// Notifications raised by the core in a real document window reach clients through the
// library's engine API record.
#include "apitest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "os/folders.h"
#include "os/shm.h"
#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/impl.h"
#include "impl/api_units.h"

namespace {

namespace win = os::window;

// Copies of the delivered blocks in order of arrival. It is global because the window procedure
// has no access to the fixture, and SetUp empties it for each test.
std::vector<std::vector<uint8_t>> g_blocks;

// Builds the section name from the window handle, so handle 31 gives "VexilorClient:0X1F".
// Creating, opening and removing the section all go through here, which keeps the names equal.
std::string SectionOf(win::HWND w) {
    char name[48];
    snprintf(name, sizeof name, "VexilorClient:%#lX", (unsigned long)w);
    return name;
}

// Acts as the client: on the registered message it opens its own section and keeps what it finds.
// If the section cannot be opened nothing is stored, which a test notices by the count of blocks.
intptr_t ClientProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::RegisterWindowMessage("VN_API:Notify")) {
        os::shm::Section s;
        if (os::shm::Open(SectionOf(w), &s)) {
            const auto* p = static_cast<const uint8_t*>(s.data);
            // The bytes are copied because the section is closed right after and the next
            // notification may overwrite it.
            g_blocks.emplace_back(p, p + 168);
            os::shm::Close(&s);
        }
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

// DefFrameProc needs the handle of the MDI client window, which SetUp creates as the frame's first
// child.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return win::DefFrameProc(w, win::GetFirstChild(w), m, wp, lp);
}

// Reads four bytes, lowest first: 9E C0 5D 07 gives 0x075DC09E. The cast before each shift keeps a
// top byte of 0x80 or more out of the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Sets up a real frame, an MDI client and a separate client window in one process, so that
// notifications travel from the core to ClientProc without a second program.
class NotifyDocwin : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Skipping leaves SetUp here, but TearDown still runs, so it has to cope with windows that
        // were not created.
        if (system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
        // Must come before the section is created, so that the runtime files of the test land in
        // its own folder.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        API_ResetAdviseRegistry();
        g_blocks.clear();
        os::folders::SetEngine(VX_ENGINE_DIR);  // the format libraries
        MSG_ChangeMode(MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
        ASSERT_EQ(CSL_CreateCommandList(), 0);
        win::SetScreenRect(win::Rect{0, 0, 1600, 1200});
        win::RegisterClass("VxNotifyFrame", FrameProc);
        win::RegisterClass("VxNotifyDocClient", ClientProc);
        frame_ = win::CreateWindow("VxNotifyFrame", "frame", 0, 0, win::Rect{0, 0, 1200, 900}, true);
        win::ClientCreateStruct ccs;
        win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 1200, 900, frame_, 1, 0, &ccs);
        COM_SetFrameWnd(frame_);
        // The client window comes before its section because the section is named after the
        // handle.
        client_ = win::CreateWindow("VxNotifyDocClient", "client", 0, 0, win::Rect{0, 0, 10, 10});
        ASSERT_TRUE(os::shm::Create(SectionOf(client_), 65536, &section_));
    }
    void TearDown() override {
        // The registrations go first, so that taking down the windows and the document notifies no
        // client.
        API_ResetAdviseRegistry();
        if (frame_) win::DestroyWindow(frame_);
        // Lets messages left by the destroyed frame run while the document still exists.
        win::PumpMessages();
        if (document_) OBJ_DestroyObjectTrace(document_, VX_HERE);
        COM_SetFrameWnd(0);
        if (client_) win::DestroyWindow(client_);
        os::shm::Close(&section_);
        os::shm::Remove(SectionOf(client_));
        CSL_DestroyCommandList();
        HEL_CloseHeaderLib();
        win::ClearQueue();
        ApiTest::TearDown();
    }
    // A window over a three-page G4 TIFF made by ImageMagick.
    std::string MakeThreePages() {
        const std::string tif = dir_ + "/docs/three.tif";
        const std::string cmd = "convert -size 600x400 xc:white -size 600x400 xc:white -size 600x400 xc:white "
                                "-monochrome -density 200 -compress Group4 '" + tif + "'";
        // The comma expression records a failure and then returns an empty string. The failure
        // does not end the test by itself, so callers check for the empty path.
        if (system(cmd.c_str()) != 0) return ADD_FAILURE() << "convert", std::string();
        return tif;
    }
    OBJ_Object* ShowThreePages() {
        if (MakeThreePages().empty()) return nullptr;
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", (dir_ + "/docs").c_str());
        snprintf(spec.name, sizeof spec.name, "three.tif");
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        if (!storage) return nullptr;
        // Kept in the fixture because the window uses the document for the whole test; TearDown
        // destroys it.
        document_ = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
        // The storage is released here whether or not a document was made, so neither path below
        // has to do it.
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (!document_) return ADD_FAILURE() << "no document", nullptr;
        OBJ_Object* list = VIW_NewDocumentWindows(document_, 0);
        // Exactly one window is expected. It is taken out before the list is destroyed, and
        // remains usable afterwards.
        OBJ_Object* docwin = list && OBJ_ListGetCountTrace(list, VX_HERE) == 1 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE)
                                                                               : nullptr;
        if (!list) ADD_FAILURE() << "no window list";
        else if (!docwin) ADD_FAILURE() << OBJ_ListGetCountTrace(list, VX_HERE) << " windows";
        if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
        // Handles the messages queued while the window was opened, so the caller gets a window
        // that has settled.
        win::PumpMessages();
        return docwin;
    }

    // The zero and null starting values are what TearDown tests before it destroys anything.
    win::HWND frame_ = 0, client_ = 0;
    os::shm::Section section_;
    OBJ_Object* document_ = nullptr;
};

TEST_F(NotifyDocwin, PageChangeReachesTheClientSection) {
    OBJ_Object* docwin = ShowThreePages();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = OBJ_GetObjectIDTrace(docwin, VX_HERE);
    // The lookups of the API find the real window.
    EXPECT_EQ(API_DocwinFromID(id), docwin);
    EXPECT_EQ(API_DocwinFromID(0), docwin) << "the active window";
    ASSERT_EQ(API_RegisterSpecialAdvise(10, id, client_, 0, 0, 0x77), 0);
    // Code 10 has the one registration at this point, so an answer of 1 shows that this key leads
    // to code 10.
    EXPECT_EQ(API_NotifyRequired(32783), 1);
    ASSERT_EQ(CSU_PageGotoNext(docwin), 0);
    ASSERT_EQ(g_blocks.size(), 1u);
    const auto& b = g_blocks[0];
    // Read after the page change, so this is the new page, whose ID the block must carry at offset
    // 80.
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    EXPECT_EQ(U32(b, 0), 0x075DC09Eu);
    EXPECT_EQ(U32(b, 4), 168u);
    EXPECT_EQ(b[10], 2);
    EXPECT_EQ(b[60], 10);
    EXPECT_EQ(U32(b, 64), 0x77u);
    EXPECT_EQ(U32(b, 68), id);
    EXPECT_EQ(U32(b, 80), OBJ_GetObjectIDTrace(page, VX_HERE));
    // The shift binds tighter than the OR, so this is a 16-bit number with the low byte first. The
    // window opened on page 1 and moved on once, hence 2.
    EXPECT_EQ(b[84] | b[85] << 8, 2);

    // The mouse point of a real window converts; a point in a window with no page does not.
    int32_t x = -1, y = -1;
    EXPECT_EQ(IUTL_MouseNotifyPoint(docwin, page, 0, 0, &x, &y), 0);
    // Object 0 accepts mouse moves from any window. The first registration stays, but it is for
    // another code, so one more block arrives.
    ASSERT_EQ(API_RegisterSpecialAdvise(31, 0, client_, 0, 0, 0x78), 0);
    EXPECT_EQ(API_NotifyMouseMove(docwin, 10, 20), 0);
    ASSERT_EQ(g_blocks.size(), 2u);
    int32_t ex = 0, ey = 0;
    // The expected point comes from the same conversion, so this checks that the block carries the
    // converted point, not the conversion itself. The casts below let negative coordinates compare
    // correctly.
    ASSERT_EQ(IUTL_MouseNotifyPoint(docwin, page, 10, 20, &ex, &ey), 0);
    EXPECT_EQ(int32_t(U32(g_blocks[1], 80)), ex);
    EXPECT_EQ(int32_t(U32(g_blocks[1], 84)), ey);
    EXPECT_EQ(API_NotifyMouseMove(nullptr, 10, 20), VN_ERR_FAILURE);
}

// A page asked for by the API is heard as a change only when it is not the one shown.
TEST_F(NotifyDocwin, GotoPageIDIsHeardOnlyOnAChange) {
    OBJ_Object* docwin = ShowThreePages();
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = OBJ_GetObjectIDTrace(docwin, VX_HERE);
    ASSERT_EQ(API_RegisterSpecialAdvise(10, id, client_, 0, 0, 0x79), 0);
    uint32_t shown = 0, third = 0;
    // Page number 0 asks for the page now shown, 3 for the third page.
    ASSERT_EQ(IMPL_GetPageID(id, 0, &shown), 0);
    ASSERT_EQ(IMPL_GetPageID(id, 3, &third), 0);
    // If both IDs were equal, the second jump would be no change and the rest would prove nothing.
    ASSERT_NE(shown, third);
    EXPECT_EQ(IMPL_GotoPageID(id, shown), 0);
    EXPECT_TRUE(g_blocks.empty()) << "the page shown is no change";
    ASSERT_EQ(IMPL_GotoPageID(id, third), 0);
    ASSERT_EQ(g_blocks.size(), 1u);
    const auto& b = g_blocks[0];
    EXPECT_EQ(b[60], 10);
    EXPECT_EQ(U32(b, 64), 0x79u);
    EXPECT_EQ(U32(b, 68), id);
    EXPECT_EQ(U32(b, 80), third);
    EXPECT_EQ(b[84] | b[85] << 8, 3);
    // The third page is now the one shown, so the same request that was heard before is silent and
    // the count stays at 1.
    EXPECT_EQ(IMPL_GotoPageID(id, third), 0);
    EXPECT_EQ(g_blocks.size(), 1u);
}

// Windows that IMPL_OpenPages makes are the API's own: the setting that silences the
// new-window notice for those silences theirs, and leaves the core's own windows heard.
TEST_F(NotifyDocwin, OpenPagesWindowsCountAsTheAPIs) {
    const std::string tif = MakeThreePages();
    ASSERT_FALSE(tif.empty());
    // The windows do not exist yet and have no ID to register for, so object 0 is used to hear
    // about any new one.
    ASSERT_EQ(API_RegisterSpecialAdvise(8, 0, client_, 0, 0, 0x7A), 0);
    int16_t count = 0;
    uint32_t ids[1] = {};
    api_->disableNewDocNotifies = 0;
    ASSERT_EQ(IMPL_OpenPages(0, tif.c_str(), 1, 2, 1, &count, ids), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(g_blocks.size(), 1u);
    EXPECT_EQ(g_blocks[0][60], 8);
    EXPECT_EQ(U32(g_blocks[0], 68), ids[0]);

    // The registration stays in place and the blocks are not cleared, so the counts add up: 1
    // before, still 1 after the silenced window, 2 after the core's own.
    api_->disableNewDocNotifies = 1;
    ASSERT_EQ(IMPL_OpenPages(0, tif.c_str(), 3, 3, 1, &count, ids), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(g_blocks.size(), 1u) << "an API window, silenced";
    EXPECT_EQ(API_CreatingDocwins(), 0) << "the mark ends with the call";
    ASSERT_NE(ShowThreePages(), nullptr);
    EXPECT_EQ(g_blocks.size(), 2u) << "the core's own window is heard";
}

// After a delivered placement report, the next report of that same object is silent once.
TEST_F(NotifyDocwin, APlacedObjectIsReportedOnceAfterDelivery) {
    OBJ_Object* docwin = ShowThreePages();
    ASSERT_NE(docwin, nullptr);
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    int e = 0, f = 0;  // stand-ins for elements: the layer's id table keys on their addresses
    auto* pe = reinterpret_cast<EEL_OBJECT*>(&e);
    auto* pf = reinterpret_cast<EEL_OBJECT*>(&f);
    EXPECT_EQ(iAPI_NotifyVectorObjectPlaced(docwin, nullptr, pe), VN_ERR_MEMORY) << "no id without a layer";
    ASSERT_EQ(API_RegisterSpecialAdvise(32, 0, client_, 0, 0, 1), 0);
    // Collects the object ID at offset 84 of each block in order of delivery.
    const auto objects = [&]() {
        std::vector<uint32_t> ids;
        for (const auto& b : g_blocks) ids.push_back(U32(b, 84));
        return ids;
    };
    iAPI_NotifyVectorObjectPlaced(docwin, layer, pe);
    // Reporting the second object does not use up the silence of the first: the next call for pe
    // is still skipped. Four calls therefore give three blocks, in the order pe, pf, pe.
    iAPI_NotifyVectorObjectPlaced(docwin, layer, pf);
    iAPI_NotifyVectorObjectPlaced(docwin, layer, pe);  // silent
    iAPI_NotifyVectorObjectPlaced(docwin, layer, pe);
    const uint32_t ide = uint32_t(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(pe)));
    const uint32_t idf = uint32_t(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(pf)));
    ASSERT_NE(ide, 0u);
    ASSERT_NE(idf, 0u);
    EXPECT_EQ(objects(), (std::vector<uint32_t>{ide, idf, ide}));
    EXPECT_EQ(U32(g_blocks[0], 80), OBJ_GetObjectIDTrace(layer, VX_HERE));
    // The IDs are tied to addresses of local variables, which other data may occupy once the test
    // returns, so they are given back here.
    ELS_Func(layer, ELS_FREE_ID, 0, VXLPARAM(pe));
    ELS_Func(layer, ELS_FREE_ID, 0, VXLPARAM(pf));
}

} // namespace
