// Resource slots and the loaders that pick a slot's picture; the recent-file entries of
// the file menu and the refresh of enabling, check marks and labels of window menus.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/menu.h"
#include "os/resource.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_os.h"
#include "vx/tfl.h"

using namespace vx::ui;
namespace res = os::resource;

namespace {

// Maps the numbers other code uses for pictures to resource ids, and turns those into handles. One
// MenuToolState holds the tables with a current and a default id per slot; ReadSlotSection
// overwrites current ids from a configuration file and ResetResourceSlots puts the defaults back.
// Most loaders look a slot up and hand both ids to Choose, which reads from the external bundle or
// the core module and falls back to the default. The menu half works apart from the slots: Refresh
// walks a menu tree and asks the command services about its entries, and RES_BuildFileMenuMRU
// rewrites the recent-file entries.
constexpr int32_t kSectionBuffer = 99;

// slot is the number callers ask for, current the id in use, def the id to fall back on, and tag
// the number under which a configuration section stores the current id.
struct Slot {
    int32_t slot, current, def, tag;
};

// Slot and default id are the same here, but the tags do not run in slot order: slots 821 to 824
// have tags 29 to 32, between those of 808 (28) and 809 (33). Together the runs use 20 to 51 once
// each, so a tag read from a file hits one slot at most.
std::vector<Slot> BitmapSlots() {
    std::vector<Slot> v;
    auto add = [&](int32_t first, int32_t last, int32_t tag) {
        for (int32_t s = first; s <= last; ++s) v.push_back({s, s, s, tag++});
    };
    add(800, 808, 20);
    add(809, 820, 33);
    add(821, 824, 29);
    add(825, 829, 45);
    add(830, 831, 50);
    return v;
}

std::vector<Slot> CursorSlots() {
    std::vector<Slot> v;
    for (int32_t s = 100; s <= 111; ++s) v.push_back({s, s, s, s - 80});
    for (int32_t s = 120; s <= 127; ++s) v.push_back({s, s, s, s - 88});
    // Slots 128 to 130 are rotated against their ids: slot 130 shows cursor 128, slot 128 shows
    // 129 and slot 129 shows 130. The tags follow the ids here, not the slots.
    v.push_back({130, 128, 128, 40});
    v.push_back({128, 129, 129, 41});
    v.push_back({129, 130, 130, 42});
    v.push_back({131, 131, 131, 43});
    v.push_back({132, 132, 132, 44});
    v.push_back({133, 133, 133, 133});
    return v;
}

std::vector<Slot> IconSlots() {
    std::vector<Slot> v;
    for (int32_t s = 500; s <= 547; ++s) {
        // Id 539 is the default of no slot, so from slot 539 on the default is one higher: slot
        // 538 has icon 538, slot 539 has icon 540 and slot 547 has icon 548.
        int32_t d = s <= 538 ? s : s + 1;
        v.push_back({s, d, d, s - 480});
    }
    return v;
}

// Indexed by slot number from 1 to 130; element 0 exists just to make that indexing direct and
// stays 0. With step the ids count up along the run, without it the whole run shares one id, as
// slots 6 to 9 share 272.
std::vector<uint32_t> HotspotDefaults() {
    std::vector<uint32_t> d(131, 0);
    auto run = [&](int first, int last, uint32_t id, bool step) {
        for (int s = first; s <= last; ++s) d[size_t(s)] = step ? id++ : id;
    };
    run(1, 4, 200, true);
    d[5] = 279;
    run(6, 9, 272, false);
    run(10, 27, 204, true);
    run(28, 31, 272, false);
    run(32, 34, 222, true);
    // This run starts at 224 again, the id the run before ended on, so slots 34 and 35 have the
    // same default.
    run(35, 39, 224, true);
    run(40, 41, 272, false);
    run(42, 43, 229, true);
    run(44, 45, 272, false);
    run(46, 53, 231, true);
    d[54] = 237;
    run(55, 64, 239, true);
    run(65, 71, 272, false);
    run(72, 76, 249, true);
    // Slots 77 to 100 take the ids 254 to 278 without 272, in an order no run can express. The
    // loop below relies on exactly 24 entries here.
    const uint32_t single[] = {273, 268, 276, 262, 258, 257, 256, 265, 259, 274, 269, 277,
                               254, 271, 255, 263, 266, 260, 275, 270, 278, 264, 267, 261};
    for (int i = 0; i < 24; ++i) d[size_t(77 + i)] = single[i];
    run(101, 130, 300, true);
    return d;
}

// The state shared by the whole slot code. Member order matters: hotspots is copied from
// hotspotDefaults, so the defaults must be declared, and thereby initialised, first. external is
// the handle of the loaded bundle, or 0 for none.
struct MenuToolState {
    std::vector<Slot> bitmaps = BitmapSlots(), cursors = CursorSlots(), icons = IconSlots();
    std::vector<uint32_t> hotspotDefaults = HotspotDefaults();
    std::vector<uint32_t> hotspots = hotspotDefaults;
    os::Handle external = 0;
    bool builtins = false;
};
// Made when first asked for, since most processes never look at the slots; never destroyed.
MenuToolState& MenuTool() {
    static MenuToolState* const state = new MenuToolState;
    return *state;
}

// The result points into the table itself, so writing through it changes the slot. It must not be
// kept across ResetResourceSlots, which replaces the vectors.
Slot* Find(std::vector<Slot>& table, int32_t slot) {
    for (Slot& s : table)
        if (s.slot == slot) return &s;
    return nullptr;
}

// A packed bitmap of the given size and depth, with its colour table left to the depth.
std::vector<uint8_t> MakeDib(int32_t w, int32_t h, uint16_t bits, uint8_t seed) {
    os::bitmap::BitmapInfoHeader hdr;
    hdr.width = w;
    hdr.height = h;
    hdr.bitCount = bits;
    // Depths up to 8 bits carry a full colour table, so 1 bit gives 2 entries and 8 bits give 256;
    // deeper pictures have none and their pixels follow the header at once.
    uint32_t colours = bits <= 8 ? 1u << bits : 0;
    uint32_t row = os::bitmap::DibRowBytes(w, bits);
    hdr.sizeImage = row * uint32_t(h);
    std::vector<uint8_t> out(os::bitmap::kInfoHeaderSize + colours * 4 + hdr.sizeImage);
    os::bitmap::WriteInfoHeader(hdr, out.data());
    for (uint32_t i = 0; i < colours; ++i) {
        uint8_t* q = &out[os::bitmap::kInfoHeaderSize + i * 4];
        // Spreads the first channel from 0 to 255 over the table: with 16 colours the step is 17.
        // The smallest table has 2 entries, so the divisor is at least 1. The fourth byte of an
        // entry stays 0 from the vector.
        q[0] = uint8_t(i * 255 / (colours - 1));
        q[1] = uint8_t(seed + i);
        q[2] = uint8_t(255 - q[0]);
    }
    uint8_t* px = out.data() + os::bitmap::kInfoHeaderSize + colours * 4;
    for (uint32_t i = 0; i < hdr.sizeImage; ++i) px[i] = uint8_t(i * 7 + seed);
    return out;
}

// An icon image as icon resources keep it (header of twice the height, 16 colours, the
// colour rows, the AND mask): a rounded tile of two colours the id chooses, open at its
// corners.
std::vector<uint8_t> MakeIcon(uint32_t id) {
    constexpr int32_t n = 32;
    os::bitmap::BitmapInfoHeader hdr;
    hdr.width = n;
    hdr.height = 2 * n;
    hdr.bitCount = 4;
    const uint32_t row = os::bitmap::DibRowBytes(n, 4), maskRow = os::bitmap::DibRowBytes(n, 1);
    std::vector<uint8_t> out(os::bitmap::kInfoHeaderSize + 16 * 4 + (row + maskRow) * n);
    os::bitmap::WriteInfoHeader(hdr, out.data());
    uint8_t* table = out.data() + os::bitmap::kInfoHeaderSize;
    for (uint32_t i = 0; i < 16; ++i) {   // blue, green, red
        table[i * 4] = uint8_t(i & 1 ? 0xC0 : 0), table[i * 4 + 1] = uint8_t(i & 2 ? 0xC0 : 0);
        table[i * 4 + 2] = uint8_t(i & 4 ? 0xC0 : 0);
        if (i & 8) table[i * 4] |= 0x3F, table[i * 4 + 1] |= 0x3F, table[i * 4 + 2] |= 0x3F;
    }
    // The body colour is 1 to 14 and the mark colour 9 to 15, and for no id do they meet, so the
    // inner square stays visible. Icon 500 gets body 11 (500 % 14 is 10) and mark 12 (500 % 7 is
    // 3).
    const uint8_t body = uint8_t(1 + id % 14), mark = uint8_t(15 - id % 7);
    uint8_t* colours = table + 16 * 4;
    uint8_t* mask = colours + row * n;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            // dx and dy tell how far a pixel lies inside the 4-pixel border zone, and are 0 for
            // coordinates 4 to 27. Pixel (1, 1) gives 9 + 9 = 18, above 16, and is open; pixel (1,
            // 2) gives 9 + 4 = 13 and belongs to the tile.
            int32_t dx = std::max(std::max(4 - x, x - (n - 5)), 0), dy = std::max(std::max(4 - y, y - (n - 5)), 0);
            bool open = dx * dx + dy * dy > 16;
            bool inner = std::abs(x - n / 2) < 6 && std::abs(y - n / 2) < 6;
            uint8_t c = open ? 0 : inner ? mark : body;
            // Two pixels share a byte, the even x in the high half, so the write below has to keep
            // the other half.
            uint8_t* p = colours + row * uint32_t(y) + uint32_t(x) / 2;
            *p = uint8_t(x % 2 ? (*p & 0xF0) | c : (*p & 0x0F) | c << 4);
            // The leftmost pixel is the highest bit of a mask byte. An open pixel needs both the
            // set mask bit and colour 0 to let the background through unchanged.
            if (open) mask[maskRow * uint32_t(y) + uint32_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return out;
}

// The engine's own pictures, registered once with the resource store.
void EnsureBuiltins() {
    // Runs the registration once per process; later calls return here. Code that reads core
    // pictures has to come through here first, which Choose does for the loaders that use it.
    if (MenuTool().builtins) return;
    MenuTool().builtins = true;
    uint32_t core = CoreModule();
    const std::vector<uint8_t> mark{1};
    for (uint32_t id = 100; id <= 111; ++id) res::Register(core, res::RT_CURSOR, id, mark);
    for (uint32_t id = 120; id <= 133; ++id) res::Register(core, res::RT_CURSOR, id, mark);
    // The two icon ranges 200 to 279 and 300 to 329 cover the hotspot defaults, and 500 to 548 the
    // icon slots. A new default outside them would have no picture to fall back on.
    for (uint32_t id = 200; id <= 279; ++id) res::Register(core, res::RT_ICON, id, MakeIcon(id));
    for (uint32_t id = 300; id <= 329; ++id) res::Register(core, res::RT_ICON, id, MakeIcon(id));
    for (uint32_t id = 500; id <= 548; ++id) res::Register(core, res::RT_ICON, id, MakeIcon(id));
    for (uint32_t id = 800; id <= 831; ++id)
        res::Register(core, res::RT_BITMAP, id, id == 808 ? MakeDib(96, 48, 8, 3) : MakeDib(16, 16, 1, uint8_t(id)));
    for (uint32_t id = 900; id <= 902; ++id) res::Register(core, res::RT_BITMAP, id, MakeDib(24, 24, 4, uint8_t(id)));
    // The 400 button ids share one picture, so it is built once outside the loop.
    std::vector<uint8_t> button = MakeDib(16, 16, 4, 9);
    for (uint32_t id = 2000; id <= 2399; ++id) res::Register(core, res::RT_BITMAP, id, button);
}

using Loader = std::function<os::Handle(os::Handle source, uint32_t id)>;

// The current id from the external bundle above 4000, from the core in the kind's own
// range; else, or when that found nothing, the default from the core.
os::Handle Choose(const Loader& load, int64_t current, int64_t def, int64_t low, int64_t high) {
    EnsureBuiltins();
    os::Handle h = 0;
    // Icon slot 539 set to 4100 is looked up in the bundle as 4100; with no bundle, or no such
    // picture in it, h stays 0 and the default 540 comes from the core. An id between high and
    // 4000 goes straight to the default.
    if (current > 4000) {
        if (MenuTool().external) h = load(MenuTool().external, uint32_t(current));
    } else if (current >= low && current <= high) {
        h = load(CoreModule(), uint32_t(current));
    }
    if (!h && def > 0) h = load(CoreModule(), uint32_t(def));
    return h;
}

// LoadIcon is called in this file with two and with four arguments, so a plain function of two
// fixes the form that a Loader needs.
os::Handle LoadIconPlain(os::Handle s, uint32_t id) { return res::LoadIcon(s, id); }
os::Handle LoadCursorPlain(os::Handle s, uint32_t id) { return res::LoadCursor(s, id); }
os::Handle LoadBitmapPlain(os::Handle s, uint32_t id) { return res::LoadBitmap(s, id); }

// Reads tags up to the end tag and returns 0, or returns the code of the first failed read; values
// stored before a failure stay. A null table means the hotspot section, where the tag number is
// the slot itself. If a tag occurs twice, the later one counts.
int32_t ReadSlots(OBJ_Object* file, std::vector<Slot>* table) {
    uint8_t buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(file, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        // Values of other types are passed over, so one unexpected entry does not end the section.
        if (type < 1 || type > 4) continue;
        uint32_t v = uint32_t(TagValue(type, buf));
        if (!table) {
            if (t >= 1 && t <= 130) MenuTool().hotspots[size_t(t)] = v;
            continue;
        }
        for (Slot& s : *table)
            if (s.tag == t) s.current = int32_t(v & 0xFFFF);
    }
}

// Every single "&" of a file name doubled, so the menu shows it.
std::string DoubleAmpersands(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '&') {
            out += "&&";
            // Steps over the second half of a pair that is already doubled; without this "A&&B"
            // would grow to "A&&&&B". A lone one inside a name, as in "A&B", becomes "A&&B" in the
            // last branch.
            ++i;
        } else if (i + 1 == s.size()) {
            out += '&';
        } else {
            out += "&&";
        }
    }
    return out;
}

