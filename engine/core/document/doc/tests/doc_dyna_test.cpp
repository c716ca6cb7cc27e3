// Dynamic resources: a plug-in's document of three pages is built one page at a time, its
// content is asked for on each read, a throwing callback is a failure (2708) that leaves the
// document usable, a call while another runs is refused, and the context goes once at the
// last release.
#include "doc_open_fixture.h"
#include "vx/com.h"
#include "vx/doc_dyna.h"
#include "vx/sel_os.h"
#include "os/journal.h"

#include <stdexcept>

namespace {

using namespace docopen;

// A vector hub stand-in of three pages that keeps each page's content once loaded.
struct Hub {
    int pages = 3;
    int next = 0;  // the first page's own call answers 0
    int ops[11] = {};
    bool throwOnContent = false;
    bool reenter = false;
    int32_t reentered = 0;
    OBJ_Object* resource = nullptr;
    OBJ_Object* content[3] = {};
};

int32_t HubCall(int32_t op, void* context, intptr_t arg) {
    auto* h = static_cast<Hub*>(context);
    if (op >= 1 && op <= 10) h->ops[op]++;
    auto* block = reinterpret_cast<intptr_t*>(arg);
    switch (op) {
    case DOC_DYNA_RELEASE:
        for (OBJ_Object*& c : h->content) {
            if (c) OBJ_DestroyObjectTrace(c, VX_HERE);
            c = nullptr;
        }
        return 0;
    case DOC_DYNA_NEXT_PAGE:
        if (h->next >= h->pages) return -1;
        block[0] = h->next++;
        return 0;
    case DOC_DYNA_CONTENT: {
        if (h->throwOnContent) throw std::runtime_error("parser fault");
        if (h->reenter) h->reentered = DOC_DynaUnloadPDDoc(reinterpret_cast<OBJ_Object*>(block[1]));
        int i = int(block[0]);
        if (i < 0 || i >= 3) return -1;
        if (!h->content[i]) h->content[i] = OBJ_CreateObjectTrace(OBJ_TYPE_VECTDATA, OBJ_CREATE_COUNTED, 8, nullptr, VX_HERE);
        block[2] = reinterpret_cast<intptr_t>(h->content[i]);
        return 0;
    }
    case DOC_DYNA_NAME_PAGE: return 0;
    case DOC_DYNA_COMPLETE_NAME: {
        char* name = reinterpret_cast<char*>(block[1]);
        char part[16];
        snprintf(part, sizeof part, " p%d", int(block[0]) + 1);
        if (intptr_t(strlen(part)) < block[2]) strcat(name, part);
        return 0;
    }
    case DOC_DYNA_AFTER_CONTENT: return 0;
    case DOC_DYNA_DOC_VALUES:
        block[0] = 77;
        block[1] = 4;
        return 0;
    default: return -1;
    }
}

class DocDynaTest : public DocOpenTest {
protected:
    // A document on a hub file holding the resource, as the plug-in's open gives it.
    OBJ_Object* HubDocument(Hub& hub) {
        WriteBytes(dir_ + "/plan.vhub", "hub");
        OBJ_Object* storage = fileStorage(dir_, "plan.vhub");
        OBJ_Object* doc = DOC_CreateNewDocument("plan");
        ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(storage));
        hub.resource = DOC_CreateDynaResource(HubCall, &hub);
        ISL_SetProperty(doc, DOC_PROP_DYNA_RESOURCE, VXLPARAM(hub.resource));  // the document takes the reference
        return doc;
    }
    static OBJ_Object* Content(OBJ_Object* layer) { return getp<OBJ_Object>(layer, DOC_PROP_EDIT_DATA); }
};

TEST_F(DocDynaTest, PagesAreBuiltOneAtATimeAndContentIsAskedForOnEachRead) {
    Hub hub;
    OBJ_Object* doc = HubDocument(hub);
    EXPECT_TRUE(inMemory(doc).empty());
    os::journal::Clear();
    int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(MSG_MODE_SHOW);
    OBJ_Object* first = OBJ_GetFirstChildTrace(doc, VX_HERE);
    MSG_ChangeMode(mode);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(inMemory(doc).size(), 1u) << "only the first page is built";
    // The first page is read under a progress box naming the file, closed when it is built.
    std::vector<os::journal::Entry> progress = os::journal::Of("progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().text.rfind("301 show plan.vhub\n ", 0), 0u) << progress.front().text;
    EXPECT_EQ(progress.back().text, "301 end");
    EXPECT_EQ(SEL_UPDATE_GetStart(), nullptr);
    char id[128] = {};
    COM_MakeID("plan.vhub", id);
    EXPECT_EQ(std::string(getp<char>(first, 100)), std::string(id) + " p1") << "the file's id, completed by the hub";
    OBJ_Object* second = OBJ_GetNextSiblingTrace(first, VX_HERE);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(inMemory(doc).size(), 2u);
    EXPECT_EQ(get(second, 146), 1);
    OBJ_Object* third = OBJ_GetNextSiblingTrace(second, VX_HERE);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(OBJ_GetNextSiblingTrace(third, VX_HERE), nullptr) << "the hub has no fourth page";
    EXPECT_EQ(inMemory(doc).size(), 3u);

    OBJ_Object* layer = OBJ_GetFirstChildTrace(second, VX_HERE);
    ASSERT_NE(layer, nullptr);
    int before = hub.ops[DOC_DYNA_CONTENT];
    OBJ_Object* c = Content(layer);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Content(layer), c) << "the hub answers from its own store";
    EXPECT_EQ(hub.ops[DOC_DYNA_CONTENT] - before, 2) << "one content call per read";
    EXPECT_EQ(c, hub.content[1]);
    EXPECT_EQ(DOC_DynaGetExternalDoc(layer), 77);
    EXPECT_EQ(DOC_DynaGetAntiAliasLevel(layer), 4);
    EXPECT_EQ(DOC_DynaUnloadPDDoc(first), -4010) << "a page holds no page reference";

    // A callback that throws: no content, message 2708, and the document goes on working.
    hub.throwOnContent = true;
    EXPECT_EQ(Content(layer), nullptr);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 2708);
    hub.throwOnContent = false;
    EXPECT_EQ(Content(layer), c);

    // The plug-in calling back into the same resource while it runs is refused.
    hub.reenter = true;
    EXPECT_EQ(Content(layer), c);
    EXPECT_EQ(hub.reentered, -1);
    hub.reenter = false;

    EXPECT_EQ(hub.ops[DOC_DYNA_RELEASE], 0);
    destroy(doc);
    EXPECT_EQ(hub.ops[DOC_DYNA_RELEASE], 1) << "the context goes once, at the last release";
}

} // namespace
