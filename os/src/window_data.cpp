// Styles, window data, classes beyond their procedure, system metrics and parameters.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "os/journal.h"
#include "os/never_destroyed.h"
#include "os/text.h"
#include "window_internal.h"

namespace os::window {
namespace {

// The metrics' values until one is set: a table, so the start builds no map.
constexpr std::pair<int, int> kDefaultMetrics[] = {
    {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16}, {SM_CYCAPTION, 18}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}, {SM_CYVTHUMB, 16}, {SM_CXHTHUMB, 16}, {SM_CXICON, 32},
    {SM_CYICON, 32}, {SM_CXCURSOR, 32}, {SM_CYCURSOR, 32}, {SM_CYMENU, 19}, {SM_MOUSEPRESENT, 1},
    {SM_CYVSCROLL, 16}, {SM_CXHSCROLL, 16}, {SM_SWAPBUTTON, 0}, {SM_CXMIN, 112}, {SM_CYMIN, 27},
    {SM_CXSIZE, 18}, {SM_CYSIZE, 18}, {SM_CXFRAME, 4}, {SM_CYFRAME, 4}, {SM_CXMINTRACK, 112},
    {SM_CYMINTRACK, 27}, {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4}, {SM_CXICONSPACING, 75},
    {SM_CYICONSPACING, 75}, {SM_CMOUSEBUTTONS, 3}, {SM_CXEDGE, 2}, {SM_CYEDGE, 2},
    {SM_CXMINSPACING, 160}, {SM_CYMINSPACING, 24}, {SM_CXSMICON, 16}, {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15}, {SM_ARRANGE, 8}, {SM_MOUSEWHEELPRESENT, 1}, {SM_CMONITORS, 1},
};

// The table is scanned from the front for each lookup. An index with no entry gives 0, so an
// unknown metric can't be told from one whose value is 0.
int DefaultMetric(int index) {
    for (const auto& [i, v] : kDefaultMetrics)
        if (i == index) return v;
    return 0;
}

struct WindowDataState {
    // Entry i stands for message 0xC000 + i. Entries must keep their places, since callers hold
    // the numbers.
    std::vector<std::string> messages;   // registered message names from 0xC000
    struct Atom {
        std::string name;   // empty: a free slot
        // The count, not the name, decides whether the slot is in use; the searches skip a slot
        // whose count is 0.
        uint32_t references = 0;
    };
    std::vector<Atom> atoms;              // global atoms from 0xC000
    // A map keeps its elements in place as others come and go, so a pointer from ExtraOf holds
    // until that window's own entry is erased.
    std::map<HWND, detail::Extra> extras;
    std::map<std::string, WndClass> classes;
    std::map<int, int> metrics;   // those set since the start
    // The last value NextZ gave out; it counts up before returning, so the first one is 1.
    uint64_t z = 0;
};
os::BuiltAtLoad<WindowDataState> g_wdataStore{};
WindowDataState& g_wdata = g_wdataStore.value();

} // namespace

namespace detail {

Extra* ExtraOf(HWND window) {
    auto it = g_wdata.extras.find(window);
    return it == g_wdata.extras.end() ? nullptr : &it->second;
}
// A handle that already has an entry gets it overwritten with a blank one, so nothing of an
// earlier window under the same handle survives.
Extra& NewExtra(HWND window) { return g_wdata.extras[window] = Extra{}; }
uint64_t NextZ() { return ++g_wdata.z; }

// The lookup is by exact spelling, case included. The pointer aims into the map: registering the
// same name again changes what it points to, and a reset ends it.
const WndClass* ClassOf(const std::string& name) {
    auto it = g_wdata.classes.find(name);
    return it == g_wdata.classes.end() ? nullptr : &it->second;
}

// Matches without regard to case, registers the class on demand and returns the spelling it was
// registered under. Callers must go on with that spelling because ClassOf compares case: "listbox"
// comes back as "LISTBOX", which ClassOf can then find. An empty result means that no built-in or
// standard class has the name.
std::string BuiltInClass(const std::string& name) {
    struct BuiltIn {
        const char* name;
        WndProc proc;
        uint32_t style;
    } const builtIns[] = {{"MDICLIENT", MdiClientProc, 0},
                          {"LISTBOX", ListBoxProc, CS_DBLCLKS},
                          {"SysListView32", ListViewProc, CS_DBLCLKS}};
    for (const BuiltIn& b : builtIns) {
        // Equal lengths are checked first, so the loop below can index both strings with one
        // counter.
        if (name.size() != std::strlen(b.name)) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(b.name[i]));
        if (!same) continue;
        WndClass c;
        c.name = b.name;
        c.proc = b.proc;
        c.style = b.style;
        RegisterClassEx(c);
        return b.name;
    }
    WndClass standard;
    if (StandardClass(name, &standard)) {
        RegisterClassEx(standard);
        return standard.name;
    }
    return {};
}

