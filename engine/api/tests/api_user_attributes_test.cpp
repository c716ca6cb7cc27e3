// User attributes through the engine API, the block data scans, and selecting vector objects
// in the window that shows them.
#include "vector_fixture.h"

#include "os/window.h"
#include "vx/api_notify.h"

namespace {

using namespace vectortest;

// Covers user attributes at two levels: the plain scans that cut names and values out of block
// data text, and the IMPL calls that store, read and delete attributes on objects in a window. The
// scans take a string and a caller's buffer and need no document. The window tests call Prepare
// first, which gives them the document, window, page and layer they address by id. The last test
// selects a vector object and follows the effects on the active tool, the element's flags and a
// registered listener window.
TEST(ApiBlockScans, NamesAndAttributeValues) {
    struct Case {
        const char* data;
        const char* names;
    } names[] = {
        {"Block Name:A;Block Insert Handle:1F;X=1;", "Block Name:A;Block Insert Handle:1F;"},
        {"Block Name:A;Block Insert Handle:1F;TAG=1;Block Name:B;Block Insert Handle:20;",
         "Block Name:A;Block Insert Handle:1F;Block Name:B;Block Insert Handle:20;"},
        {"Block Name:A;Block Insert Handle:1F;Block Name:B;no handle", "Block Name:A;Block Insert Handle:1F;"},
        {"Block Name:A;Block Insert Handle:1F", ""},   // no ';' after the handle: the scan ends
        {"nothing here", ""},
        {"", ""},
    };
    char out[2048];
    for (const Case& c : names) {
        // The returned count is the length of the text without its terminator.
        EXPECT_EQ(API_BlockNamesFromData(c.data, out, sizeof out), strlen(c.names)) << c.data;
        EXPECT_STREQ(out, c.names) << c.data;
    }
    // The work buffer holds 1,024 bytes: entries that would pass it are left out.
    std::string many;
    // An entry is 33 characters plus the number and a ';', so 35 to 37. The 200 entries come to
    // 7,290 characters, far past the work buffer.
    for (int i = 0; i < 200; ++i) many += "Block Name:N;Block Insert Handle:" + std::to_string(i) + ";";
    const size_t n = API_BlockNamesFromData(many.c_str(), out, sizeof out);
    // out has room for 2,048, so a result below 1,024 comes from the work buffer's limit. The
    // closing ';' shows that the last entry is whole.
    EXPECT_LT(n, 1024u);
    EXPECT_EQ(out[n - 1], ';');
    // The caller's room, by contrast, cuts inside an entry: 5 bytes take four characters and the
    // terminator.
    EXPECT_EQ(API_BlockNamesFromData(many.c_str(), out, 5), 4u);   // the caller's room
    EXPECT_EQ(API_BlockNamesFromData(nullptr, out, sizeof out), 0u);

    struct Value {
        const char* data;
        const char* tag;
        const char* value;
    } values[] = {
        {"Block Name:A;Block Insert Handle:1F;WIDTH;10;20;Block Name:B;", "WIDTH", "10;20;"},
        {"Block Name:A;WIDTH;10;20", "WIDTH", "10;"},
        {"Block Name:A;WIDTH", "WIDTH", ""},          // no ';' after the tag
        {"Block Name:A;HEIGHT;3;", "WIDTH", ""},     // no tag
        {"WIDTH;abc", "WIDTH", ""},                   // no ';' to end the value
    };
    for (const Value& v : values) {
        EXPECT_EQ(API_BlockAttributeFromData(v.data, v.tag, out, sizeof out), strlen(v.value)) << v.data;
        EXPECT_STREQ(out, v.value) << v.data;
    }
    char tag[64];
    // The tag is what stands between the fixed opening words and the closing stars; a name that
    // ends before a tag gives 0.
    EXPECT_EQ(API_BlockAttributeTag("*** DWG Block Attribute WIDTH ***", tag, sizeof tag), 5u);
    EXPECT_STREQ(tag, "WIDTH");
    EXPECT_EQ(API_BlockAttributeTag("*** DWG Block Attribute", tag, sizeof tag), 0u);
}

class ApiUserAttributes : public VectorWindowTest {};

TEST_F(ApiUserAttributes, ReadWriteAndDelete) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    const uint32_t layer = Id(layer_), doc = Id(doc_);
    ASSERT_EQ(IMPL_SetUserAttribute(layer, "Colour", 5, "green"), 0);
    char buf[256];
    uint16_t size = 0;
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Colour", 64, &size, buf), 0);
    EXPECT_STREQ(buf, "green");
    EXPECT_EQ(size, 5);
    // The room counts the terminator, so 5 bytes hold four letters. The result is 2, not 0, yet
    // the buffer and size are filled and usable.
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Colour", 5, &size, buf), 2);   // cut to four letters
    EXPECT_STREQ(buf, "gree");
    EXPECT_EQ(size, 4);
    // One space stands for empty.
    ASSERT_EQ(IMPL_SetUserAttribute(layer, "Blank", 1, " "), 0);
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Blank", 64, &size, buf), 0);
    EXPECT_STREQ(buf, "");
    // A document falls back to its first page and that page's first layer.
    OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(doc_, DOC_GET_FIRST_PAGE, 0, 0));
    // Stored on the first page's first child and read below through the document's id, which has
    // no "Deep" of its own set here.
    ASSERT_EQ(IMPL_SetUserAttribute(Id(OBJ_GetFirstChildTrace(first, VX_HERE)), "Deep", 2, "ok"), 0);
    EXPECT_EQ(IMPL_GetUserAttribute(doc, "Deep", 64, &size, buf), 0);
    EXPECT_STREQ(buf, "ok");
    // The system's own.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    if (!sys->userAttributes) sys->userAttributes = ISL_CreateUserAttributeList();   // made when read from a file
    // The id uint32_t(-1) names no object; it addresses the system settings' own list, which has
    // to exist by now.
    ASSERT_EQ(IMPL_SetUserAttribute(uint32_t(-1), "Sys", 3, "one"), 0);
    EXPECT_EQ(IMPL_GetUserAttribute(uint32_t(-1), "Sys", 64, &size, buf), 0);
    EXPECT_STREQ(buf, "one");
    EXPECT_EQ(IMPL_DeleteUserAttribute(uint32_t(-1), "Sys"), 0);
    EXPECT_EQ(IMPL_GetUserAttribute(uint32_t(-1), "Sys", 64, &size, buf), VN_ERR_FAILURE);

    // Block entries and values from the drawing readers' block data.
    const char data[] = "Block Name:DOOR;Block Insert Handle:2A;WIDTH;36;Block Name:WIN;Block Insert Handle:2B;";
    // sizeof counts the terminator, so 1 is taken off to pass the text's length.
    ASSERT_EQ(IMPL_SetUserAttribute(layer, "*** DWG Block Attribute Data ***", int16_t(sizeof data - 1), data), 0);
    // This name is never stored. The answer is worked out from the block data attribute set just
    // above, as are the tag values that follow.
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "*** DWG Block name ***", 256, &size, buf), 0);
    EXPECT_STREQ(buf, "Block Name:DOOR;Block Insert Handle:2A;Block Name:WIN;Block Insert Handle:2B;");
    EXPECT_EQ(size, strlen(buf));
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "*** DWG Block Attribute WIDTH ***", 64, &size, buf), 0);
    EXPECT_STREQ(buf, "36;");
    // A tag that is not in the block data is a success with an empty value, whereas a missing
    // plain attribute is VN_ERR_FAILURE.
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "*** DWG Block Attribute DEPTH ***", 64, &size, buf), 0);
    EXPECT_STREQ(buf, "");

    // Errors; a delete with an id that names nothing deletes nothing.
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Missing", 64, &size, buf), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "", 64, &size, buf), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Colour", 64, &size, nullptr), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetUserAttribute(Id(docwin_), "Colour", 64, &size, buf), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SetUserAttribute(layer, nullptr, 1, "x"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetUserAttribute(layer, "x", -1, "x"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_DeleteUserAttribute(99999, "Colour"), VN_ERR_INVALID_OBJECT);
    // Shows that the refused delete above left the layer's attribute in place.
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Colour", 64, &size, buf), 0);
    EXPECT_EQ(IMPL_DeleteUserAttribute(layer, ""), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_DeleteUserAttribute(layer, "Colour"), 0);
    EXPECT_EQ(IMPL_GetUserAttribute(layer, "Colour", 64, &size, buf), VN_ERR_FAILURE);
    // A window stands for its document.
    EXPECT_EQ(IMPL_SetUserAttribute(Id(docwin_), "OnDoc", 1, "d"), 0);
    // Read through the page's root object, because a get with the window's own id is refused, as
    // checked above.
    EXPECT_EQ(IMPL_GetUserAttribute(Id(OBJ_GetRootTrace(page_, VX_HERE)), "OnDoc", 64, &size, buf), 0);
}

