// The list box of the kit and the lists filled from the core: languages and page sizes.
#include <cstring>

#include "cdl_base.h"
#include "os/controls.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

// Wraps list box messages and fills combos and lists by handing callbacks to the core's
// enumerators. Each Fill passes its own object through the user parameter, and the callback casts
// it back and adds one entry with its number as item data. Fill does not empty the control first,
// so a second call adds the entries again.
intptr_t SListBox::AddItemUtf8(const std::string& text, intptr_t data) const {
    const intptr_t at = Send(ow::LB_ADDSTRING, 0, intptr_t(text.c_str()));
    // LB_ADDSTRING returns a negative value on failure; otherwise its index is used, since a
    // sorted list may insert anywhere.
    if (at >= 0) Send(ow::LB_SETITEMDATA, uintptr_t(at), data);
    return at;
}
intptr_t SListBox::Count() const { return Send(ow::LB_GETCOUNT); }
intptr_t SListBox::GetSelectedData() const {
    const intptr_t at = Send(ow::LB_GETCURSEL);
    // -1 means no selection, so it cannot be told apart from an item whose data is -1.
    return at < 0 ? -1 : Send(ow::LB_GETITEMDATA, uintptr_t(at));
}
// The first match wins; without one the selection stays as it was.
void SListBox::SelectByData(intptr_t data) const {
    for (intptr_t i = 0, n = Count(); i < n; ++i)
        if (Send(ow::LB_GETITEMDATA, uintptr_t(i)) == data) {
            Send(ow::LB_SETCURSEL, uintptr_t(i));
            return;
        }
}
void SListBox::Reset() const { Send(ow::LB_RESETCONTENT); }

namespace {

int32_t AddLanguage(const MSG_LanguageRecord* l, VXLPARAM user) {
    // The extra zero byte ends a name that fills its whole field.
    char name[sizeof l->localName + 1] = {};
    std::memcpy(name, l->localName, sizeof l->localName);
    if (name[0]) reinterpret_cast<const SComboBox*>(user)->AddItemA(name, l->languageNumber);
    return 0;
}

// Box must be the type that started the enumeration, because the pointer comes back as a plain
// integer.
template <class Box> int32_t AddPageSize(int32_t, CFG_PageSizeEntry* e, VXLPARAM user) {
    char name[sizeof e->name + 1] = {};
    std::memcpy(name, e->name, sizeof e->name);
    reinterpret_cast<const Box*>(user)->AddItemA(name, e->id);
    return 0;   // never stopped early
}

CFG_PageSizeEntry* PageSizes(VXLPARAM selector) {
    // The selector names the table: the settings' own for 1, else the caller's holder.
    if (selector == 1) {
        const auto* t = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
        return t ? t->list : nullptr;
    }
    return selector ? reinterpret_cast<CFG_PageSizes*>(selector)->list : nullptr;
}

} // namespace

void SLanguageCombo::Fill() const {
    MSG_EnumerateLanguages(0, 0, AddLanguage, VXLPARAM(this));
    // With one language or none there is nothing to choose.
    Enable(Count() > 1);
}

void SPageSizeCombo::Fill(VXLPARAM selector) const {
    if (CFG_PageSizeEntry* list = PageSizes(selector))
        CFG_EnumeratePageSizes(list, AddPageSize<SPageSizeCombo>, VXLPARAM(this));
}

void SPageSizeList::Fill(VXLPARAM selector) const {
    if (CFG_PageSizeEntry* list = PageSizes(selector))
        CFG_EnumeratePageSizes(list, AddPageSize<SPageSizeList>, VXLPARAM(this));
}

} // namespace vx::cdl
