// Vector element ids of a layer and user attribute lists.
#include "docfixture.h"

#include "isl_user_attributes.h"

namespace {

// Names front to back.
std::vector<std::string> names(OBJ_Object* list) {
    std::vector<std::string> v;
    auto* r = static_cast<vx::doc::UserAttributeList*>(OBJ_PrivateDataTrace(list, VX_HERE));
    for (vx::doc::UserAttribute* e = r->head; e; e = e->next) v.push_back(e->name);
    return v;
}

struct Elements {
    std::vector<int> storage = std::vector<int>(5000);
    VXLPARAM operator[](size_t i) { return VXLPARAM(&storage[i]); }
};

TEST_F(DocTest, ElementIdsFillBlocksAndReuseFreedIds) {
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    Elements e;
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 0, e[0]), 1);
    for (int i = 1; i < 2047; i++) ASSERT_EQ(ELS_Func(layer, ELS_SET_ID, 0, e[i]), i + 1);
    // The 2,048th element opens the second block.
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 0, e[2047]), 2048);
    EXPECT_EQ(ELS_Func(layer, ELS_FIND_ID, 2048, 0), e[2047]);
    EXPECT_EQ(ELS_Func(layer, ELS_GET_ID, 0, e[2047]), 2048);
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 0, e[2048]), 2049);

    // A freed id is handed out again.
    EXPECT_EQ(ELS_Func(layer, ELS_FREE_ID, 0, e[4]), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_GET_ID, 0, e[4]), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_FIND_ID, 5, 0), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 0, e[3000]), 5);
    // A taken id is refused and keeps its element.
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 7, e[3001]), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_FIND_ID, 7, 0), e[6]);
    // Dropping an id by giving it no element.
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 7, 0), 7);
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 0, e[3001]), 7);
    // Id 0 and ids out of range name nothing; an id far away opens its own block.
    EXPECT_EQ(ELS_Func(layer, ELS_FIND_ID, 0, 0), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_FIND_ID, -3, 0), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, -3, e[3002]), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_SET_ID, 100000, e[3002]), 100000);
    EXPECT_EQ(ELS_Func(layer, ELS_GET_ID, 0, 0), 0);
    EXPECT_EQ(ELS_Func(layer, 11, 0, 0), 0);
    OBJ_Object* page = DOC_CreateNewPage();
    EXPECT_EQ(ELS_Func(page, ELS_SET_ID, 0, e[0]), 0);
    destroy(page);
    destroy(layer);
}

int g_elements[3];
void threeElements(OBJ_Object*, void (*proc)(void*, void*), void* user) {
    for (int& e : g_elements) proc(&e, user);
}

TEST_F(DocTest, NumberingGivesIdsOnlyToElementsWithout) {
    vx::later::Elements s{};
    s.enumerateElements = threeElements;
    vx::later::Set(s);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(ELS_Func(layer, ELS_SET_ID, 40, VXLPARAM(&g_elements[1])), 40);
    EXPECT_EQ(ELS_Func(layer, ELS_NUMBER_ALL, 0, 0), 0);
    EXPECT_EQ(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(&g_elements[0])), 1);
    EXPECT_EQ(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(&g_elements[1])), 40);
    EXPECT_EQ(ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(&g_elements[2])), 2);
    destroy(layer);
}

TEST_F(DocTest, UserAttributesMatchAnyCaseAndCopyInReverse) {
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_EQ(ISL_SetUserAttribute(page, "Colour", 4, "red"), 0);
    int32_t size = 0;
    EXPECT_STREQ(static_cast<char*>(ISL_GetUserAttribute(page, "COLOUR", &size)), "red");
    EXPECT_EQ(size, 4);
    ASSERT_EQ(ISL_SetUserAttribute(page, "colour", 6, "green"), 0);
    EXPECT_STREQ(static_cast<char*>(ISL_GetUserAttribute(page, "Colour", &size)), "green");
    EXPECT_EQ(ISL_GetUserAttributeSize(page, "colour"), 6);
    // Size 0 deletes.
    ASSERT_EQ(ISL_SetUserAttribute(page, "COLOUR", 0, "x"), 0);
    EXPECT_EQ(ISL_GetUserAttribute(page, "colour", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ISL_DeleteUserAttribute(page, "never"), 0);

    // The reserved name, spelt exactly, belongs to the engine-wide list only.
    EXPECT_EQ(ISL_SetUserAttribute(page, "UserID", 3, "me"), -1);
    EXPECT_EQ(ISL_SetUserAttribute(page, "userid", 3, "me"), 0);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    OBJ_Object* saved = sys->userAttributes;
    OBJ_Object* systemList = ISL_CreateUserAttributeList();
    sys->userAttributes = systemList;
    EXPECT_EQ(ISL_SetUserAttribute(nullptr, "UserID", 3, "me"), 0);
    EXPECT_STREQ(static_cast<char*>(ISL_GetUserAttribute(systemList, "userID", nullptr)), "me");

    // Copies hold the entries in reverse order and leave the reserved one out.
    OBJ_Object* list = ISL_CreateUserAttributeList();
    for (const char* n : {"C", "B", "A"}) ISL_SetUserAttribute(list, n, 2, n);
    ISL_SetUserAttribute(systemList, "Z", 2, "z");
    OBJ_Object* copy = OBJ_CopyObjectTrace(list, VX_HERE);
    ASSERT_NE(copy, nullptr);
    OBJ_Object* again = ISL_CopyUserAttributeList(copy);
    EXPECT_STREQ(static_cast<char*>(ISL_GetUserAttribute(copy, "a", nullptr)), "A");
    EXPECT_EQ(ISL_CopyUserAttributeList(page), nullptr);
    OBJ_Object* systemCopy = ISL_CopyUserAttributeList(systemList);
    EXPECT_EQ(ISL_GetUserAttribute(systemCopy, "UserID", nullptr), nullptr);
    EXPECT_NE(ISL_GetUserAttribute(systemCopy, "Z", nullptr), nullptr);
    EXPECT_EQ(names(list), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(names(copy), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(names(again), (std::vector<std::string>{"A", "B", "C"}));
    destroy(systemCopy);
    destroy(again);
    destroy(copy);
    destroy(list);
    sys->userAttributes = saved;
    destroy(systemList);

    // Without a list nothing is stored or read.
    ASSERT_EQ(set(page, DOC_PROP_USER_ATTRIBUTES, 0), 0);
    EXPECT_EQ(ISL_SetUserAttribute(page, "a", 2, "b"), -1);
    EXPECT_EQ(ISL_GetUserAttribute(page, "a", nullptr), nullptr);
    EXPECT_EQ(ISL_DeleteUserAttribute(page, "a"), -1);
    destroy(page);
}

} // namespace