// The command property holds a message id; 0 means the command has no such text and gives an empty
// label.
std::string Label(int32_t command, int32_t property) {
    VXLPARAM id = Svc().getCommandProperty(command, property);
    if (!id) return std::string();
    char buf[81];
    MSG_LoadStringEx(0, MSGID(id), buf, sizeof buf);
    return buf;
}

// Returns how many entries of this menu can be used, a submenu with something usable in it
// counting as one. With remove set, entries that cannot be used are deleted, otherwise they are
// grayed.
int32_t Refresh(OBJ_Object* object, os::menu::HMENU menu, bool remove) {
    using namespace os::menu;
    int32_t count = 0;
    // Goes from the last entry to the first, because deleting one shifts the positions behind it
    // and would make an upward walk skip entries.
    for (int pos = GetMenuItemCount(menu) - 1; pos >= 0; --pos) {
        uint32_t state = GetMenuState(menu, uint32_t(pos), MF_BYPOSITION);
        if (state & MF_POPUP) {
            if (Refresh(object, GetSubMenu(menu, pos), remove) > 0) {
                EnableMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_ENABLED);
                ++count;
            } else if (remove) {
                DeleteMenu(menu, uint32_t(pos), MF_BYPOSITION);
            } else {
                EnableMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_GRAYED);
            }
            continue;
        }
        if (state & MF_SEPARATOR) continue;
        int32_t id = int32_t(GetMenuItemID(menu, pos));
        // These ids count as usable without asking testCommand, and their state and label are left
        // alone.
        if (id >= 2024 && id <= 4096) {
            ++count;
            continue;
        }
        int32_t st = Svc().testCommand(object, id, 1);
        bool kept = false;
        // In a detail format these four commands are grayed even when remove is set. They do not
        // add to the count, so a submenu with nothing else usable still goes.
        if (id >= 1102 && id <= 1105 && !(st & 1) && Svc().isDetailFormat(object)) {
            EnableMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_GRAYED);
            // Bit 1 of the answer must be set and bit 4 clear for the entry to be usable; bit 2 is
            // the checked state used further down.
            kept = true;
        } else if (!(st & 1) || (st & 4)) {
            if (remove) {
                DeleteMenu(menu, uint32_t(pos), MF_BYPOSITION);
                continue;
            }
            EnableMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_GRAYED);
            kept = true;
        } else {
            EnableMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_ENABLED);
            ++count;
        }
        (void)kept;
        // Commands with value 2 in property 3 show their state by wording instead of a check mark:
        // property 4 holds the text for the set state, property 2 the one for the clear state.
        if (Svc().getCommandProperty(id, 3) == 2) {
            char label[200];
            // Cuts the text to 80 characters, which leaves 119 bytes of the buffer free behind the
            // terminator. RES_AddAccKey is given the buffer without its size.
            snprintf(label, 81, "%s", Label(id, (st & 2) ? 4 : 2).c_str());
            RES_AddAccKey(label, id);
            // ModifyMenu sets the flags anew along with the text, so the graying decided above has
            // to be read back and passed in again or it would be lost.
            uint32_t keep = GetMenuState(menu, uint32_t(pos), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
            ModifyMenu(menu, uint32_t(pos), MF_BYPOSITION | MF_STRING | keep, uintptr_t(id), label);
        } else if (st & 2) {
            // The two id ranges are groups of which one member is marked at a time, so they get a
            // radio mark over the whole range and not a check mark of their own.
            if (id >= 1525 && id <= 1526) CheckMenuRadioItem(menu, 1525, 1526, uint32_t(id), MF_BYCOMMAND);
            else if (id >= 1561 && id <= 1563) CheckMenuRadioItem(menu, 1561, 1563, uint32_t(id), MF_BYCOMMAND);
            else CheckMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_CHECKED);
        } else {
            CheckMenuItem(menu, uint32_t(pos), MF_BYPOSITION | MF_UNCHECKED);
        }
    }
    if (count > 0) RES_RemoveExtraSeparators(VXHANDLE(menu));
    return count;
}

} // namespace