TEST_F(ApiUserAttributes, SelectingTakesTheSelectToolAndTellsClients) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    const win::HWND list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    // The list box stands in as the client: a notification arrives as an added item, so its item
    // count is the number of notifications.
    ASSERT_EQ(API_RegisterSpecialAdvise(33, 0, list, 0, 4, 0), 0);
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    line->u.line.end = {X(1), X(1)};
    line->flags = EEL_FLAGS_VIS;
    const uint32_t id = Place(line);
    // Starting from another tool makes the change to tool 19 below the work of the selection.
    ASSERT_EQ(IMPL_SetActiveTool(Id(docwin_), 0, 4), 0);   // the line tool
    ASSERT_EQ(IMPL_SelectVectorObject(Id(layer_), id, 1), 0);
    int32_t tool = 0;
    ASSERT_EQ(IMPL_GetActiveTool(&tool, Id(docwin_), 0), 0);
    EXPECT_EQ(tool, 19);
    EXPECT_NE(EEL_FLAG_SEL(line->flags), 0u);
    EXPECT_EQ(win::SendMessage(list, win::LB_GETCOUNT, 0, 0), 1);
    // Selecting it again does nothing; deselecting tells nobody.
    EXPECT_EQ(IMPL_SelectVectorObject(Id(layer_), id, 1), 0);
    EXPECT_EQ(IMPL_SelectVectorObject(Id(layer_), id, 0), 0);
    EXPECT_EQ(EEL_FLAG_SEL(line->flags), 0u);
    // Still 1 after a repeated selection and a deselection, so neither sent a notification.
    EXPECT_EQ(win::SendMessage(list, win::LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(IMPL_SelectVectorObject(Id(layer_), 99999, 1), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SelectVectorObject(12345, id, 1), VN_ERR_INVALID_LAYER);
    // A layer of a page the window does not show.
    ASSERT_EQ(IMPL_GotoPage(Id(docwin_), 2), 0);
    EXPECT_EQ(IMPL_SelectVectorObject(Id(layer_), id, 1), VN_ERR_INVALID_LAYER);
    // Takes the same arguments as the registration, and comes before the window is destroyed so
    // that no registration is left for a dead window.
    API_UnregisterSpecialAdvise(33, 0, list, 0, 4, 0);
    win::DestroyWindow(list);
}

} // namespace
