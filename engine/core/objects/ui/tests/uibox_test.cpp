// Button boxes from the configuration (reading order, sizes that follow the buttons,
// layout in rows and groups, definitions and their editing) and the resource slots with
// their fallbacks, the external bundle read as data.
#include "os/bitmap.h"
#include "os/resource.h"
#include "objects/ui/tests/uicfgtest.h"
#include "vx/rmm.h"

using namespace uitest;
namespace res = os::resource;

namespace {

// Three boxes that are compiled once for each test and read back by the engine. The first two hold
// the same buttons and differ in their edge, so their layouts can be compared; the third has no
// buttons and is filled by a test. Tags 22 and 23 give the button width and height, 28 the gap
// between buttons, 31 the extra gap between groups and 34 the margin. Tag 53 puts the third button
// into group 1, apart from the two before it.
constexpr char kBoxes[] = R"(
section box
  10 1
  11 "Ribbon"
  12 3
  22 24
  23 22
  28 1
  31 4
  34 2
  24 30        # size 2 only
  button
    50 1025
  end
  button
    50 1026
  end
  button
    50 1028
    53 1
  end
end
section box
  10 2
  12 1
  22 24
  23 22
  28 1
  31 4
  34 2
  button
    50 1025
  end
  button
    50 1026
  end
  button
    50 1028
    53 1
  end
end
section box
  10 3
end
)";

class Boxes : public UiConfig {
protected:
    // The base SetUp runs first because the paths and fake_ used below come from it. The text then
    // takes the full way through the real compiler and the engine's reader.
    void SetUp() override {
        UiConfig::SetUp();
        ASSERT_EQ(Compile(kBoxes, Path("conf/my.src"), fake_.configured), 0);
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
    }
    // Searches by key, property 1, because the position in the list differs from the order in the
    // source. The result is null when no box has the key.
    static OBJ_Object* Box(int32_t key) {
        OBJ_Object* list = CFG_GetButtonBoxes();
        for (int32_t i = 0; i < OBJ_ListGetCountTrace(list, VX_HERE); ++i) {
            OBJ_Object* b = OBJ_ListGetObjectTrace(list, i, VX_HERE);
            if (CFG_GetButtonBoxProperty(b, 1) == key) return b;
        }
        return nullptr;
    }
    // Property 5 of a box is its button list. The button sizes are fetched too but dropped, as the
    // layout tests compare positions.
    static std::vector<std::pair<int32_t, int32_t>> Places(int32_t key) {
        std::vector<std::pair<int32_t, int32_t>> v;
        OBJ_Object* buttons = reinterpret_cast<OBJ_Object*>(CFG_GetButtonBoxProperty(Box(key), 5));
        for (int32_t i = 0; i < OBJ_ListGetCountTrace(buttons, VX_HERE); ++i) {
            int32_t x, y, w, h;
            CFG_GetButtonLoc(OBJ_ListGetObjectTrace(buttons, i, VX_HERE), &x, &y, &w, &h);
            v.push_back({x, y});
        }
        return v;
    }
    // The first number of a definition is the count of those after it, and it stays in the result.
    // A box without buttons gives {0}, while an unknown key gives an empty vector. The array
    // belongs to the caller, so it is copied and then freed with RMM_Free.
    static std::vector<int32_t> Definition(int32_t key) {
        int32_t* d = CFG_GetBoxDefinition(key);
        if (!d) return {};
        std::vector<int32_t> v(d, d + 1 + d[0]);
        RMM_Free(d);
        return v;
    }
};

TEST_F(Boxes, ReadInReverseOrderWithSizesFromTheirButtons) {
    OBJ_Object* list = CFG_GetButtonBoxes();
    ASSERT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 3);
    // The box written last comes first, so key 3 is at index 0 and key 1 at index 2.
    EXPECT_EQ(CFG_GetButtonBoxProperty(OBJ_ListGetObjectTrace(list, 0, VX_HERE), 1), 3);
    EXPECT_EQ(CFG_GetButtonBoxProperty(OBJ_ListGetObjectTrace(list, 2, VX_HERE), 1), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(CFG_GetButtonBoxProperty(Box(1), 2)), "Ribbon");
    EXPECT_EQ(CFG_GetButtonBoxProperty(Box(1), 6), 1);
    EXPECT_EQ(CFG_GetButtonBoxProperty(Box(1), 99), 0);
    int32_t dock, x, y, w, h;
    ASSERT_EQ(CFG_GetButtonBoxLoc(Box(1), &dock, &x, &y, &w, &h), 0);
    EXPECT_EQ(dock, 3);
    // The width adds up as 24 + 2 * 2 + 2 = 30. At a horizontal edge the height follows the same
    // sum: 22 + 2 * 2 + 2 = 28.
    EXPECT_EQ(w, 30) << "button width 24 and margin 2 at a vertical edge";
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    ASSERT_EQ(CFG_GetButtonBoxLoc(Box(2), &dock, &x, &y, &w, &h), 0);
    EXPECT_EQ(h, 28);
    EXPECT_EQ(CFG_GetButtonBoxLoc(nullptr, &dock, &x, &y, &w, &h), -1);
}