namespace vx::ui {

// A section number other than 116 to 118 is read as hotspots, so callers must pass on just the
// sections that belong here.
int32_t ReadSlotSection(OBJ_Object* file, int32_t section) {
    switch (section) {
    case 116: return ReadSlots(file, &MenuTool().cursors);
    case 117: return ReadSlots(file, &MenuTool().bitmaps);
    case 118: return ReadSlots(file, &MenuTool().icons);
    default: return ReadSlots(file, nullptr);
    }
}

// Frees the bundle as well, since after the reset no slot refers to an id above 4000.
void ResetResourceSlots() {
    MenuToolState& s = MenuTool();
    s.bitmaps = BitmapSlots();
    s.cursors = CursorSlots();
    s.icons = IconSlots();
    s.hotspots = s.hotspotDefaults;
    RES_FreeExternResource();
}

// The number's "&" marks the access key and must stay single, so just the name is doubled: index 0
// with "R&D.tif" gives "&1 R&&D.tif". The tenth entry, index 9, uses 0 as its key.
std::string MruLabel(int32_t index, const std::string& name) {
    std::string doubled = DoubleAmpersands(name);
    return index < 9 ? "&" + std::to_string(index + 1) + " " + doubled : "1&0 " + doubled;
}

} // namespace vx::ui

