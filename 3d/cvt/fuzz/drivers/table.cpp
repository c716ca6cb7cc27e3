// The slot table of the scripts, filled by the drivers' own files as they are loaded; the
// player, and the document a script makes.
#include <array>

#include "../cvt_fuzz.h"
#include "../../tests/xgl_read.h"
#include "cvt.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace cvtfuzz {

namespace {
std::array<Driver, 128>& Table() {
    // A local static is built on first use, so drivers can register during static initialization
    // whatever the order of the files. Slots without a driver stay null.
    static std::array<Driver, 128> table{};
    return table;
}
}  // namespace

int Register(int slot, Driver d) {
    // A second driver for the same slot replaces the first without notice.
    Table()[size_t(slot) % 128] = d;
    return slot;
}

E3D_Rows Play::Rows(std::vector<double>& rows, const double* (&ptrs)[4]) {
    // A set low bit means no matrix, and ptrs is then left unfilled. Otherwise row i starts at
    // element 4 * i, and rows must not be resized while the result is in use.
    if (s.Byte() & 1) return nullptr;
    rows = s.Reals(16);
    for (int i = 0; i < 4; ++i) ptrs[i] = rows.data() + 4 * i;
    return ptrs;
}

void PlayScript(E3D_Medium* t, const uint8_t* data, size_t size, int steps) {
    Play p{t, ::Script{data, size}, {}};
    // Slot bytes wrap, so 130 plays slot 2. A slot without a driver does nothing but still uses up
    // a step.
    for (int i = 0; i < steps && p.s.n; ++i)
        if (Driver d = Table()[p.s.Byte() % 128]) d(p);
}

std::string PlayDocument(const uint8_t* data, size_t size) {
    OBJ_Object* page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
    if (!page || !layer || OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) != 0 ||
        !EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__))
        __builtin_trap();
    EEL_EDTDESC* edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    auto* scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    if (!edit || !scene || !storage) __builtin_trap();
    edit->root3D = scene;
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
    E3D_Medium* t = nullptr;
    if (iCVT3D_OpenMedium3DInterface(&t, layer, nullptr) != t || !t) __builtin_trap();
    PlayScript(t, data, size);
    // The interface is closed before the storage is read, since the document is complete only
    // then.
    iCVT3D_CloseMedium3DInterface(t);
    std::string z = cvttest::ReadStorage(storage);
    // The page lets go of the storage before it is destroyed, and the edit data of the scene
    // likewise, so the page's own destruction meets no stale pointer.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    edit->root3D = nullptr;
    EEL3D_CreateObject(scene, 1, 0, 0);
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    return z;
}

bool WellFormed(const std::string& text) {
    std::vector<std::string> open;
    size_t i = 0;
    bool any = false;
    while ((i = text.find('<', i)) != std::string::npos) {
        const size_t e = text.find('>', i);
        if (e == std::string::npos) return false;
        std::string tag = text.substr(i + 1, e - i - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        const bool empty = !tag.empty() && tag.back() == '/';
        if (closing) tag.erase(0, 1);
        if (empty) tag.pop_back();
        // The name ends at the first space, so attributes play no part in matching.
        const std::string name = tag.substr(0, tag.find(' '));
        if (name.empty() || name.find_first_of("<&\"=/") != std::string::npos) return false;
        // For "<WORLD><P/></WORLD>" the stack gets WORLD, P leaves it alone and the closing tag
        // empties it.
        if (closing) {
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        } else if (open.empty() && any) {
            return false;   // a second root
        } else if (!empty) {
            open.push_back(name);
        }
        any = true;
        i = e + 1;
    }
    // Text without a tag fails through any, and an unclosed element through open.
    return any && open.empty() && text.compare(0, 7, "<WORLD>") == 0;
}

}  // namespace cvtfuzz
