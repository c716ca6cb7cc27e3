// IHotspots: hotspots placed on a layer as shapes or icons, their id, data and icon read and
// changed, conversions between hotspot ids and vector object ids, and the engine's attach
// and change dialogs on the bound window.
#include "mark_control.h"

namespace vx::mark {

using namespace os::com;

namespace {

// Turns hotspot requests into commands on the owner or calls into the engine. Members that take
// text pass it through Narrow first and answer -4 before the engine is reached if it does not fit;
// engine codes go back through MapEngineResult. The shape members each build a placement record
// and meet in PlaceShape, while icons take their own route through a window that shows the layer.
// These members keep no state of their own, and binding and dialog commands are handed to owner_.
constexpr int32_t kMarkHotspotsInvalid = -4;
constexpr int32_t kAttach = 1300, kChange = 1302;
constexpr int16_t kIconTool = 30;
constexpr int16_t kFirstIcon = 1, kLastPlacedIcon = 100;
constexpr uint16_t kVisible = 16;

// A hotspot id or text into the engine's 32,000-byte working buffer; false when it does not fit.
bool Narrow(BSTR text, std::string& out) {
    out = ctl::ToNarrow(text);
    // Strictly less, which leaves one byte for the terminator: kTextBuffer - 1 bytes pass and
    // kTextBuffer bytes are refused. The text is in out even when the answer is false, so callers
    // must test the result before using it.
    return out.size() < kTextBuffer;
}

} // namespace

HRESULT HotspotsPart::AttachHotspotDialog() {
    return ctl::MemberFrame([&] { return owner_->RunCommand(kAttach); });
}
HRESULT HotspotsPart::get_AttachHotspotDialogAvailability(int32_t* r) {
    // Asks about the same command id that the dialog member runs, so the two must change together.
    return ctl::MemberFrame([&] { return owner_->Availability(kAttach, r); });
}
HRESULT HotspotsPart::ChangeHotspotDialog() {
    return ctl::MemberFrame([&] { return owner_->RunCommand(kChange); });
}
HRESULT HotspotsPart::get_ChangeHotspotDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(kChange, r); });
}
HRESULT HotspotsPart::BindToDocumentControl(IDispatch* docDispatch) { return owner_->BindToDocumentControl(docDispatch); }
HRESULT HotspotsPart::BindToViewControl(IDispatch* viewDispatch) { return owner_->BindToViewControl(viewDispatch); }

HRESULT HotspotsPart::ConvertHotspotIDToVectorObjectID(int32_t layerID, BSTR hotspotID, int32_t* VectorObjectID) {
    // An id without a user object id goes to the fuller member with -1 in its place, so both share
    // one length check and one mapping of the result.
    return ConvertHotspotObjIDToVectorObjectID(layerID, hotspotID, -1, VectorObjectID);
}

HRESULT HotspotsPart::ConvertHotspotObjIDToVectorObjectID(int32_t layerID, BSTR hotspotID, int32_t UserObjID,
                                                          int32_t* VectorObjectID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id;
        if (!Narrow(hotspotID, id)) return kMarkHotspotsInvalid;
        // The engine writes straight into the caller's int32_t, seen as unsigned: an id of
        // 0x80000000 or above would reach the host as a negative number with the same bits.
        return ctl::MapEngineResult(IMPL_ConvertHotspotIDToVectorObjectID(
            uint32_t(layerID), id.c_str(), UserObjID, reinterpret_cast<uint32_t*>(VectorObjectID)));
    });
}

HRESULT HotspotsPart::ConvertVectorObjectIDToHotspotID(int32_t layerID, int32_t VectorObjectID, BSTR* hotspotID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The engine call gets a pointer and no length, so the buffer is the full kTextBuffer
        // bytes, zeroed beforehand.
        std::string answer(kTextBuffer, '\0');
        const int32_t r = IMPL_ConvertVectorObjectIDToHotspotID(uint32_t(layerID), uint32_t(VectorObjectID), answer.data());
        // Ends the text inside the buffer even if the engine filled it to the last byte; the
        // string is read up to its terminator below.
        answer.back() = 0;
        // An empty answer keeps the engine's success code but leaves the caller's string as it
        // was.
        if (r == 0 && answer[0] && hotspotID) {
            // The parameter is in and out: it must arrive as null or as a BSTR that may be freed
            // here, since the new string takes its place.
            if (*hotspotID) SysFreeString(*hotspotID);
            *hotspotID = ctl::NewBstr(answer.c_str());
        }
        return ctl::MapEngineResult(r);
    });
}

