// Hotspots on a real edit layer: drawn at proportional coordinates, found by id, changed,
// activated between the bracketing notifications, and converted to and from vector ids.
#include "vector_fixture.h"

#include "os/window.h"
#include "vx/api_notify.h"

namespace {

using namespace vectortest;

class ApiHotspots : public VectorWindowTest {
protected:
    // Walks the group's member list and returns the first member whose type is not 96. The result
    // is null for a group that is empty or holds only that type.
    EEL_OBJECT* Drawn(EEL_OBJECT* hot) {
        for (EEL_OBJECT* m = hot->u.group.first; m; m = m->next)
            if (m->type != 96) return m;
        return nullptr;
    }
    // Computes the rectangle the expected positions are measured against: the view's work
    // rectangle, converted with the fixture's map into the coordinates stored in the vector
    // objects.
    MPL_Rect Basis() {
        const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS));
        MPL_Rect page{dsp->workRect[0], dsp->workRect[1], dsp->workRect[2], dsp->workRect[3]}, x{};
        MPL_PAGEtoWORKtoXWORK(&page, map_, &x);
        return x;
    }
    // A proportional coordinate counts hundred-thousandths of the rectangle's side. With x1 = 0
    // and x2 = 2000, p = 10000 gives 200. The signed difference keeps the formula right when y2
    // lies below y1.
    double At(const MPL_Rect& b, int32_t p, bool y) const {
        return y ? b.y1 + (b.y2 - b.y1) * (p / 100000.0) : b.x1 + (b.x2 - b.x1) * (p / 100000.0);
    }
};