void Forget(HWND window) {
    InputForget(window);
    ScrollForget(window);
    MdiForget(window);
    ControlsForget(window);
    // Pointers from ExtraOf for this window dangle from here on.
    g_wdata.extras.erase(window);
}

void ResetExtensions() {
    InputReset();
    ScrollReset();
    MdiReset();
    ControlsReset();
    // This also drops the registered messages, the atoms, the classes and the metrics that were
    // set, so metrics read their defaults again and the numbering restarts at 0xC000.
    g_wdata = WindowDataState{};
}

} // namespace detail

// RegisterClass must accept the class first; a refused one leaves the map untouched, so an earlier
// entry of that name stays as it was. An accepted one replaces that entry.
bool RegisterClassEx(const WndClass& cls) {
    if (!RegisterClass(cls.name, cls.proc)) return false;
    g_wdata.classes[cls.name] = cls;
    return true;
}

bool GetClassInfo(const std::string& name, WndClass* out) {
    const WndClass* c = detail::ClassOf(name);
    // The name as given may miss by case alone, so the second lookup uses the spelling
    // BuiltInClass returns. This registers the class as a side effect, even when out is null and
    // the call then fails.
    if (!c && !detail::BuiltInClass(name).empty()) c = detail::ClassOf(detail::BuiltInClass(name));
    if (!c || !out) return false;
    *out = *c;
    return true;
}

