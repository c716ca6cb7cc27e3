// What every command handler shares: the argument conversions with and without their
// checks, the object lookups by argument text, the state bits and the colour numbers.
#include "os/window.h"
#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel_num.h"

namespace {

// Turns the argument texts of the command handlers into numbers and objects, and object state and
// colours into numbers for the replies. The checked conversions give VN_ERR_INVALID_PARAMETERS for
// a text that does not convert, while the loose ones have no way to report a failure. The object
// lookups are built on the loose conversion: a window comes from its id, a page from its window,
// and a layer from its own id first.
constexpr int32_t kGuiRecord = 102;
// The validation check behind each state bit, and whether it takes the whole-tree flag.
constexpr struct {
    int32_t check;
    bool whole;
} kStateChecks[] = {{5, true}, {7, true}, {8, false}, {6, true}, {9, true}, {10, false}};

} // namespace

int32_t DSVR_ArgInt(const char* text, int32_t* value) {
    return API_TextToInt(value, text) == 0 ? 0 : VN_ERR_INVALID_PARAMETERS;
}
int32_t DSVR_ArgLong(const char* text, int32_t* value) {
    return API_TextToLong(value, text) == 0 ? 0 : VN_ERR_INVALID_PARAMETERS;
}
int32_t DSVR_ArgReal(const char* text, double* value) {
    return API_TextToReal(value, text) == 0 ? 0 : VN_ERR_INVALID_PARAMETERS;
}
// A missing text counts as 0, which is why the lookups below can be given null for a page.
int32_t DSVR_ArgLoose(const char* text) { return text ? SEL_OS_atol(text) : 0; }
double DSVR_ArgLooseReal(const char* text) { return API_TextToRealLoose(text); }

OBJ_Object* DSVR_DocwinFromArg(const char* docwin) { return API_DocwinFromID(uint32_t(DSVR_ArgLoose(docwin))); }

OBJ_Object* DSVR_PageFromArgs(OBJ_Object* docwin, const char* page) {
    if (!docwin) return nullptr;
    return API_PageFromIDs(OBJ_GetObjectIDTrace(docwin, VX_HERE), uint32_t(DSVR_ArgLoose(page)));
}

OBJ_Object* DSVR_LayerFromArgs(const char* docwin, const char* page, const char* layer) {
    const uint32_t layerID = uint32_t(DSVR_ArgLoose(layer));
    if (!layer || layerID == 0) return nullptr;
    // A layer found by its own id is returned whatever window and page were given; those two
    // matter only when this fails.
    if (OBJ_Object* l = API_LayerFromID(layerID)) return l;
    OBJ_Object* window = DSVR_DocwinFromArg(docwin);
    if (!window) return nullptr;
    return API_LoadedLayerFromIDs(OBJ_GetObjectIDTrace(window, VX_HERE), uint32_t(DSVR_ArgLoose(page)), layerID);
}

VXHANDLE DSVR_DocwinWindowFromArg(const char* docwin) {
    OBJ_Object* window = DSVR_DocwinFromArg(docwin);
    auto* gui = window ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(window, kGuiRecord)) : nullptr;
    return gui && os::window::IsWindow(gui->hwnd) ? gui->hwnd : 0;
}

// Bit i comes from row i of kStateChecks: with bits 3 the checks 5, 7 and 8 run, and if only 7
// gives nonzero the result is 2.
int32_t DSVR_StateBits(OBJ_Object* object, int32_t whole, int32_t bits) {
    int32_t state = 0;
    for (int32_t i = 0; i < bits && i < 6; ++i) {
        const auto& c = kStateChecks[i];
        if (DOC_Validate(object, c.check, c.whole ? VXLPARAM(whole) : 0, 0) != 0) state |= 1 << i;
    }
    return state;
}

int32_t DSVR_ColourOfNumber(int32_t number, uint32_t* colour) {
    if (number < 1 || number > 15) return VN_ERR_INVALID_PARAMETERS;
    if (colour) *colour = API_ColorFromIndex(number);
    return 0;
}

int32_t DSVR_NumberOfColour(uint32_t colour) {
    const int32_t n = API_IndexFromColor(colour);
    return n >= 1 && n <= 15 ? n : 0;
}