// ---- slot tables ---------------------------------------------------------------------

namespace {
// An unknown slot gives 0, which the callers of the CFG_Get functions can take as "no such slot".
int32_t CurrentOf(std::vector<Slot>& table, int32_t slot) {
    Slot* s = Find(table, slot);
    return s ? s->current : 0;
}
int32_t DefaultOf(std::vector<Slot>& table, int32_t slot) {
    Slot* s = Find(table, slot);
    return s ? s->def : 0;
}
} // namespace

int32_t CFG_GetBitmapID(int32_t slot) { return CurrentOf(MenuTool().bitmaps, slot); }
int32_t CFG_GetCursorID(int32_t slot) { return CurrentOf(MenuTool().cursors, slot); }
int32_t CFG_GetIconID(int32_t slot) { return CurrentOf(MenuTool().icons, slot); }
int32_t CFG_GetDefaultBitmapID(int32_t slot) { return DefaultOf(MenuTool().bitmaps, slot); }
int32_t CFG_GetDefaultCursorID(int32_t slot) { return DefaultOf(MenuTool().cursors, slot); }
int32_t CFG_GetDefaultIconID(int32_t slot) { return DefaultOf(MenuTool().icons, slot); }
// The id is not checked against the cursor range; Choose falls back to the default when it cannot
// be loaded. An unknown slot is ignored.
void CFG_SetCursorID(int32_t slot, int32_t id) {
    if (Slot* s = Find(MenuTool().cursors, slot)) s->current = id & 0xFFFF;
}
uint32_t CFG_GetHotspotID(int32_t slot) {
    return slot >= 1 && slot <= 130 ? MenuTool().hotspots[size_t(slot)] : 0;
}
uint32_t CFG_GetDefaultHotspotID(int32_t slot) {
    return slot >= 1 && slot <= 130 ? MenuTool().hotspotDefaults[size_t(slot)] : 0;
}
// Hands the slot back even when it is out of range and nothing was stored, so the result does not
// tell success.
int32_t CFG_SetHotspotResourceID(int32_t slot, uint32_t id) {
    if (slot >= 1 && slot <= 130) MenuTool().hotspots[size_t(slot)] = id;
    return slot;
}