TEST_F(Boxes, LayoutInRowsAndGroups) {
    // Null lays out all the boxes. In box 2 the steps are 3 + 24 + 1 = 28 and 28 + 24 + 1 + 4 =
    // 57; in box 1 they run downwards with the height, 2 + 22 + 1 = 25 and 25 + 22 + 1 + 4 = 52.
    CFG_CalculateButtonPositions(nullptr);
    // Docked at a horizontal edge: one row, the group gap before the third button.
    EXPECT_EQ(Places(2), (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {28, 2}, {57, 2}}));
    // At a vertical edge: a row for each button, the group gap before the third.
    EXPECT_EQ(Places(1), (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {2, 25}, {2, 52}}));
    // Placed buttons stay; a reset places them again.
    EXPECT_EQ(CFG_CalculateButtonPositions(Box(2)), 3);
    EXPECT_EQ(CFG_ResetButtonPositions(2), 0);
    EXPECT_EQ(Places(2)[2], (std::pair<int32_t, int32_t>{57, 2}));
    EXPECT_EQ(CFG_ResetButtonPositions(9), -1);
    // A new button size reads the sizes of that size again.
    EXPECT_EQ(CFG_ResizeButtonBoxes(2), 0);
    int32_t dock, x, y, w, h;
    CFG_GetButtonBoxLoc(Box(1), &dock, &x, &y, &w, &h);
    // With size 2 the margin counts as 0, so the sum is 30 + 0 + 2 = 32.
    EXPECT_EQ(w, 32) << "button width 30 of size 2, no margin given for it";
    EXPECT_EQ(CFG_ResizeButtonBoxes(4), -1);
}

TEST_F(Boxes, DefinitionsAndEditing) {
    // -2 marks the change of group and is counted like a command, hence 4 for three buttons.
    EXPECT_EQ(Definition(2), (std::vector<int32_t>{4, 1025, 1026, -2, 1028}));
    // State 4 hides the command. It drops out of the definition but stays in the box, which is why
    // the next check answers 0 and not the -1 of a command that is not there.
    fake_.Get(1026).state = 4;
    EXPECT_EQ(Definition(2), (std::vector<int32_t>{3, 1025, -2, 1028}));
    EXPECT_EQ(CFG_IsCommandInBox(2, 1026), 0);
    EXPECT_EQ(CFG_IsCommandInBox(2, 1025), 1);
    EXPECT_EQ(CFG_IsCommandInBox(2, 4242), -1);
    fake_.Get(1026).state = 1;
    EXPECT_EQ(Definition(3), (std::vector<int32_t>{0}));
    // No box has key 7, so the result is null, unlike the {0} of the empty box 3.
    EXPECT_EQ(CFG_GetBoxDefinition(7), nullptr);

    // Separators: only between buttons of one group; joining takes the neighbour's group.
    EXPECT_EQ(CFG_AddButtonSeparator(2, 1028, -3), -1);
    EXPECT_EQ(CFG_DeleteButtonSeparator(2, 1028, -3), 0);
    EXPECT_EQ(Definition(2), (std::vector<int32_t>{3, 1025, 1026, 1028}));
    EXPECT_EQ(CFG_AddButtonSeparator(2, 1026, -3), 0);
    EXPECT_EQ(Definition(2), (std::vector<int32_t>{4, 1025, -2, 1026, 1028}));
    // 1026 and 1028 are now in one group, so there is no separator after 1026 to delete.
    EXPECT_EQ(CFG_DeleteButtonSeparator(2, 1026, -4), -1);

    // Places are given by a neighbour with -3 or -4, or without one by -1 for the start and -2 for
    // the end. An unknown neighbour such as 9999, or a place such as 7, is refused. The new
    // command takes its neighbour's group: 1030 stands right of 1026 with no separator between
    // them.
    EXPECT_EQ(CFG_AddCommandToBox(2, 1030, 1026, -4), 0);
    EXPECT_EQ(CFG_AddCommandToBox(2, 1030, 0, -2), -1) << "already there";
    EXPECT_EQ(CFG_AddCommandToBox(2, 1031, 9999, -3), -1);
    EXPECT_EQ(CFG_AddCommandToBox(2, 1031, 0, 7), -1);
    EXPECT_EQ(CFG_AddCommandToBox(2, 1024, 0, -1), 0);
    EXPECT_EQ(Definition(2), (std::vector<int32_t>{6, 1024, 1025, -2, 1026, 1030, 1028}));
    EXPECT_EQ(CFG_DeleteCommandFromBox(2, 1030), 0);
    EXPECT_EQ(CFG_DeleteCommandFromBox(2, 1030), -1);

    const int32_t ids[] = {1, 2, -2, 3, -2, -2, 4};
    EXPECT_EQ(CFG_SetBoxDefinition(3, ids, 7), 0);
    // The two separators in a row shrink to one, so seven entries become six.
    EXPECT_EQ(Definition(3), (std::vector<int32_t>{6, 1, 2, -2, 3, -2, 4}));
    EXPECT_EQ(CFG_AddCommandToBox(3, 5, 0, -2), 0);
    EXPECT_EQ(Definition(3).back(), 5);
    EXPECT_EQ(CFG_SetBoxDefinition(8, ids, 7), -1);
}