HRESULT HotspotsPart::DeleteHotspot(int32_t layerID, BSTR hotspotID) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id;
        if (!Narrow(hotspotID, id)) return kMarkHotspotsInvalid;
        return ctl::MapEngineResult(IMPL_DeleteHotspot(uint32_t(layerID), id.c_str()));
    });
}

HRESULT HotspotsPart::put_HotspotData(int32_t layerID, BSTR hotspotID, BSTR value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id, data;
        // Both texts are checked before the engine is called, so data that is too long leaves the
        // hotspot as it was.
        if (!Narrow(hotspotID, id) || !Narrow(value, data)) return kMarkHotspotsInvalid;
        return ctl::MapEngineResult(IMPL_SetHotspotData(uint32_t(layerID), id.c_str(), data.c_str()));
    });
}

HRESULT HotspotsPart::get_HotspotData(int32_t layerID, BSTR hotspotID, BSTR* newData) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // Out only, unlike the id conversion above: a string already held there is overwritten and
        // not freed, so the caller has to release it first. It stays null on failure and also when
        // the data is empty, which still reports the engine's success.
        if (newData) *newData = nullptr;
        std::string id;
        if (!Narrow(hotspotID, id)) return kMarkHotspotsInvalid;
        // Receives the engine's own pointer, which is not freed here; the host gets a separate
        // BSTR made from it.
        const char* data = nullptr;
        const int32_t r = IMPL_GetHotspotData(uint32_t(layerID), id.c_str(), &data);
        if (r == 0 && data && *data && newData) *newData = ctl::NewBstr(data);
        return ctl::MapEngineResult(r);
    });
}

HRESULT HotspotsPart::put_HotspotIcon(int32_t layerID, BSTR hotspotID, int16_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id;
        if (!Narrow(hotspotID, id)) return kMarkHotspotsInvalid;
        // The icon number goes to the engine unchecked by this member; the limit of 100 applies to
        // placing alone.
        return ctl::MapEngineResult(IMPL_SetHotspotIcon(uint32_t(layerID), id.c_str(), value));
    });
}

HRESULT HotspotsPart::put_hotspotID(int32_t layerID, BSTR hotspotID, BSTR value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id, next;
        if (!Narrow(hotspotID, id) || !Narrow(value, next)) return kMarkHotspotsInvalid;
        // The first text finds the hotspot and the second becomes its id, so later calls must use
        // the new one.
        return ctl::MapEngineResult(IMPL_SetHotspotID(uint32_t(layerID), id.c_str(), next.c_str()));
    });
}

HRESULT HotspotsPart::put_HotspotResourceID(int16_t hotspotNum, int16_t value) {
    // Neither a layer nor a hotspot id is passed, just the two numbers, so there is no text to
    // check first.
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(IMPL_SetHotspotResourceID(hotspotNum, value)); });
}

// Hosts read the type elsewhere: the member answers S_FALSE and leaves the value alone.
HRESULT HotspotsPart::get_HotspotType(int32_t, BSTR, int32_t*) { return S_FALSE; }

// Common end of the line, box, circle and ellipse members. A text that does not fit stops the call
// before anything is placed. The record is taken by value and so outlives the engine call, which
// is given just its address and size.
HRESULT HotspotsPart::PlaceShape(int32_t layerID, BSTR hotspotID, BSTR pData, PlacementRecord record) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id, data;
        if (!Narrow(hotspotID, id) || !Narrow(pData, data)) return kMarkHotspotsInvalid;
        return ctl::MapEngineResult(
            Engine().placeVectorObject(uint32_t(layerID), record.Data(), record.Size(), 1, id.c_str(), data.c_str()));
    });
}