TEST_F(ApiHotspots, EachObjectTypePlacedAndReadBack) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare(8));   // a layer kind that takes icons as well as lines and shapes
    const uint32_t w = Id(docwin_), layer = Id(layer_);
    const MPL_Rect b = Basis();
    // Placing takes the window's id, while the lookups further down take the layer's id. For a
    // line and a box the four numbers are two corner points.
    ASSERT_EQ(IMPL_PlaceHotspot(w, 4, "LINE", "d-line", 0, 10000, 20000, 30000, 40000), 0);
    ASSERT_EQ(IMPL_PlaceHotspot(w, 5, "BOX", "d-box", 0, 10000, 10000, 20000, 20000), 0);
    // A circle takes a centre and a radius, here 5000 / 100000 of the width, and an ellipse takes
    // a centre and two radii. For an icon the third number is the icon value, not a coordinate.
    ASSERT_EQ(IMPL_PlaceHotspot(w, 6, "CIRCLE", "d-circle", 0, 50000, 50000, 5000, 0), 0);
    ASSERT_EQ(IMPL_PlaceHotspot(w, 7, "ELLIPSE", "d-ellipse", 0, 50000, 50000, 8000, 4000), 0);
    ASSERT_EQ(IMPL_PlaceHotspot(w, 30, "ICON", "d-icon", 0, 70000, 70000, 12, 0), 0);
    std::vector<EEL_OBJECT*> hot = Members();
    // The members are indexed below in the order they were placed, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(hot.size(), 5u);
    for (EEL_OBJECT* g : hot) {
        EXPECT_EQ(g->type, uint32_t(EEL_TYPE_GROUP));
        EXPECT_NE(EEL_GROUP_HOT(g->u.group.groupFlags), 0u);
    }
    EEL_OBJECT* line = Drawn(hot[0]);
    // The type is asserted, not just expected, because the reads that follow pick one arm of the
    // object's union and mean nothing for another type.
    ASSERT_EQ(line->type, uint32_t(EEL_TYPE_LINE));
    EXPECT_NEAR(line->u.line.start.x, At(b, 10000, false), 1.0);
    EXPECT_NEAR(line->u.line.end.y, At(b, 40000, true), 1.0);
    EXPECT_EQ(Drawn(hot[1])->type, uint32_t(EEL_TYPE_BOX));
    EEL_OBJECT* circle = Drawn(hot[2]);
    ASSERT_EQ(circle->type, uint32_t(EEL_TYPE_CIRCLE));
    // The radius is a share of the width in both directions, so the circle stays round on a page
    // that is not square. The ellipse's vertical radius is a share of the height instead.
    const double r = (b.x2 - b.x1) * 0.05;
    EXPECT_NEAR(circle->u.ellipse.corner.x - circle->u.ellipse.centre.x, r, 1.0);
    EXPECT_NEAR(circle->u.ellipse.corner.y - circle->u.ellipse.centre.y, r, 1.0);
    EEL_OBJECT* ellipse = Drawn(hot[3]);
    ASSERT_EQ(ellipse->type, uint32_t(EEL_TYPE_ELLIPSE));
    EXPECT_NEAR(ellipse->u.ellipse.corner.y - ellipse->u.ellipse.centre.y, (b.y2 - b.y1) * 0.04, 1.0);
    EEL_OBJECT* icon = Drawn(hot[4]);
    ASSERT_EQ(icon->type, uint32_t(EEL_CLASS_ICON));
    EXPECT_EQ(icon->u.icon.iconValue, 12);

    // Data, icons and ids by the hotspot's id.
    const char* data = nullptr;
    ASSERT_EQ(IMPL_GetHotspotData(layer, "BOX", &data), 0);
    EXPECT_STREQ(data, "d-box");
    ASSERT_EQ(IMPL_SetHotspotData(layer, "BOX", "new"), 0);
    ASSERT_EQ(IMPL_GetHotspotData(layer, "BOX", &data), 0);
    EXPECT_STREQ(data, "new");
    EXPECT_EQ(IMPL_SetHotspotIcon(layer, "ICON", 130), 0);
    // Changing an icon accepts 130 and refuses 131 and 0. Placing one has a lower bound: the next
    // test has 101 refused.
    EXPECT_EQ(IMPL_SetHotspotIcon(layer, "ICON", 131), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetHotspotIcon(layer, "ICON", 0), VN_ERR_INVALID_PARAMETERS);
    // A colon is refused in an id. The hotspot keeps its old id after that, which is why the next
    // rename can still find BOX.
    EXPECT_EQ(IMPL_SetHotspotID(layer, "BOX", "A:B"), VN_ERR_FAILURE);
    ASSERT_EQ(IMPL_SetHotspotID(layer, "BOX", "SQUARE"), 0);
    EXPECT_EQ(IMPL_GetHotspotData(layer, "BOX", &data), VN_ERR_FAILURE);
    // The pointer still held the text read earlier, so null here shows that a failed lookup clears
    // its output.
    EXPECT_EQ(data, nullptr);

    // Between vector object ids and hotspot ids.
    uint32_t vid = 0;
    ASSERT_EQ(IMPL_ConvertHotspotIDToVectorObjectID(layer, "LINE", -1, &vid), 0);
    // The conversion yields the drawn line inside the group, not the group itself.
    EXPECT_EQ(Element(vid), line);
    char name[64];
    // Filling the buffer first means that a terminator found later must have been written by the
    // call.
    memset(name, 'x', sizeof name);
    ASSERT_EQ(IMPL_ConvertVectorObjectIDToHotspotID(layer, vid, name), 0);
    EXPECT_STREQ(name, "LINE");
    uint32_t none = 5;
    EXPECT_EQ(IMPL_ConvertHotspotIDToVectorObjectID(layer, "NONE", -1, &none), VN_ERR_FAILURE);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(IMPL_ConvertHotspotIDToVectorObjectID(99999, "LINE", -1, &none), VN_ERR_INVALID_LAYER);
    // A group name longer than an id is cut to 40 characters on the way out.
    RMM_Free(hot[0]->u.group.name);
    hot[0]->u.group.name = Copy(std::string(60, 'L').c_str());
    memset(name, 'x', sizeof name);
    ASSERT_EQ(IMPL_ConvertVectorObjectIDToHotspotID(layer, vid, name), 0);
    EXPECT_EQ(strlen(name), 40u);

    // The buffer form is the group as a symbol file of the vector hub, with its size even
    // when the buffer is too small for it; the hub reads it back, and refuses an empty one.
    uint16_t n = 99;
    uint8_t blob[16];
    EXPECT_EQ(IMPL_GetHotspotBLOB(layer, "CIRCLE", sizeof blob, blob, &n), VN_ERR_FAILURE);
    EXPECT_GT(n, 7 + 87);
    std::vector<uint8_t> whole(n);
    uint16_t m = 0;
    // The size reported by the failed call is what the second buffer is made from: ask, allocate,
    // ask again.
    EXPECT_EQ(IMPL_GetHotspotBLOB(layer, "CIRCLE", uint16_t(whole.size()), whole.data(), &m), 0);
    EXPECT_EQ(m, n);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data()), 7), "\x7c\x3e\x24\x24\x27Y<");
    // An unknown id gives the parameter error here, whereas reading a hotspot's data by an unknown
    // id gives the general failure.
    EXPECT_EQ(IMPL_GetHotspotBLOB(layer, "NONE", sizeof blob, blob, &n), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_PlaceHotspotBLOB(layer, 0, blob), VN_ERR_FAILURE);

    EXPECT_EQ(IMPL_DeleteHotspot(layer, "CIRCLE"), 0);
    EXPECT_EQ(IMPL_GetHotspotData(layer, "CIRCLE", &data), VN_ERR_FAILURE);
    // Its block placed back brings the hotspot back.
    EXPECT_EQ(IMPL_PlaceHotspotBLOB(layer, m, whole.data()), 0);
    EXPECT_EQ(IMPL_GetHotspotData(layer, "CIRCLE", &data), 0);
    EXPECT_EQ(IMPL_DeleteHotspot(layer, ""), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetHotspotResourceID(131, 5), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetHotspotResourceID(1, 5), 0);
}