namespace {

// Visible, disabled, minimized and maximized are taken from the window's present state and added
// to the stored style, so they follow ShowWindow or EnableWindow without anyone updating x.style.
uint32_t LiveStyle(HWND window, const detail::Extra& x) {
    return x.style | (IsWindowVisible(window) ? uint32_t(WS_VISIBLE) : 0u) | (IsWindowEnabled(window) ? 0u : uint32_t(WS_DISABLED)) |
           (IsIconic(window) ? uint32_t(WS_MINIMIZE) : 0u) | (IsZoomed(window) ? uint32_t(WS_MAXIMIZE) : 0u);
}

// Window bytes hold values at any offset the class chose, aligned or not.
bool ByteSlot(detail::Extra& x, int index, size_t size, uint8_t** at) {
    // The sign is tested first because a negative index would wrap in size_t: -1 with a size of 4
    // would add up to 3 and pass. With 8 window bytes, a 4-byte value fits at offset 4 but not at
    // 5.
    if (index < 0 || size_t(index) + size > x.bytes.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    *at = x.bytes.data() + index;
    return true;
}

} // namespace

intptr_t GetWindowLongPtr(HWND window, int index) {
    detail::Extra* x = detail::ExtraOf(window);
    if (!x) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: {
        WndProc p = x->proc;
        if (!p) {
            // A class of RegisterClassEx, else one of RegisterClass, else the default.
            const WndClass* c = detail::ClassOf(GetClassName(window));
            p = c && c->proc ? c->proc : detail::ClassProc(window);
            if (!p) p = DefWindowProc;
        }
        return reinterpret_cast<intptr_t>(p);
    }
    case GWLP_HINSTANCE: return intptr_t(x->instance);
    // A window with a parent reports that; the owner is reported just when there is no parent.
    case GWLP_HWNDPARENT: return intptr_t(GetParent(window) ? GetParent(window) : GetOwner(window));
    case GWLP_ID: return intptr_t(x->id);
    case GWL_STYLE: return intptr_t(LiveStyle(window, *x));
    case GWL_EXSTYLE: return intptr_t(x->exStyle);
    case GWLP_USERDATA: return x->userData;
    default: {
        intptr_t v = 0;
        // The whole intptr_t must fit. Where that is 8 bytes, a class with 12 window bytes can be
        // read here at offsets 0 to 4.
        if (index < 0 || size_t(index) + sizeof v > x->bytes.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        // Copied by bytes since the offset need not be aligned for an intptr_t.
        std::memcpy(&v, x->bytes.data() + index, sizeof v);
        return v;
    }
    }
}

intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value) {
    detail::Extra* x = detail::ExtraOf(window);
    if (!x) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read before anything changes. For GWLP_WNDPROC this gives the procedure in effect, even if
    // it comes from the class, so a subclassing caller gets something it can pass to
    // CallWindowProc.
    intptr_t old = GetWindowLongPtr(window, index);
    switch (index) {
    // A value of 0 clears the window's own procedure, and GetWindowLongPtr then falls back to that
    // of the class.
    case GWLP_WNDPROC: x->proc = reinterpret_cast<WndProc>(value); break;
    case GWLP_HINSTANCE: x->instance = Handle(value); break;
    case GWLP_ID: x->id = uintptr_t(value); break;
    case GWL_STYLE: {
        uint32_t st = uint32_t(value);
        // The four state bits are not stored, since LiveStyle works them out; a stored copy would
        // go on showing after the state had changed.
        x->style = st & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        // The visible and disabled bits act on the window itself, and just when they differ from
        // its state, so writing back an unchanged style shows or enables nothing anew.
        if (bool(st & WS_VISIBLE) != IsWindowVisible(window)) ShowWindow(window, st & WS_VISIBLE ? SW_SHOWNA : SW_HIDE);
        // One side says disabled and the other enabled, so equal values mean that the two
        // disagree.
        if (bool(st & WS_DISABLED) == IsWindowEnabled(window)) EnableWindow(window, !(st & WS_DISABLED));
        break;
    }
    case GWL_EXSTYLE: x->exStyle = uint32_t(value); break;
    case GWLP_USERDATA: x->userData = value; break;
    case GWLP_HWNDPARENT: return 0;
    default:
        if (index < 0 || size_t(index) + sizeof value > x->bytes.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(x->bytes.data() + index, &value, sizeof value);
    }
    return old;
}

int32_t GetWindowLong(HWND window, int index) {
    detail::Extra* x = detail::ExtraOf(window);
    // Window bytes are read four at a time here. Passing them on to GetWindowLongPtr would ask for
    // a full intptr_t, and where that is 8 bytes, a class with 4 window bytes would fail at offset
    // 0. Negative indices and unknown windows do go there, which also sets the error for the
    // latter.
    if (x && index >= 0) {
        uint8_t* at = nullptr;
        int32_t v = 0;
        if (ByteSlot(*x, index, sizeof v, &at)) std::memcpy(&v, at, sizeof v);
        return v;
    }
    return int32_t(GetWindowLongPtr(window, index));
}

int32_t SetWindowLong(HWND window, int index, int32_t value) {
    detail::Extra* x = detail::ExtraOf(window);
    if (x && index >= 0) {
        uint8_t* at = nullptr;
        if (!ByteSlot(*x, index, sizeof value, &at)) return 0;
        int32_t old = 0;
        // The old four bytes are saved before the new ones overwrite them; the bytes on either
        // side stay as they are.
        std::memcpy(&old, at, sizeof old);
        std::memcpy(at, &value, sizeof value);
        return old;
    }
    return int32_t(SetWindowLongPtr(window, index, value));
}

intptr_t CallWindowProc(WndProc proc, HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

int32_t GetDlgCtrlID(HWND window) {
    const detail::Extra* x = detail::ExtraOf(window);
    return x ? int32_t(x->id) : 0;
}

// With duplicate ids the first child in the order of ChildrenOf wins. A child without an entry
// counts as id 0.
HWND GetDlgItem(HWND parent, int32_t id) {
    for (HWND c : detail::ChildrenOf(parent))
        if (GetDlgCtrlID(c) == id) return c;
    return 0;
}

// Sizes that depend on the screen are worked out anew on each call, the rest come from the set
// values and then the defaults. With an 800 by 600 screen and default metrics, SM_CXMAXIMIZED is
// 800 + 2 * 4 = 808 and SM_CYFULLSCREEN is 600 - 18 = 582.
int GetSystemMetrics(int index) {
    Rect s = GetScreenRect();
    int w = s.right - s.left, h = s.bottom - s.top;
    switch (index) {
    case SM_CXSCREEN: return w;
    case SM_CXMAXTRACK: return w + 2 * GetSystemMetrics(SM_CXFRAME);
    case SM_CYSCREEN: return h;
    case SM_CXFULLSCREEN: return w;
    case SM_CYFULLSCREEN: return h - GetSystemMetrics(SM_CYCAPTION);
    case SM_CYMAXTRACK: return h + 2 * GetSystemMetrics(SM_CYFRAME);
    case SM_CXMAXIMIZED: return w + 2 * GetSystemMetrics(SM_CXFRAME);
    case SM_CYMAXIMIZED: return h + 2 * GetSystemMetrics(SM_CYFRAME);
    case SM_DBCSENABLED: {
        uint32_t cp = text::GetACP();
        return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361;
    }
    default: {
        auto it = g_wdata.metrics.find(index);
        return it == g_wdata.metrics.end() ? DefaultMetric(index) : it->second;
    }
    }
}

// Metrics with a case of their own in GetSystemMetrics ignore what is set here, but those built on
// others follow: a new SM_CXFRAME changes SM_CXMAXTRACK too.
void SetSystemMetric(int index, int value) { g_wdata.metrics[index] = value; }

bool SystemParametersInfo(uint32_t action, uint32_t, void* pvParam, uint32_t) {
    if (!pvParam) return false;
    switch (action) {
    case SPI_GETWORKAREA: *static_cast<Rect*>(pvParam) = GetScreenRect(); return true;
    case SPI_GETWHEELSCROLLLINES: *static_cast<uint32_t*>(pvParam) = 3; return true;
    case SPI_GETICONTITLELOGFONT: {
        // A LOGFONT's height, then its face name at the platform's offset (28).
        auto* p = static_cast<uint8_t*>(pvParam);
        // The caller's buffer must hold at least 60 bytes; the size parameter is not looked at.
        std::memset(p, 0, 60);
        // By the LOGFONT convention a negative height means the height of the characters, not of
        // the whole cell.
        int32_t height = -11;
        std::memcpy(p, &height, 4);
        // Seven bytes take in the ending zero.
        std::memcpy(p + 28, "Tahoma", 7);
        return true;
    }
    default: return false;
    }
}

namespace {
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F
    // can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
} // namespace

// An empty class name or title matches any window. The class is compared without regard to case,
// the title exactly.
HWND FindWindow(const std::string& className, const std::string& title) {
    for (HWND h : detail::TopLevelWindows())
        if ((className.empty() || SameName(GetClassName(h), className)) && (title.empty() || GetWindowText(h) == title))
            return h;
    return 0;
}

// The same name, in any case, gives the same number until a reset: the third distinct name gets
// 0xC002 however often it is registered. 0 means an empty name or a full table.
uint32_t RegisterWindowMessage(const std::string& name) {
    if (name.empty()) return 0;
    auto& names = g_wdata.messages;
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], name)) return uint32_t(0xC000 + i);
    // 0x4000 names fill the range 0xC000 to 0xFFFF; one more would not fit in 16 bits.
    if (names.size() >= 0x4000) return 0;
    names.push_back(name);
    return uint32_t(0xC000 + names.size() - 1);
}