// ---- loaders -------------------------------------------------------------------------

VXHANDLE RES_LoadIcon(int32_t slot) {
    Slot* s = Find(MenuTool().icons, slot);
    return s ? Choose(LoadIconPlain, s->current, s->def, 500, 599) : 0;
}

VXHANDLE RES_LoadIconEx(int32_t slot, int32_t height, int32_t width) {
    Slot* s = Find(MenuTool().icons, slot);
    if (!s) return 0;
    // This function takes height before width, but LoadIcon wants width first; the lambda turns
    // the order round.
    auto sized = [width, height](os::Handle source, uint32_t id) { return res::LoadIcon(source, id, width, height); };
    return Choose(sized, s->current, s->def, 500, 599);
}

VXHANDLE RES_LoadApplicationIcon(void) { return RES_LoadIcon(536); }
VXHANDLE RES_LoadMDIChildIcon(void) { return RES_LoadIcon(538); }

VXHANDLE RES_LoadHotspotIcon(int32_t slot) {
    // Slot 0 passes this test, but both ids are then 0 and Choose loads nothing.
    if (slot < 0 || slot > 130) return 0;
    return Choose(LoadIconPlain, CFG_GetHotspotID(slot), CFG_GetDefaultHotspotID(slot), 200, 499);
}

// Maps ten numbers of three kinds to the slots 101 to 130, with kind 2 first and kind 0 last.
// Number 3 of kind 1 is slot 114, whose default is icon 313.
VXHANDLE RES_LoadOldHotspotIcon(int32_t number, int32_t kind) {
    if (number < 0 || number > 9) return 0;
    switch (kind) {
    case 0: return RES_LoadHotspotIcon(number + 121);
    case 1: return RES_LoadHotspotIcon(number + 111);
    case 2: return RES_LoadHotspotIcon(number + 101);
    default: return 0;
    }
}

