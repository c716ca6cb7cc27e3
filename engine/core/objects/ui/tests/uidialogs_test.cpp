/*
 * Checks the dialog templates held in the core module's resources, first as parsed data and then
 * by running one of them. Load turns a resource name into a parsed template, whose control ids,
 * font and texts are compared with a table. CropProc ends the crop dialog with a number that tells
 * which button was pressed. An answer is queued before the dialog opens; without one, the run ends
 * through the default button.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/window.h"

namespace {

// Failures are recorded without stopping: a missing resource leaves the data null, the parser is
// not called, and an empty template comes back.
os::dialog::Template Load(const std::string& name) {
    os::dialog::Template t;
    os::Handle res = os::resource::Find(vx::ui::CoreModule(), os::resource::RT_DIALOG, name);
    EXPECT_NE(res, 0u) << name;
    size_t size = 0;
    const uint8_t* data = res ? os::resource::Lock(res, &size) : nullptr;
    EXPECT_TRUE(data && os::dialog::ParseTemplate(data, size, &t)) << name;
    os::resource::Free(res);
    return t;
}

// Keeps the template's order, so the comparison covers the sequence of the controls too.
std::vector<uint32_t> Ids(const os::dialog::Template& t) {
    std::vector<uint32_t> ids;
    for (const auto& i : t.items) ids.push_back(i.id);
    return ids;
}

intptr_t CropProc(os::window::HWND dlg, uint32_t m, uintptr_t wp, intptr_t) {
    if (m == os::dialog::WM_INITDIALOG) return 1;
    if (m != os::window::WM_COMMAND) return 0;
    // The low 16 bits carry the control id. Button 1 ends with 2, button 1031 with 1 and button 2
    // with 0.
    switch (wp & 0xFFFF) {
    case 1: os::dialog::EndDialog(dlg, 2); return 1;
    case 2: os::dialog::EndDialog(dlg, 0); return 1;
    case 1031: os::dialog::EndDialog(dlg, 1); return 1;
    default: return 0;
    }
}

} // namespace

TEST(CoreDialogs, TemplatesAreInTheCoreResourcesWithTheirControls) {
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"CropVerify", {1030, 1, 2, 1031, 9}},
        {"MOVEVERIFY", {1051, 1, 2, 1050, 9}},
        {"Deskew", {136, 131, 135, 134, 132, 133, 1, 2, 9}},
        {"LayersWin", {1040}},
        {"SELECTLAYERS", {1025, 1023, 1022, 1, 2, 9, 1021, 1024}},
        {"CHANGEACTIVELAYER", {650, 1, 2, 9, 651, 652, 653}},
        {"SelectColourPopup", {661}},
        {"REMOVELAYERS", {161, 160, 1, 2, 9}},
    };
    for (const Case& c : cases) {
        os::dialog::Template t = Load(c.name);
        EXPECT_EQ(Ids(t), c.ids) << c.name;
        EXPECT_EQ(t.face, "MS Sans Serif") << c.name;
        EXPECT_EQ(t.pointSize, 8) << c.name;
        // Templates carry no texts: the dialogs set them from messages.
        EXPECT_TRUE(t.caption.empty()) << c.name;
        for (const auto& i : t.items) EXPECT_TRUE(i.text.empty()) << c.name << " " << i.id;
    }
    // Another spelling of "LayersWin" above: names are found whatever their letter case.
    os::dialog::Template layers = Load("LAYERSWIN");
    EXPECT_EQ(layers.className, "Vexilor:LayersClass");
    EXPECT_EQ(layers.x, 5);
    EXPECT_EQ(layers.cy, 66);
    // The low half of a style word holds the flags particular to the control class; the general
    // window flags above are masked off.
    EXPECT_EQ(layers.items[0].style & 0xFFFF,
              uint32_t(os::window::LBS_NOTIFY | os::window::LBS_OWNERDRAWFIXED | os::window::LBS_NOINTEGRALHEIGHT |
                       os::window::LBS_EXTENDEDSEL));
}

TEST(CoreDialogs, CropVerifyRunsFromTheCoreResources) {
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1031));
    EXPECT_EQ(os::dialog::DialogBoxParam(vx::ui::CoreModule(), "CropVerify", 0, CropProc, 0), 1);
    // Unanswered, the default button crops.
    EXPECT_EQ(os::dialog::DialogBoxParam(vx::ui::CoreModule(), "CROPVERIFY", 0, CropProc, 0), 2);
    EXPECT_EQ(os::window::WindowCount(), 0u);
}
