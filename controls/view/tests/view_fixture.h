// Fixture of the view control's tests: the document control's (engine folders, G4 TIFF files,
// the document control library registered) with the view class registered beside it, views
// made through the class registry and bound to a document control with a file open.
#pragma once

#include "docpane_fixture.h"
#include "view_control.h"
#include "view_engine.h"
#include "vx/doc.h"
#include "vx/obj.h"

namespace viewtest {

using namespace os::com;
using namespace vx::view;

struct ViewRegistered : ::testing::Environment {
    bool ok = false;
    void SetUp() override { ok = RegisterView() == S_OK; }
    void TearDown() override {
        RevokeClassObject(CLSID_QuorelView);
        const TypeLibDesc& d = QUORELVIEWLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    }
};
inline ViewRegistered* const g_viewRegistered =
    static_cast<ViewRegistered*>(::testing::AddGlobalTestEnvironment(new ViewRegistered));

class ViewTest : public dptest::DocpaneTest {
protected:
    void SetUp() override {
        DocpaneTest::SetUp();
        ASSERT_TRUE(g_viewRegistered->ok);
        ResetEngineEntries();
    }
    void TearDown() override {
        ResetEngineEntries();
        DocpaneTest::TearDown();
    }
    Ptr<IQuorelView> MakeView() {
        Ptr<IQuorelView> v;
        EXPECT_EQ(CoCreateInstance(CLSID_QuorelView, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorelView, v.put_void()), S_OK);
        return v;
    }
    static ViewControl* Control(const Ptr<IQuorelView>& v) { return static_cast<ViewControl*>(v.get()); }
    template <class I>
    static Ptr<I> Feature(const Ptr<IQuorelView>& v) {
        return v.As<I>(I::kIid);
    }
    // A document control with the file open.
    Ptr<quoreldoc::IQuorelDoc> Document(const std::string& file) {
        Ptr<quoreldoc::IQuorelDoc> doc = Make();
        EXPECT_EQ(doc->OpenFile(dptest::B(file).get()), S_OK);
        return doc;
    }
    static IDispatch* Dispatch(const Ptr<quoreldoc::IQuorelDoc>& doc) { return static_cast<IDispatch*>(doc.get()); }
    static int32_t FirstPage(const Ptr<quoreldoc::IQuorelDoc>& doc) {
        int32_t id = 0;
        As<quoreldoc::IDocContents>(doc)->get_FirstPageID(&id);
        return id;
    }
    static OBJ_Object* Object(int32_t id) { return OBJ_GetObjectFromIDTrace(uint32_t(id), __FILE__, __LINE__); }
    static int32_t Active(const Ptr<IQuorelView>& v) {
        int32_t id = -1;
        v->get_ActivePageID(&id);
        return id;
    }
};

} // namespace viewtest
