// The connection manager ("ODMA32.DLL" of the Windows folder) bound by ordinal, and the
// window properties. Everything the manager hands back is outside data: each buffer is
// terminated at its last byte before it is read.
#include <cstring>

#include "odma_module.h"
#include "os/folders.h"
#include "os/gmem.h"
#include "os/module.h"
#include "os/window.h"

namespace vx::odma {
namespace {

namespace gm = os::gmem;
namespace win = os::window;

// Loads the manager's library once, keeps its functions in the shared state and wraps each in a
// call that takes and gives std::string. A wrapper passes the registered handle, gives the manager
// a zeroed buffer of fixed size and terminates it before reading. The property helpers below store
// texts on a window as global memory blocks that the window's property owns, which is how a window
// remembers its document between calls.
template <class F>
void Bind(F* slot, uint16_t ordinal) {
    *slot = reinterpret_cast<F>(os::module::GetProcAddressByOrdinal(State().manager.module, ordinal));
}

std::string Terminated(char* buffer, size_t size) {
    // Cuts a text that fills the whole buffer by its last byte; size must not be 0.
    buffer[size - 1] = 0;
    return std::string(buffer, strnlen(buffer, size));
}

} // namespace

OdmaState& State() {
    static OdmaState state;
    return state;
}

bool BindManager() {
    Manager& m = State().manager;
    if (m.module) return true;
    // A failed load isn't tried again for as long as this state lives.
    if (m.tried) return false;
    m.tried = true;
    m.module = os::module::LoadLibrary(os::folders::Windows() + "/ODMA32.DLL");
    if (!m.module) return false;
    using namespace os::odma;
    // A function that isn't found leaves its slot null, and binding still succeeds, so each slot
    // has to be tested before it is called.
    Bind(&m.registerApp, kOrdRegisterApp);
    Bind(&m.unregisterApp, kOrdUnRegisterApp);
    Bind(&m.selectDoc, kOrdSelectDoc);
    Bind(&m.openDoc, kOrdOpenDoc);
    Bind(&m.saveDoc, kOrdSaveDoc);
    Bind(&m.closeDoc, kOrdCloseDoc);
    Bind(&m.newDoc, kOrdNewDoc);
    Bind(&m.saveAs, kOrdSaveAs);
    Bind(&m.getDocInfo, kOrdGetDocInfo);
    return true;
}

int32_t SelectDoc(std::string* id) {
    const Manager& m = State().manager;
    char buffer[kTextBytes] = {};
    uint32_t flags = 0;
    // Returning here leaves the caller's string untouched; after a call to the manager it is
    // overwritten whatever the result, so callers go by the result first.
    if (!m.selectDoc) return kFailed;
    const int32_t r = m.selectDoc(State().handle, buffer, &flags);
    *id = Terminated(buffer, sizeof buffer);
    return r;
}

int32_t OpenDoc(uint32_t mode, const std::string& id, std::string* file) {
    const Manager& m = State().manager;
    char buffer[kTextBytes] = {};
    // An id must be shorter than kTextBytes, which leaves room for its terminator; a longer one
    // fails without reaching the manager.
    if (!m.openDoc || id.size() >= kTextBytes) return kFailed;
    const int32_t r = m.openDoc(State().handle, mode, id.c_str(), buffer);
    *file = Terminated(buffer, sizeof buffer);
    return r;
}

int32_t SaveDoc(const std::string& id, std::string* newId) {
    const Manager& m = State().manager;
    char buffer[kTextBytes] = {};
    if (!m.saveDoc || id.size() >= kTextBytes) return kFailed;
    const int32_t r = m.saveDoc(State().handle, id.c_str(), buffer);
    *newId = Terminated(buffer, sizeof buffer);
    return r;
}

int32_t CloseDoc(const std::string& id) {
    const Manager& m = State().manager;
    // Unlike the other calls this one has no text to hand back, so the manager's result is the
    // whole answer.
    if (!m.closeDoc || id.size() >= kTextBytes) return kFailed;
    return m.closeDoc(State().handle, id.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, 0);
}

int32_t NewDoc(const std::string& label, std::string* id) {
    const Manager& m = State().manager;
    char buffer[kTextBytes] = {};
    if (!m.newDoc) return kFailed;
    const int32_t r = m.newDoc(State().handle, buffer, 0, label.c_str(), nullptr);
    *id = Terminated(buffer, sizeof buffer);
    return r;
}

int32_t SaveAs(const std::string& id, const std::string& label, std::string* newId) {
    const Manager& m = State().manager;
    char buffer[kTextBytes] = {};
    if (!m.saveAs || id.size() >= kTextBytes) return kFailed;
    const int32_t r = m.saveAs(State().handle, id.c_str(), buffer, label.c_str(), nullptr, nullptr);
    *newId = Terminated(buffer, sizeof buffer);
    return r;
}

std::string DocumentName(const std::string& id) {
    const Manager& m = State().manager;
    if (!m.getDocInfo || id.size() >= kTextBytes) return {};
    // The title is asked for first. If that call fails, or succeeds with an empty text, the name
    // item is tried, and an empty result means that neither gave anything.
    for (uint16_t item : {kItemTitle, kItemName}) {
        char buffer[kNameBytes] = {};
        if (m.getDocInfo(State().handle, id.c_str(), item, buffer, uint16_t(sizeof buffer)) != kOk) continue;
        const std::string name = Terminated(buffer, sizeof buffer);
        if (!name.empty()) return name;
    }
    return {};
}

bool SetText(VXHANDLE window, const char* name, const std::string& text) {
    // The extra byte stores the terminator: a text of 5 characters takes a block of 6 bytes, and
    // an empty text still gets a block of 1.
    const gm::HGLOBAL block = gm::FromBytes(gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE, text.c_str(), text.size() + 1);
    if (!block) return false;
    const intptr_t old = win::GetProp(window, name);
    // From a successful SetProp on, the property owns the block. On failure the new block is freed
    // here and the old text stays in place.
    if (!win::SetProp(window, name, intptr_t(block))) {
        gm::GlobalFree(block);
        return false;
    }
    // The old block is freed only once the property points to the new one, so the property doesn't
    // refer to freed memory in between.
    if (old) gm::GlobalFree(gm::HGLOBAL(old));
    return true;
}

std::string GetText(VXHANDLE window, const char* name) {
    const gm::HGLOBAL block = gm::HGLOBAL(win::GetProp(window, name));
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A missing property, an unreadable block and a stored empty text all come back as an empty
    // string; callers can't tell them apart.
    if (!block || !gm::Read(block, &data, &size) || !data) return {};
    // The search for the terminator stops at the block's size, so a block without one is still
    // read within its bounds.
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

void RemoveText(VXHANDLE window, const char* name) {
    // RemoveProp hands back the block that the property owned, which has to be freed here. A
    // property that isn't set is no error, so callers may remove without testing.
    if (const intptr_t block = win::RemoveProp(window, name)) gm::GlobalFree(gm::HGLOBAL(block));
}

} // namespace vx::odma
