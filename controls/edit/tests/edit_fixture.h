// Fixture of the edit control's tests: the view control's (document control, engine folders,
// G4 TIFF files) with the edit class registered beside it; a document opened through a
// document control, shown by a view sited in a frame, and an edit control bound to both, whose
// NewestPageID events are collected. Pages are compared with their peers' through netpbm's
// plain PBM.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "edit_control.h"
#include "edit_engine.h"
#include "os/window.h"
#include "view_fixture.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"

namespace edittest {

using namespace os::com;
using namespace vx::edit;
namespace win = os::window;

struct EditRegistered : ::testing::Environment {
    bool ok = false;
    void SetUp() override { ok = RegisterEdit() == S_OK; }
    void TearDown() override { RevokeEdit(); }
};
inline EditRegistered* const g_editRegistered =
    static_cast<EditRegistered*>(::testing::AddGlobalTestEnvironment(new EditRegistered));

// A bilevel image as rows of 0 (white) and 1 (black).
struct Bits {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    int at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    long black() const {
        long n = 0;
        for (uint8_t v : px) n += v;
        return n;
    }
    bool operator==(const Bits& o) const { return width == o.width && height == o.height && px == o.px; }
};

class EditTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(g_editRegistered->ok);
        ResetEngineEntries();
        overwrite_ = CFG_UIconfigured(CFG_UISW_OVERWRITE_RASTER);
        CFG_UIsetConfigure(CFG_UISW_OVERWRITE_RASTER, 0);
        win::RegisterClass("EditTestFrame", nullptr);
        frame_ = win::CreateWindow("EditTestFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        container_ = new os::activex::Container(frame_);
    }
    void TearDown() override {
        ResetEngineEntries();
        CFG_UIsetConfigure(CFG_UISW_OVERWRITE_RASTER, uint32_t(overwrite_));
        if (point_) point_->Unadvise(cookie_);
        point_ = {};
        sink_ = {};
        edit_ = {};
        if (view_) view_->BindToDocumentControl(nullptr);
        view_ = {};
        delete container_;
        win::DestroyWindow(frame_);
        win::PumpMessages();
        COM_SetFrameWnd(0);
        doc_ = {};
        ViewTest::TearDown();
    }

    Ptr<IQuorelEdit> MakeEdit() {
        Ptr<IQuorelEdit> e;
        EXPECT_EQ(CoCreateInstance(CLSID_QuorelEdit, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorelEdit, e.put_void()),
                  S_OK);
        return e;
    }
    static EditControl* Of(const Ptr<IQuorelEdit>& e) { return static_cast<EditControl*>(e.get()); }
    Ptr<IRasterTools> Tools() { return edit_.As<IRasterTools>(IID_IRasterTools); }
    Ptr<IRasterBatch> Batch() { return edit_.As<IRasterBatch>(IID_IRasterBatch); }

    // The file opened and shown, the edit control bound to the view and the document and
    // listened to.
    void Show(const std::string& file) {
        doc_ = Document(file);
        view_ = MakeView();
        EXPECT_GE(container_->Add(view_.get(), win::Rect{0, 0, 400, 500}), 0);
        ASSERT_EQ(view_->BindToDocumentControl(Dispatch(doc_)), S_OK);
        win::Rect r{};
        win::GetClientRect(Control(view_)->ControlWindow(), &r);
        VIW_ChangeDocwinSize(Control(view_)->Docwin(), r.right, r.bottom);
        edit_ = MakeEdit();
        Listen();
        ASSERT_EQ(edit_->BindToViewControl(static_cast<IDispatch*>(view_.get())), S_OK);
        ASSERT_EQ(edit_->BindToDocumentControl(Dispatch(doc_)), S_OK);
    }
    void Listen() {
        sink_ = os::activex::MakeEventSink(IID_IQuorelEditEvents);
        sink_->On(IQuorelEditEvents_Id::NewestPageID, [this](std::vector<Variant>& a) {
            events_.push_back(a[0].lVal);
            workspaceAtEvent_.push_back(CFG_GetNumInWorkspace());
        });
        edit_.As<os::activex::IConnectionPointContainer>(IID_IConnectionPointContainer)
            ->FindConnectionPoint(IID_IQuorelEditEvents, point_.put());
        ASSERT_EQ(point_->Advise(sink_.get(), &cookie_), S_OK);
    }

