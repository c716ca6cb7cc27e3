// The VIEWPORT reader: the sheet placement, the view, and the view height that gives the
// viewport's scale.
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

// A layer frozen in this viewport joins its list once; an unknown one is passed over.
void freeze(DxfReader* r, int32_t index) {
    AcdViewportBody& b = r->body.viewport;
    if (index < 0 || index >= r->info.layerCount || !b.frozenLayers) return;
    for (int32_t i = 0; i < b.frozenCount; ++i)
        if (b.frozenLayers[i] == index) return;
    if (b.frozenCount < r->info.layerCount) b.frozenLayers[b.frozenCount++] = int16_t(index);
}

int32_t layerOfHandle(const DxfReader* r, Handle h) {
    if ((h.high == 0 && h.low == 0) || !r->layerHandles) return -1;
    for (int32_t i = 0; i < r->layers.count && i < r->info.layerCount; ++i)
        if (r->layerHandles[i].high == h.high && r->layerHandles[i].low == h.low) return i;
    return -1;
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