VXHANDLE RES_LoadCursor(int32_t slot) {
    static const uint32_t kSystem[] = {res::IDC_WAIT, res::IDC_ARROW, res::IDC_SIZEWE,
                                       res::IDC_SIZENS, res::IDC_SIZENWSE, res::IDC_SIZENESW};
    // These six slots are outside the table and cannot be configured; the slot minus 194 indexes
    // kSystem, so 196 is IDC_SIZEWE. Keep the range and the array the same length.
    if (slot >= 194 && slot <= 199) return res::LoadSystemCursor(kSystem[slot - 194]);
    Slot* s = Find(MenuTool().cursors, slot);
    return s ? Choose(LoadCursorPlain, s->current, s->def, 100, 199) : 0;
}

VXHANDLE RES_LoadnSetCursor(int32_t slot) {
    VXHANDLE c = RES_LoadCursor(slot);
    // After a failed load SetCursor is not called, so the cursor in use stays.
    return c ? res::SetCursor(c) : 0;
}

VXHANDLE RES_SetCursor(VXHANDLE cursor) { return cursor ? res::SetCursor(cursor) : 0; }

VXHANDLE RES_LoadBitmap(int32_t slot) {
    Slot* s = Find(MenuTool().bitmaps, slot);
    return s ? Choose(LoadBitmapPlain, s->current, s->def, 800, 899) : 0;
}

