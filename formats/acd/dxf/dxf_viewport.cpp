// The VIEWPORT reader: the sheet placement, the view, and the view height that gives the
// viewport's scale.
#include <algorithm>
#include "dxf_reader.h"

#include <math.h>
#include <string.h>

namespace {

const double kRadians = 0.01745329251888889;
double g_viewHeight = 0;   // group 45 of the viewport being read
// The "ACAD" extended data (the view of R12 viewports): groups still to skip, reals taken.
int32_t g_mviewSkip = -1, g_mviewReals = 0;

void mviewReal(AcdViewportBody& b, double v) {
    double* into[10] = {&b.target[0], &b.target[1], &b.target[2], &b.direction[0], &b.direction[1],
                        &b.direction[2], &b.twist, &b.viewHeight, &b.viewCentre[0], &b.viewCentre[1]};
    if (g_mviewReals < 10) *into[g_mviewReals++] = isfinite(v) ? v : 0;
}

double orZero(double v) { return isfinite(v) ? v : 0; }

// A layer frozen in this viewport joins its list once; an unknown one, or one past what a
// layer number holds, is passed over. A file may repeat names without end, so the check is a
// stamp, not a walk of the list.
void freeze(DxfReader* r, int32_t index) {
    AcdViewportBody& b = r->body.viewport;
    if (index < 0 || index >= r->info.layerCount || index > INT16_MAX || !b.frozenLayers || !r->frozenStamp) return;
    if (r->frozenStamp[index] == r->viewportSerial) return;
    r->frozenStamp[index] = r->viewportSerial;
    if (b.frozenCount < r->info.layerCount) b.frozenLayers[b.frozenCount++] = int16_t(index);
}

bool handleBefore(Handle a, Handle b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

// The layer of a handle by a search of the layers sorted by handle (sorted once), since a
// viewport may name every layer and a drawing hold many viewports.
int32_t layerOfHandle(DxfReader* r, Handle h) {
    if ((h.high == 0 && h.low == 0) || !r->layerHandles) return -1;
    const int32_t n = std::min(r->layers.count, r->info.layerCount);
    if (!r->layersByHandle && n > 0) {
        r->layersByHandle = static_cast<int32_t*>(calloc(size_t(n), sizeof(int32_t)));
        if (!r->layersByHandle) return -1;
        for (int32_t i = 0; i < n; ++i) r->layersByHandle[i] = i;
        std::stable_sort(r->layersByHandle, r->layersByHandle + n,
                         [&](int32_t a, int32_t b) { return handleBefore(r->layerHandles[a], r->layerHandles[b]); });
        r->layersByHandleCount = n;
    }
    const int32_t* first = r->layersByHandle;
    const int32_t* last = first + r->layersByHandleCount;
    const int32_t* at = std::lower_bound(first, last, h, [&](int32_t i, Handle v) { return handleBefore(r->layerHandles[i], v); });
    if (at == last || r->layerHandles[*at].high != h.high || r->layerHandles[*at].low != h.low) return -1;
    return *at;
}

} // namespace

void dxf_BeginViewport(DxfReader* r) {
    AcdViewportBody& b = r->body.viewport;
    b.scaleFactor = 1;
    b.status = 1;
    g_viewHeight = 0;
    g_mviewSkip = -1;
    g_mviewReals = 0;
    b.frozenLayers = r->viewportFrozen;
    b.frozenCount = 0;
    if (++r->viewportSerial == 0) {
        // Stamps of 2^32 viewports ago would read as this one's.
        if (r->frozenStamp) memset(r->frozenStamp, 0, size_t(r->info.layerCount) * sizeof(uint32_t));
        r->viewportSerial = 1;
    }
}

bool dxf_ViewportGroup(DxfReader* r, int16_t code) {
    AcdViewportBody& b = r->body.viewport;
    if (code == 1001) {
        char text[1025];
        dxf_ReadString(r, text, sizeof text);
        if (strcmp(text, "ACAD") != 0) {
            g_mviewSkip = -1;
            // Another application's data joins the entity's extended data as usual.
            EedItem item{};
            item.code = 1001;
            item.text = text;
            if (acd_IsEedAppSelected(text)) {
                if (!r->entity.eedList) r->entity.eedList = acd_NewEedList(&item);
                else acd_ParseEed(r->entity.eedList, &item);
                r->eedAccepted = 1;
            } else {
                r->eedAccepted = 0;
            }
            return true;
        }
        g_mviewSkip = 3;
        r->eedAccepted = 0;
        return true;
    }
    if (code >= 1000 && code <= 1071 && g_mviewSkip >= 0) {
        if (g_mviewSkip > 0) {
            --g_mviewSkip;
            dxf_SkipValue(code, r);
        } else if ((code >= 1010 && code <= 1042) && g_mviewReals < 10) {
            mviewReal(b, dxf_ReadDouble(r));
        } else if (code == 1003) {
            char name[1025];
            dxf_ReadString(r, name, sizeof name);
            freeze(r, dxf_FindName(&r->layers, name));
        } else {
            dxf_SkipValue(code, r);
        }
        return true;
    }
    switch (code) {
    case 10: case 20: case 30: b.centre[code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 40: b.width = orZero(dxf_ReadDouble(r)); return true;
    case 41: b.height = b.viewHeight = orZero(dxf_ReadDouble(r)); return true;
    case 45: g_viewHeight = orZero(dxf_ReadDouble(r)); return true;
    case 12: b.viewCentre[0] = orZero(dxf_ReadDouble(r)); return true;
    case 22: b.viewCentre[1] = orZero(dxf_ReadDouble(r)); return true;
    case 16: case 26: case 36: b.direction[code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    case 17: case 27: case 37: b.target[code / 10 - 1] = orZero(dxf_ReadDouble(r)); return true;
    // The file gives the twist in degrees; the view transform takes radians.
    case 51: b.twist = orZero(dxf_ReadDouble(r)) * kRadians; return true;
    case 68: b.status = dxf_ReadInt16(r); return true;
    case 69: b.id = dxf_ReadInt16(r); return true;
    case 90: b.flags = uint32_t(dxf_ReadInt32(r)); return true;
    case 146: r->entity.elevation = orZero(dxf_ReadDouble(r)); return true;
    case 67: dxf_ReadInt16(r); return true;
    case 340: dxf_ReadHandle(r, &b.clipHandle); return true;
    case 331: {
        Handle h{};
        dxf_ReadHandle(r, &h);
        freeze(r, layerOfHandle(r, h));
        return true;
    }
    default: return false;
    }
}

int32_t dxf_FinishViewport(DxfReader* r) {
    AcdViewportBody& b = r->body.viewport;
    if (g_mviewReals == 10) g_viewHeight = 0;   // the extended data gave the view height itself
    if (g_viewHeight != 0) b.scaleFactor = b.height / g_viewHeight;
    if (!isfinite(b.scaleFactor)) b.scaleFactor = 1;
    if (b.direction[0] == 0 && b.direction[1] == 0 && b.direction[2] == 0) b.direction[2] = 1;
    if (b.frozenCount == 0) b.frozenLayers = nullptr;
    return 0;
}