class Slots : public UiConfig {
protected:
    // A handle that cannot be described fails the test but still returns a default Info, so the
    // checks after it go on running.
    static res::Info Picture(VXHANDLE h) {
        res::Info i;
        EXPECT_TRUE(res::Describe(h, &i));
        return i;
    }
};

TEST_F(Slots, TablesAndTheirDefaults) {
    struct Row {
        int32_t (*get)(int32_t);
        int32_t slot, id;
    } rows[] = {
        {CFG_GetDefaultCursorID, 100, 100}, {CFG_GetDefaultCursorID, 130, 128}, {CFG_GetDefaultCursorID, 128, 129},
        {CFG_GetDefaultCursorID, 133, 133}, {CFG_GetDefaultCursorID, 112, 0},   {CFG_GetDefaultIconID, 538, 538},
        {CFG_GetDefaultIconID, 539, 540},   {CFG_GetDefaultIconID, 547, 548},   {CFG_GetDefaultIconID, 548, 0},
        {CFG_GetDefaultBitmapID, 808, 808}, {CFG_GetBitmapID, 831, 831},        {CFG_GetBitmapID, 900, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.get(r.slot), r.id) << r.slot;
    const std::pair<int32_t, uint32_t> hotspots[] = {{1, 200}, {5, 279}, {9, 272}, {27, 221}, {39, 228},
                                                     {54, 237}, {77, 273}, {100, 261}, {101, 300}, {130, 329},
                                                     {0, 0}, {131, 0}};
    for (auto [slot, id] : hotspots) EXPECT_EQ(CFG_GetDefaultHotspotID(slot), id) << slot;
    // Hotspot slots run from 1 to 130. Setting slot 131 leaves nothing behind, and neither does
    // setting cursor slot 999.
    EXPECT_EQ(CFG_SetHotspotResourceID(131, 7), 131);
    EXPECT_EQ(CFG_GetHotspotID(131), 0u);
    CFG_SetCursorID(999, 5);
    EXPECT_EQ(CFG_GetCursorID(999), 0);
}

TEST_F(Slots, LoadersFallBackToTheBuiltInPicture) {
    // A bundle of pictures in the engine folder, named by the configuration.
    std::vector<uint8_t> bundle = res::BuildBundle({{{res::RT_ICON, 4500}, {1, 2, 3}}});
    WriteAll(fake_.engine + "/skin.vxr", std::string(bundle.begin(), bundle.end()));
    ASSERT_EQ(Compile("resources \"skin.vxr\"\n"
                      "section cursors\n  20 5000\nend\n"
                      "section icons\n  20 450\n  21 4500\n  22 4501\nend\n"
                      "section hotspots\n  200 7\n  3 4600\nend\n",
                      Path("conf/my.src"), fake_.configured),
              0);
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    // Tag 20 is the first slot of both sections: cursor slot 100 and icon slot 500, so tags 21 and
    // 22 reach icon slots 501 and 502.
    EXPECT_EQ(CFG_GetCursorID(100), 5000);
    EXPECT_EQ(CFG_GetIconID(500), 450);

    res::Info i = Picture(RES_LoadCursor(100));   // 5000: not in the bundle
    EXPECT_EQ(i.source, vx::ui::CoreModule());
    EXPECT_EQ(i.id, 100u);
    EXPECT_EQ(Picture(RES_LoadIcon(500)).id, 500u);   // 450 lies outside the icons' range
    i = Picture(RES_LoadIcon(501));
    // The source tells the bundle's picture from a built-in one, as this icon does not come from
    // the core module.
    EXPECT_NE(i.source, vx::ui::CoreModule());
    EXPECT_EQ(i.id, 4500u);
    EXPECT_EQ(Picture(RES_LoadIcon(502)).id, 502u);
    EXPECT_EQ(Picture(RES_LoadHotspotIcon(3)).id, 202u);
    EXPECT_EQ(RES_LoadHotspotIcon(0), 0u);
    EXPECT_EQ(RES_LoadHotspotIcon(131), 0u);
    EXPECT_EQ(Picture(RES_LoadOldHotspotIcon(3, 1)).id, 313u);
    EXPECT_EQ(RES_LoadOldHotspotIcon(10, 1), 0u);
    EXPECT_EQ(RES_LoadOldHotspotIcon(3, 3), 0u);
    EXPECT_EQ(Picture(RES_LoadCursor(195)).id, uint32_t(res::IDC_ARROW));
    EXPECT_EQ(Picture(RES_LoadApplicationIcon()).id, 536u);
    // The height comes before the width in this call.
    i = Picture(RES_LoadIconEx(538, 48, 24));
    EXPECT_EQ(i.id, 538u);
    EXPECT_EQ(i.width, 24);
    EXPECT_EQ(i.height, 48);
    EXPECT_NE(RES_LoadBitmap(808), 0u);

    // A library that does not load keeps the one in use; code is never loaded as a bundle.
    EXPECT_EQ(RES_LoadExternResource((fake_.engine + "/missing.vxr").c_str()), -1);
    EXPECT_EQ(RES_LoadExternResource((std::string(VX_ENGINE_DIR) + "/VX_OS.so").c_str()), -1);
    EXPECT_EQ(RES_LoadExternResource(""), -1);
    EXPECT_EQ(Picture(RES_LoadIcon(501)).id, 4500u);
    EXPECT_EQ(RES_FreeExternResource(), 1);
    EXPECT_EQ(RES_FreeExternResource(), 0);
    // The configuration still names 4500 for this slot, but once the bundle is freed the built-in
    // icon is used again.
    EXPECT_EQ(Picture(RES_LoadIcon(501)).id, 501u);

    int32_t external = -1;
    EXPECT_EQ(RES_LoadSplashScreen(nullptr), 0u);
    EXPECT_NE(RES_LoadSplashScreen(&external), 0u);
    // The flag starts at -1, so 0 was written by the call and marks the picture as built in.
    EXPECT_EQ(external, 0);
}

TEST_F(Slots, ButtonBitmapsFollowTheButtonSize) {
    // Gives -1 both for a zero handle and for one that is no bitmap, so neither can pass for a
    // width.
    auto width = [](VXHANDLE b) {
        os::bitmap::BitmapObject o;
        return b && os::bitmap::GetObject(b, &o) ? o.width : -1;
    };
    fake_.Get(1025).props[13] = 2001;   // size 1
    fake_.Get(1025).props[12] = 900;    // size 2: the grey background, 24 wide
    EXPECT_EQ(width(RES_LoadButtonBitmap(1025)), 16);
    // The setting is looked up again at each load, so the next call follows it without a new read
    // of the configuration.
    fake_.settings["User Interface Preferences/Button Size"] = 2;
    EXPECT_EQ(width(RES_LoadButtonBitmap(1025)), 24);
    fake_.settings["User Interface Preferences/Button Size"] = 3;
    EXPECT_EQ(RES_LoadButtonBitmap(1025), 0u) << "no bitmap for size 3";
    // The button size is still 3 here; the grey background does not need a bitmap of that size.
    EXPECT_NE(RES_LoadGrayButtonBitmap(), 0u);
    fake_.settings["User Interface Preferences/Button Graying"] = 0;
    EXPECT_EQ(RES_LoadGrayButtonBitmap(), 0u);
}

TEST_F(Slots, ResourceNamesLeadingOutOfTheEngineFolderAreRefused) {
    std::vector<uint8_t> bundle = res::BuildBundle({{{res::RT_ICON, 4500}, {1}}});
    std::filesystem::create_directories(dir_ + "/elsewhere");
    // A real bundle with icon 4500 lies in this folder, so the fallback to 501 below does not come
    // from an icon missing in it.
    WriteAll(dir_ + "/elsewhere/skin.vxr", std::string(bundle.begin(), bundle.end()));
    for (const char* name : {"../elsewhere/skin.vxr", "/tmp/skin.vxr", "..\\elsewhere\\skin.vxr"}) {
        SCOPED_TRACE(name);
        Bytes b;
        // The file is put together by hand because the compiler does not accept a resource name
        // with a path.
        b.Text(80, name).Open(118).Short(21, 4500).Tag(8, 0);
        WriteAll(fake_.configured, b.b);
        Reset();
        // The name is refused, but the rest of the configuration is still read and the result is
        // 0.
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
        EXPECT_EQ(Picture(RES_LoadIcon(501)).id, 501u);
    }
}

} // namespace