VXHANDLE RES_LoadButtonBitmap(int32_t command) {
    SEL_SCRN_GetColours();
    int32_t size = ButtonSize();
    int32_t property = size == 1 ? 13 : size == 2 ? 12 : size == 3 ? 11 : 0;
    int64_t id = property ? int64_t(Svc().getCommandProperty(command, property)) : 0;
    // The same id is current and default, so an id above 4000 is tried in the bundle first and
    // then in the core. A size other than 1 to 3 leaves it 0 and nothing is loaded.
    return Choose(LoadBitmapPlain, id, id, 900, 2999);
}

VXHANDLE RES_LoadGrayButtonBitmap(void) {
    if (Svc().settingInt("User Interface Preferences", "Button Graying", 1) == 0) return 0;
    int32_t size = ButtonSize();
    // Loads from the core without going through Choose, so the built-in pictures have to be
    // registered here.
    EnsureBuiltins();
    return res::LoadBitmap(CoreModule(), size == 1 ? 900 : size == 2 ? 901 : 902);
}

// Returns the resource found, not a loaded bitmap, and sets *external to 1 if it lies in the
// bundle or 0 if in the core. When nothing is found the result is 0 and *external is left as it
// was.
VXHANDLE RES_LoadSplashScreen(int32_t* external) {
    if (!external) return 0;
    EnsureBuiltins();
    // Slot 808 is in the table from the start and no code here removes it, so s needs no null
    // test.
    Slot* s = Find(MenuTool().bitmaps, 808);
    int32_t c = s->current;
    if (c > 4000 && MenuTool().external) {
        if (os::Handle r = res::Find(MenuTool().external, res::RT_BITMAP, uint32_t(c))) {
            *external = 1;
            return r;
        }
    } else if (c >= 800 && c <= 899) {
        if (os::Handle r = res::Find(CoreModule(), res::RT_BITMAP, uint32_t(c))) {
            *external = 0;
            return r;
        }
    }
    os::Handle r = res::Find(CoreModule(), res::RT_BITMAP, uint32_t(s->def));
    if (r) *external = 0;
    return r;
}