// The steps depend on their order. The refused placements must leave the layer empty for the first
// activation, and the active edit layer is cleared last because no placement works after that.
TEST_F(ApiHotspots, BadPlacementsAndTheBracketingNotifications) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    const uint32_t w = Id(docwin_), layer = Id(layer_);
    EXPECT_EQ(IMPL_PlaceHotspot(w, 30, "I", "", 0, 0, 0, 101, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_PlaceHotspot(w, 8, "I", "", 0, 0, 0, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_PlaceHotspot(w, 4, nullptr, "", 0, 0, 0, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_PlaceHotspot(99999, 4, "I", "", 0, 0, 0, 0, 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_TRUE(Members().empty());

    // The list box collects each notification as a line of text, so its contents give the order in
    // which they arrived.
    const win::HWND list = win::CreateWindow("LISTBOX", "", 0, 0, win::Rect{0, 0, 50, 50});
    ASSERT_EQ(API_RegisterSpecialAdvise(4, 0, list, 0, 4, 0), 0);
    // Reads the whole list every time and never empties it, so the lines of later activations
    // follow those of earlier ones.
    auto texts = [&]() {
        std::vector<std::string> out;
        for (intptr_t i = 0, n = win::SendMessage(list, win::LB_GETCOUNT, 0, 0); i < n; ++i) {
            char got[400] = {};
            win::SendMessage(list, win::LB_GETTEXT, uintptr_t(i), intptr_t(got));
            out.emplace_back(got);
        }
        return out;
    };
    // No hotspots: both brackets, and -1.
    EXPECT_EQ(IMPL_ActivateAllHotspots(w, layer), VN_ERR_FAILURE);
    std::vector<std::string> seen = texts();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("VXBegin Hotspot List"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("VXEnd Hotspot List"), std::string::npos) << seen[1];
    ASSERT_EQ(IMPL_PlaceHotspot(w, 4, "H1", "data", 0, 1000, 1000, 5000, 5000), 0);
    EXPECT_EQ(IMPL_ActivateAllHotspots(w, layer), 0);
    seen = texts();
    // Two lines are left from the empty activation and the second run adds at least its own two
    // brackets. Whatever else comes between them is allowed.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_NE(seen.front().find("VXBegin"), std::string::npos);
    EXPECT_NE(seen.back().find("VXEnd Hotspot List"), std::string::npos);
    EXPECT_EQ(IMPL_ActivateAllHotspots(99999, layer), VN_ERR_INVALID_DOCWIN);
    // The registration is withdrawn with the same arguments it was made with, and before the
    // window it points to is destroyed.
    API_UnregisterSpecialAdvise(4, 0, list, 0, 4, 0);
    win::DestroyWindow(list);

    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    EXPECT_EQ(IMPL_PlaceHotspot(w, 4, "I", "", 0, 0, 0, 0, 0), VN_ERR_NO_ACTIVE_EDIT);
}

} // namespace
