// The colour window: three target buttons (layer, line and fill colour) and a palette of
// sixteen colours applied to the chosen target of the active document window.
#include "objects/ui/com_internal.h"

using namespace vx::comui;

namespace {

// The ranges must stay contiguous: COM_ColourWindCommand tells targets from palette entries by
// comparison and gets the palette index by subtraction.
constexpr int32_t CLR_LAYER = 1725, CLR_FRAME = 1726, CLR_FILL = 1727, CLR_PALETTE0 = 1728, CLR_PALETTE15 = 1743;

struct ColourWindowState {
    int32_t target = CLR_LAYER;
} g_clorwind;

bool LineTool(int32_t t) {
    switch (t) {
    case 1079: case 1235: case 1236: case 1237: case 1238: case 1239: case 1240: case 1241: case 1242:
    case 1243: case 1244: case 1245: case 1246: case 1253: case 1254: return true;
    default: return false;
    }
}

// Each tool listed here is in LineTool too.
bool FillTool(int32_t t) { return t == 1237 || t == 1238 || t == 1239 || t == 1242 || t == 1254; }

OBJ_Object* PageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(Svc().getProperty(docwin, 107)) : nullptr;
}

// For the layer target the colour goes to the layer from view property 19, else the one from
// property 18, else the page's first child. The other targets need edit data on the property 18
// layer and a tool that takes that colour.
void Apply(uint32_t colour) {
    OBJ_Object* docwin = COM_GetActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    if (!docwin || !page) return;
    auto* edit = reinterpret_cast<OBJ_Object*>(Svc().getViewProperty(docwin, page, 18));
    if (g_clorwind.target == CLR_LAYER) {
        auto* layer = reinterpret_cast<OBJ_Object*>(Svc().getViewProperty(docwin, page, 19));
        if (!layer) layer = edit;
        if (!layer) layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        if (layer) Svc().setViewProperty(docwin, layer, 8, VXLPARAM(colour));
    } else {
        if (!edit || !Svc().hasEditData(edit)) return;
        int32_t tool = Svc().currentTool(docwin);
        bool fill = g_clorwind.target == CLR_FILL;
        if (fill ? FillTool(tool) : LineTool(tool)) Svc().setToolColour(edit, tool, fill ? 1 : 0, colour);
    }
    COM_UI_Refresh(nullptr);
}

} // namespace

namespace vx::comui {
void ResetColourWindow() { g_clorwind = ColourWindowState{}; }
} // namespace vx::comui

// Returns 0 when the button is unavailable, 1 when available and 3 when it is also the current
// target. It can change the target first: with the fill target and tool 1235 the target becomes
// CLR_FRAME, so asking about 1726 gives 3.
int32_t COM_CheckColourButton(int32_t command) {
    OBJ_Object* docwin = COM_GetActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    if (!docwin || !page || !Svc().getViewProperty(docwin, page, 18)) return 0;
    int32_t tool = Svc().currentTool(docwin);
    if (g_clorwind.target == CLR_FRAME && tool == 0) g_clorwind.target = CLR_LAYER;
    if (g_clorwind.target == CLR_FILL) {
        if (tool == 0) g_clorwind.target = CLR_LAYER;
        else if (!(tool == 1237 || tool == 1238 || tool == 1239 || tool == 1242)) g_clorwind.target = CLR_FRAME;
    }
    return command == g_clorwind.target ? 3 : 1;
}

int32_t COM_ColourWindCommand(int32_t command) {
    if (command < CLR_LAYER || command > CLR_PALETTE15) return 0;
    if (command <= CLR_FILL) {
        if (COM_CheckColourButton(command) & 1) g_clorwind.target = command;
        return 0;
    }
    const uint32_t* palette = Svc().palette();
    if (!palette) return 0;
    // Command 1730 picks palette[2]; the palette must hold sixteen entries.
    uint32_t colour = palette[command - CLR_PALETTE0];
    // The check also adjusts the target to the current tool, so it has to run before Apply reads
    // the target.
    if (COM_CheckColourButton(g_clorwind.target) & 1) Apply(colour);
    return 0;
}
