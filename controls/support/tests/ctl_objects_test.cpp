// The default objects of an object id of 0.
#include <gtest/gtest.h>

#include "ctl_support.h"
#include "vx/obj.h"
#include "vx/sel.h"

namespace {

using namespace vx::ctl;

// Holds the library open for the length of a test and owns the object trees that the test builds.
class DefaultObjects : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(SEL_OpenLib(nullptr), 0); }
    void TearDown() override {
        // Only objects made without a parent are listed, so a page or layer is not destroyed
        // separately from its tree. This has to come before the library is closed.
        for (OBJ_Object* d : made_) OBJ_DestroyObjectTrace(d, __FILE__, __LINE__);
        SEL_CloseLib(0);
    }
    OBJ_Object* Make(int32_t type, OBJ_Object* parent) {
        void* priv = nullptr;
        OBJ_Object* o = OBJ_CreateObjectTrace(type, OBJ_CREATE_DOCUMENT, 0, &priv, __FILE__, __LINE__);
        // With a parent the new object is inserted below it; without one it becomes a root that
        // TearDown destroys.
        if (parent) OBJ_InsertObjectTrace(parent, nullptr, o, __FILE__, __LINE__);
        else made_.push_back(o);
        return o;
    }
    std::vector<OBJ_Object*> made_;
};

// DefaultObject goes down one step, to the only page, while SingleChildObject keeps going down
// through only children and ends at the layer.
TEST_F(DefaultObjects, OnePageDocumentGivesThePageOrItsOnlyLayer) {
    OBJ_Object* doc = Make(OBJ_TYPE_DOCUMENT, nullptr);
    OBJ_Object* page = Make(OBJ_TYPE_PAGE, doc);
    OBJ_Object* layer = Make(OBJ_TYPE_LAYER, page);
    EXPECT_EQ(DefaultObject(doc), page);
    EXPECT_EQ(SingleChildObject(doc), layer);
    EXPECT_EQ(DefaultObjectId(doc), OBJ_GetObjectIDTrace(page, __FILE__, __LINE__));
    EXPECT_EQ(SingleChildObjectId(doc), OBJ_GetObjectIDTrace(layer, __FILE__, __LINE__));
    EXPECT_NE(DefaultObjectId(doc), 0u);
}

TEST_F(DefaultObjects, SeveralPagesStopAtTheirParent) {
    OBJ_Object* doc = Make(OBJ_TYPE_DOCUMENT, nullptr);
    // The first page has a layer, yet neither routine may choose it: with two pages the descent
    // ends at the document.
    Make(OBJ_TYPE_LAYER, Make(OBJ_TYPE_PAGE, doc));
    Make(OBJ_TYPE_PAGE, doc);
    EXPECT_EQ(DefaultObject(doc), doc);
    EXPECT_EQ(SingleChildObject(doc), doc);
    OBJ_Object* lone = Make(OBJ_TYPE_DOCUMENT, nullptr);
    EXPECT_EQ(DefaultObject(lone), lone);
    EXPECT_EQ(SingleChildObject(lone), lone);
    EXPECT_EQ(DefaultObject(nullptr), nullptr);
    EXPECT_EQ(DefaultObjectId(nullptr), 0u);
}

TEST_F(DefaultObjects, IdsAndTypesOfObjectsAndOfNone) {
    OBJ_Object* doc = Make(OBJ_TYPE_DOCUMENT, nullptr);
    OBJ_Object* page = Make(OBJ_TYPE_PAGE, doc);
    const uint32_t id = IdOf(page);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ObjectOf(id), page);
    EXPECT_EQ(TypeOf(page), OBJ_TYPE_PAGE);
    EXPECT_EQ(TypeOf(doc), OBJ_TYPE_DOCUMENT);
    // None maps to none in each direction: a null object has id 0 and type 0, and id 0 gives a
    // null object.
    EXPECT_EQ(IdOf(nullptr), 0u);
    EXPECT_EQ(ObjectOf(0), nullptr);
    EXPECT_EQ(TypeOf(nullptr), 0);
}

} // namespace