int32_t RES_LoadExternResource(const char* path) {
    if (!path || !*path) return -1;
    // A bundle is data: pictures are read from it, no code of it ever runs.
    os::Handle h = res::LoadBundle(path);
    if (!h) return -1;
    // The old bundle is given up only once the new one is loaded, so a bad path leaves the current
    // pictures in place.
    if (MenuTool().external) res::FreeBundle(MenuTool().external);
    MenuTool().external = h;
    return 0;
}

// Returns 1 only if a bundle was freed; 0 means there was none or freeing failed. The handle is
// forgotten either way, and slots that still hold ids above 4000 then show their defaults.
int32_t RES_FreeExternResource(void) {
    if (!MenuTool().external) return 0;
    bool ok = res::FreeBundle(MenuTool().external);
    MenuTool().external = 0;
    return ok ? 1 : 0;
}

// ---- recent files and refresh --------------------------------------------------------

int32_t RES_BuildFileMenuMRU(VXHANDLE menu) {
    using namespace os::menu;
    uint32_t marked = 0;
    int32_t place = 0;
    if (!RecentFilesPlace(&marked, &place) || marked != menu || !IsMenu(menu)) return 0;
    // Deletes by command id and repeats, since one id may stand in the menu more than once.
    // Separators have no such id and are left to the closing RES_RemoveExtraSeparators.
    for (uint32_t id = 1055; id <= 1064; ++id)
        while (DeleteMenu(menu, id, MF_BYCOMMAND)) {
        }
    if (!(Svc().testCommand(nullptr, 1055, 1) & 4)) {
        int32_t count = GetMenuItemCount(menu);
        uint32_t pos = uint32_t(place < count ? place : count);
        // A negative place turns into a huge unsigned number, which this brings back to the top of
        // the menu; a place past the end was already cut to the count.
        if (int32_t(pos) < 0) pos = 0;
        bool enabled = (Svc().testCommand(nullptr, 1055, 1) & 1) != 0;
        InsertMenu(menu, pos++, MF_BYPOSITION | MF_SEPARATOR, 0, "");
        int32_t files = Svc().mruCount();
        for (int32_t i = 0; i < files && i < 10; ++i) {
            char name[600];
            // A name that cannot be read leaves a gap in the numbers, not in the menu: if entry 1
            // fails, ids 1055 and 1057 follow each other as "&1" and "&3". The id must stay 1055
            // plus the list index.
            if (Svc().mruName(i, name, sizeof name) != 0) continue;
            InsertMenu(menu, pos++, MF_BYPOSITION | MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED),
                       uintptr_t(1055 + i), MruLabel(i, name));
        }
        InsertMenu(menu, pos, MF_BYPOSITION | MF_SEPARATOR, 0, "");
    }
    return RES_RemoveExtraSeparators(menu);
}

int32_t RES_RefreshMenus(OBJ_Object* object, int32_t redraw) {
    os::menu::HMENU bar = os::menu::GetFrameMenu();
    if (!bar) return 0;
    // The frame menu is kept between calls, so entries are grayed and not removed; a later refresh
    // can enable them again.
    int32_t n = Refresh(object, bar, false);
    if (redraw) os::menu::DrawMenuBar();
    return n;
}

// Deletes what cannot be used, and a later call does not bring it back, so the menu must be a copy
// made for this one showing. A result of 0 means there is nothing worth showing.
int32_t RES_TestPopupCommands(OBJ_Object* object, VXHANDLE menu) {
    return os::menu::IsMenu(menu) ? Refresh(object, menu, true) : 0;
}