HRESULT HotspotsPart::PlaceLineHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x1,
                                       double y1, double x2, double y2, double thickness, int32_t thicknessUnits,
                                       int32_t color, int32_t LineStyle, int32_t LineFillStyle, int32_t capstyle) {
    return PlaceShape(layerID, hotspotID, pData,
                      LineRecord(kVisible, uint32_t(vectObjectID), 0, x1, y1, x2, y2, thickness, thicknessUnits,
                                 color, LineStyle, LineFillStyle, capstyle));
}

HRESULT HotspotsPart::PlaceBoxHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x1,
                                      double y1, double x2, double y2, double thickness, int32_t thicknessUnits,
                                      int32_t LineColor, int32_t FillColor, int32_t LineStyle, int32_t joinStyle,
                                      int32_t FillStyle) {
    return PlaceShape(layerID, hotspotID, pData,
                      BoxRecord(kVisible, uint32_t(vectObjectID), 0, x1, y1, x2, y2, thickness, thicknessUnits,
                                LineColor, FillColor, LineStyle, joinStyle, FillStyle));
}

HRESULT HotspotsPart::PlaceCircleHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x,
                                         double y, double radius, double thickness, int32_t thicknessUnits,
                                         int32_t LineColor, int32_t FillColor, int32_t LineStyle, int32_t FillStyle) {
    // The circle is described by its centre and a point one radius less on both axes, not by the
    // radius itself: centre 10, 20 with radius 5 passes 5, 15. Rotation is 0.
    return PlaceShape(layerID, hotspotID, pData,
                      EllipseRecord(8, kVisible, uint32_t(vectObjectID), 0, x, y, x - radius, y - radius, 0,
                                    thickness, thicknessUnits, LineColor, FillColor, LineStyle, FillStyle));
}

HRESULT HotspotsPart::PlaceEllipseHotspot(int32_t layerID, int32_t vectObjectID, BSTR hotspotID, BSTR pData, double x,
                                          double y, double xRadius, double yRadius, double thickness,
                                          int32_t thicknessUnits, int32_t LineColor, int32_t FillColor,
                                          int32_t LineStyle, int32_t FillStyle, double rotation) {
    // Unlike the circle, the ellipse passes its two radii as they came, along with the caller's
    // rotation, and its record opens with 7 instead of 8.
    return PlaceShape(layerID, hotspotID, pData,
                      EllipseRecord(7, kVisible, uint32_t(vectObjectID), 0, x, y, xRadius, yRadius, rotation,
                                    thickness, thicknessUnits, LineColor, FillColor, LineStyle, FillStyle));
}

HRESULT HotspotsPart::PlaceIconHotspot(int32_t layerID, int32_t, BSTR hotspotID, BSTR pData, double x, double y,
                                       int16_t IconNumber) {
    return ctl::MemberFrame([&]() -> HRESULT {
        std::string id, data;
        if (!Narrow(hotspotID, id) || !Narrow(pData, data)) return kMarkHotspotsInvalid;
        // Placed icons come from the first hundred; the engine takes more for a change later.
        if (IconNumber < kFirstIcon || IconNumber > kLastPlacedIcon) return kMarkHotspotsInvalid;
        OBJ_Object* layer = ctl::ObjectOf(uint32_t(layerID));
        OBJ_Object* window = WindowShowingLayer(layer);
        // S_FALSE is a success code in COM, so a host that tests only for failure will not notice
        // that no icon was placed.
        if (!window) return S_FALSE;
        int32_t r = 0;
        {
            // placeHotspot is told the window but not the layer, so the layer is given to swap
            // beforehand. The inner braces end the swap's lifetime right after the engine call,
            // before the result is mapped.
            LayerSwap swap(window, layer);
            // The position is cut to whole numbers toward zero: 12.9 becomes 12 and -0.5 becomes
            // 0.
            r = Engine().placeHotspot(OBJ_GetObjectIDTrace(window, __FILE__, __LINE__), kIconTool, id.c_str(),
                                      data.c_str(), 0, int32_t(x), int32_t(y), IconNumber, 0);
        }
        return ctl::MapEngineResult(r);
    });
}

} // namespace vx::mark