uint16_t GlobalAddAtom(const std::string& name) {
    if (name.empty() || name.size() > 255) return 0;
    auto& atoms = g_wdata.atoms;
    // The size of the list stands for "no free slot found yet".
    size_t free = atoms.size();
    // The search goes on past a free slot, because the name may still be in use further along.
    // With slots A, free, B, adding "b" raises B's count and returns 0xC002, while adding "C"
    // fills the gap and returns 0xC001.
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i].references && SameName(atoms[i].name, name)) {
            ++atoms[i].references;
            return uint16_t(0xC000 + i);
        }
        if (!atoms[i].references && free == atoms.size()) free = i;
    }
    if (free == atoms.size()) {
        // At this limit the highest atom is 0xC000 + 0x3FFE = 0xFFFE.
        if (atoms.size() >= 0x3FFF) return 0;
        // The new slot lands at index free, which was the old size, so the lines below serve both
        // cases.
        atoms.emplace_back();
    }
    atoms[free].name = name;
    atoms[free].references = 1;
    return uint16_t(0xC000 + free);
}

namespace {
// Gives null for a number outside the table and for a freed slot. The pointer must not be kept
// across GlobalAddAtom, which may move the list.
WindowDataState::Atom* AtomAt(uint16_t atom) {
    if (atom < 0xC000 || size_t(atom - 0xC000) >= g_wdata.atoms.size()) return nullptr;
    auto& a = g_wdata.atoms[atom - 0xC000];
    return a.references ? &a : nullptr;
}
} // namespace

// Returns 0 on success and the atom itself on failure. The slot stays in the list when its count
// reaches 0, since removing it would renumber the atoms after it.
uint16_t GlobalDeleteAtom(uint16_t atom) {
    auto* a = AtomAt(atom);
    if (!a) return atom;
    if (--a->references == 0) a->name.clear();
    return 0;
}

// Finding an atom takes no reference, so it can still vanish when its holders delete it.
uint16_t GlobalFindAtom(const std::string& name) {
    for (size_t i = 0; i < g_wdata.atoms.size(); ++i)
        if (g_wdata.atoms[i].references && SameName(g_wdata.atoms[i].name, name)) return uint16_t(0xC000 + i);
    return 0;
}

std::string GlobalGetAtomName(uint16_t atom) {
    auto* a = AtomAt(atom);
    return a ? a->name : std::string();
}

// Counts names in use, not references: one name added three times counts once.
size_t GlobalAtomCount() {
    size_t n = 0;
    for (const auto& a : g_wdata.atoms) n += a.references ? 1 : 0;
    return n;
}

bool MessageBeep(uint32_t type) {
    journal::Record("window", "beep " + std::to_string(type));
    return true;
}

} // namespace os::window