    OBJ_Object* Docwin() { return Control(view_)->Docwin(); }
    OBJ_Object* Shown() { return Control(view_)->CurrentPage(); }
    static OBJ_Object* FirstLayer(OBJ_Object* page) { return OBJ_GetFirstChildTrace(page, __FILE__, __LINE__); }
    static int32_t Id(OBJ_Object* o) { return int32_t(OBJ_GetObjectIDTrace(o, __FILE__, __LINE__)); }

    // A program whose standard input is a file, its output to another; the exit status.
    static int RunWithInput(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), ::environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A text page: lines set by pbmtext, enlarged onto a 300 dpi A4 sheet, turned by
    // ImageMagick (degrees clockwise), made bilevel and stored as G4 by tiffcp.
    std::string TextPage(const std::string& name, double degrees) {
        const std::string lines = Path(name + ".txt"), text = Path(name + "-text.pbm"), plain = Path(name + "-plain.tif"),
                          out = Path(name + ".tif");
        {
            std::ofstream t(lines);
            for (int i = 0; i < 40; ++i)
                t << "Line " << i << " of the quick brown fox jumps over the lazy dog, 0123456789\n";
        }
        EXPECT_EQ(RunWithInput({"pbmtext"}, lines, text), 0);
        EXPECT_EQ(dptest::RunProgram({"convert", text, "-scale", "300%", "-background", "white", "-rotate",
                                      std::to_string(degrees), "+repage", "-gravity", "center", "-extent",
                                      "2480x3508", "+repage", "-threshold", "50%", "-type", "bilevel", "-units",
                                      "PixelsPerInch", "-density", "300", "-compress", "none", plain}),
                  0);
        EXPECT_EQ(dptest::RunProgram({"tiffcp", "-c", "g4", plain, out}), 0);
        return out;
    }
    // ImageMagick's residual skew of an image, in degrees.
    double Skew(const std::string& file) {
        const std::string out = file + ".skew";
        EXPECT_EQ(dptest::RunProgram({"convert", file, "-deskew", "40%", "-format", "%[deskew:angle]", "info:"}, out), 0);
        return std::atof(dptest::ReadFile(out).c_str());
    }

    // A page's document written as a TIFF (its layer's own format) at path.
    std::string Save(int32_t pageId, const std::string& name) {
        const std::string out = Path(name);
        OBJ_Object* root = OBJ_GetRootTrace(Object(pageId), __FILE__, __LINE__);
        EXPECT_EQ(IMPL_SaveObject(0, uint32_t(Id(root)), 2, 0, out.c_str(), nullptr), 0);
        return out;
    }
    // An image file read through ImageMagick as plain PBM.
    Bits Read(const std::string& file) {
        const std::string pbm = file + ".pbm";
        EXPECT_EQ(dptest::RunProgram({"convert", file, "-compress", "none", "pbm:" + pbm}), 0);
        return ParsePbm(dptest::ReadFile(pbm));
    }
    // Plain PBM as ImageMagick writes it: the magic, the size, then one digit a pixel.
    static Bits ParsePbm(const std::string& text) {
        Bits b;
        std::istringstream in(text);
        std::string magic;
        in >> magic >> b.width >> b.height;
        if (magic != "P1" || b.width <= 0 || b.height <= 0) return Bits{};
        b.px.reserve(size_t(b.width) * size_t(b.height));
        for (char c; b.px.size() < size_t(b.width) * size_t(b.height) && in.get(c);)
            if (c == '0' || c == '1') b.px.push_back(uint8_t(c - '0'));
        return b;
    }
    // The engine's error information of the last member: its description, empty for none.
    static std::string ErrorText() {
        Ptr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) != S_OK || !info) return "";
        Bstr d;
        info->GetDescription(d.put());
        return d.Utf8();
    }

    int32_t overwrite_ = 0;
    win::HWND frame_ = 0;
    os::activex::Container* container_ = nullptr;
    Ptr<quoreldoc::IQuorelDoc> doc_;
    Ptr<vx::view::IQuorelView> view_;
    Ptr<IQuorelEdit> edit_;
    Ptr<os::activex::EventSink> sink_;
    Ptr<os::activex::IConnectionPoint> point_;
    uint32_t cookie_ = 0;
    std::vector<int32_t> events_;
    std::vector<int32_t> workspaceAtEvent_;
};

} // namespace edittest
