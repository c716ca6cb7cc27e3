// Button boxes as engine objects: reading them from the UI configuration, laying their
// buttons out in rows and groups, their locations, and a change of button size.
#include <cstring>
#include <string>

#include "objects/ui/buttonbox.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/tfl.h"

using namespace vx::ui;

namespace {

// Limit passed to the tag reader for one value of a box section; the box name keeps at most 32
// bytes of it.
constexpr int32_t kSectionBuffer = 99;
constexpr int32_t kButtonBuffer = 5;   // button values are at most 4 bytes

// The list is created when the first box is stored and becomes null again when the last one goes.
// An override of 0 leaves the button size to the user setting.
struct ButtnBoxState {
    OBJ_Object* boxes = nullptr;
    int32_t sizeOverride = 0;
} g_buttnbox;

int32_t Count(OBJ_Object* list) { return list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; }

// The box size follows its buttons on the docked edges.
void FitToButtons(BoxData* b) {
    // Docks 3 and 4 hold a single column, so the width comes from one button; docks 1 and 2 hold a
    // single row, so the height does. A button width of 24 and a margin of 2 give 24 + 4 + 2 = 30.
    // Other docks keep the size that was read.
    if (b->dock == 3 || b->dock == 4) b->boxWidth = b->buttonWidth + 2 * b->margin + 2;
    else if (b->dock == 1 || b->dock == 2) b->boxHeight = b->buttonHeight + 2 * b->margin + 2;
}

// Reads one button up to tag 9. With no box only the command's texts and bitmaps count.
int32_t ReadButton(OBJ_Object* file, BoxData* box, OBJ_Object** made) {
    *made = nullptr;
    // Defaults for tags that may be absent: no position, a zero size to be replaced by the box's,
    // and the group of the button read before, so only a change of group has to be written.
    ButtonData btn{0, kUnplaced, kUnplaced, 0, 0, box ? box->groupCounter : 0, box ? box->size : 0};
    uint8_t buf[kButtonBuffer];
    int32_t rc;
    while (true) {
        int32_t tag, type, len;
        rc = TFL_ReadTag(file, &tag, &type, &len, buf, sizeof buf);
        if (rc != 0) break;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_ENDBUTTON) break;
        // Only types 1 to 4 are turned into a number; any other value is passed over.
        if (type < 1 || type > 4) continue;
        int32_t v = TagValue(type, buf);
        switch (t) {
        // This tag has to come before the property tags, which apply to btn.command and would
        // otherwise hit command 0. Ids from 4096 up are registered before any property is set on
        // them.
        case 50:
            btn.command = v;
            if (v >= 4096) Svc().addExternalCommand(v, 0);
            break;
        case 51: Svc().setCommandProperty(btn.command, 13, v); break;
        case 66: Svc().setCommandProperty(btn.command, 12, v); break;
        case 68: Svc().setCommandProperty(btn.command, 11, v); break;
        case 52: Svc().setCommandProperty(btn.command, 16, v); break;
        case 67: Svc().setCommandProperty(btn.command, 15, v); break;
        case 69: Svc().setCommandProperty(btn.command, 14, v); break;
        case 53:
            // Group numbers are kept to 16 signed bits. The box counter follows, which is how the
            // next button inherits the group.
            btn.group = int16_t(v);
            if (box) box->groupCounter = btn.group;
            break;
        default:
            if (!box || t < 54 || t > 65) break;
            {
                // Tags 54 to 59 carry width and height, 60 to 65 x and y, in pairs for sizes 1 to
                // 3, with the even tag first. Tag 63 gives (63 - 60) / 2 + 1 = 2 and is odd, so it
                // is y for size 2. Values for a size other than the box's are dropped.
                int32_t s = t <= 55 ? 1 : t <= 57 ? 2 : t <= 59 ? 3 : (t - 60) / 2 + 1;
                if (s != box->size) break;
                if (t <= 59) (t % 2 == 0 ? btn.width : btn.height) = v;
                else (t % 2 == 0 ? btn.x : btn.y) = v;
            }
            break;
        }
    }
    // Without a box the registrations and properties set above are the whole result, and no object
    // is made.
    if (!box) return rc;
    // Uses the box's button size as read so far, so that should precede the buttons in the
    // section. If it is still zero, the layout falls back to the box's value again.
    if (!btn.width) btn.width = box->buttonWidth;
    if (!btn.height) btn.height = box->buttonHeight;
    if (OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_BUTTON, 0, sizeof(ButtonData), nullptr, VX_HERE)) {
        *AsButton(o) = btn;
        *made = o;
    } else if (rc == 0) {
        rc = -1;
    }
    return rc;
}

// A command counts as hidden when bit value 4 is set in the test result.
bool Hidden2(int32_t command) { return (Svc().testCommand(nullptr, command, 2) & 4) != 0; }

// Moves a cursor through the list and gives each unplaced button the next spot. Hidden buttons
// take no room and stay unplaced, but they do count in the returned number.
int32_t Place(OBJ_Object* boxObj) {
    BoxData* b = AsBox(boxObj);
    if (!b) return 0;
    int32_t looked = 0;
    int32_t x = b->margin, y = b->margin;
    bool first = true;
    int32_t prevGroup = 0;
    // Where the cursor stands before the first button of the box; an x beyond it means that
    // something is already in the row.
    const int32_t rowStart = b->margin + b->gap;
    for (int32_t i = 0, n = Count(b->buttons); i < n; ++i) {
        ButtonData* btn = AsButton(OBJ_ListGetObjectTrace(b->buttons, i, VX_HERE));
        if (!btn) continue;
        ++looked;
        if (Hidden2(btn->command)) continue;
        int32_t w = btn->width ? btn->width : b->buttonWidth;
        int32_t h = btn->height ? btn->height : b->buttonHeight;
        // A button with a position keeps it, and the cursor continues from its right edge, so
        // later buttons line up after it.
        if (btn->x != kUnplaced) {
            x = btn->x + w;
            y = btn->y;
            prevGroup = btn->group;
            first = false;
            continue;
        }
        bool groupChange = !first && btn->group != prevGroup;
        x += b->gap;
        if (groupChange && x > rowStart) x += b->groupGap;
        bool newRow = false;
        // Docks 1 and 2 stay in one row however long it gets. Docks 3 and 4 put every button in a
        // row of its own. Dock 5 starts a row for each group and also wraps at the right margin,
        // as do the remaining docks.
        if (b->dock != 1 && b->dock != 2) {
            if (x + w > b->boxWidth - b->margin) newRow = true;
            if ((b->dock == 3 || b->dock == 4) && x > rowStart) newRow = true;
            if (b->dock == 5 && groupChange && x > rowStart) newRow = true;
        }
        // The first button never wraps, even if it is wider than the box, as that would leave an
        // empty row at the top. With box width 60, margin 2, gap 3 and buttons 24 wide in one
        // group, the first two land at x 5 and 32; the third would end at 83, past 58, and opens a
        // new row.
        if (newRow && !first) {
            y += h + (b->style == 3 ? 0 : b->gap);
            if (groupChange) y += b->groupGap;
            x = b->margin;
        }
        btn->x = x;
        btn->y = y;
        x += w;
        prevGroup = btn->group;
        first = false;
    }
    return looked;
}

} // namespace

namespace vx::ui {

BoxData* AsBox(OBJ_Object* o) {
    return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_BUTTONBOX ? static_cast<BoxData*>(OBJ_PrivateDataTrace(o, VX_HERE))
                                                                 : nullptr;
}

ButtonData* AsButton(OBJ_Object* o) {
    return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_BUTTON ? static_cast<ButtonData*>(OBJ_PrivateDataTrace(o, VX_HERE))
                                                              : nullptr;
}

// Searches only the global list, so boxes read into a caller's list are not found here.
OBJ_Object* BoxByKey(int32_t key) {
    for (int32_t i = 0, n = Count(g_buttnbox.boxes); i < n; ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(g_buttnbox.boxes, i, VX_HERE);
        if (BoxData* b = AsBox(o); b && b->key == key) return o;
    }
    return nullptr;
}

// The button belongs to no list yet: the caller must insert or destroy it. It starts unplaced,
// with the box's button size, and box must not be null.
OBJ_Object* NewButton(BoxData* box, int32_t command, int32_t group) {
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_BUTTON, 0, sizeof(ButtonData), nullptr, VX_HERE);
    if (o) *AsButton(o) = ButtonData{command, kUnplaced, kUnplaced, box->buttonWidth, box->buttonHeight, group, box->size};
    return o;
}

bool ButtonHidden(int32_t command) { return Hidden2(command); }

// The override wins over the user setting, and a setting outside 1 to 3 counts as 1.
int32_t ButtonSize() {
    if (g_buttnbox.sizeOverride) return g_buttnbox.sizeOverride;
    int32_t s = Svc().settingInt("User Interface Preferences", "Button Size", 1);
    return s >= 1 && s <= 3 ? s : 1;
}

void SetButtonSizeOverride(int32_t size) { g_buttnbox.sizeOverride = size; }

// Reads one box up to its end tag and puts it at the head of the given list, or of the global one
// if list is null. The last box read therefore comes first. A read error ends the loop but still
// stores what was read, and the error is returned.
int32_t ReadBoxesSection(OBJ_Object* file, OBJ_Object* list) {
    OBJ_SetDestroyHook(OBJ_TYPE_BUTTONBOX, CFG_DestroyCFGObj);
    OBJ_Object* boxObj = OBJ_CreateObjectTrace(OBJ_TYPE_BUTTONBOX, 0, sizeof(BoxData), nullptr, VX_HERE);
    if (!boxObj) return -1;
    BoxData* b = AsBox(boxObj);
    memset(b, 0, sizeof *b);
    b->style = 1;
    b->dock = 5;
    // Fixed before any tag is read, because it decides which of the values for three sizes are
    // kept.
    b->size = ButtonSize();
    b->buttons = OBJ_CreateObjectListTrace(VX_HERE);
    // Names that come before any language tag count as US English; a name is stored only while
    // entry equals the current language.
    std::string entry = "English (US)", current = CurrentLanguage();
    char buf[kSectionBuffer];
    int32_t rc;
    while (true) {
        int32_t tag, type, len;
        rc = TFL_ReadTag(file, &tag, &type, &len, buf, sizeof buf);
        if (rc != 0) break;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) break;
        if (t == 37 && type == TFL_TEXT) {
            entry = LanguageName(buf);
            continue;
        }
        if (t == 11 && type == TFL_TEXT) {
            if (entry == current) {
                // Longer names are cut at 32 bytes, which leaves room for the terminator in the
                // 33-byte field.
                size_t n = strnlen(buf, 32);
                memcpy(b->name, buf, n);
                b->name[n] = 0;
            }
            continue;
        }
        if (t == 3) {
            OBJ_Object* button = nullptr;
            rc = ReadButton(file, b, &button);
            // Inserted before rc is checked, so a button cut short by a read error still reaches
            // the box instead of leaking.
            if (button && OBJ_ListInsertObjectTrace(b->buttons, Count(b->buttons), button, VX_HERE) != 0)
                OBJ_DestroyObjectTrace(button, VX_HERE);
            if (rc != 0) break;
            continue;
        }
        if (type < 1 || type > 4) continue;
        int32_t v = TagValue(type, buf);
        switch (t) {
        case 10: b->key = v; break;
        case 38: b->style = v; break;
        case 12:
            b->dock = v;
            // Relies on the key and the saved-dock flag, so tags 10 and 13 must come before tag 12
            // to have an effect here.
            if (b->useSavedDock) b->dock = Svc().dockSide(b->key, b->dock);
            break;
        case 13: b->useSavedDock = v; break;
        case 14: b->value14 = v; break;
        case 15: b->value15 = v; break;
        default:
            if (t >= 16 && t <= 21) {
                // Even tags are widths and odd ones heights: tag 19 gives (19 - 16) / 2 + 1 = 2,
                // the height for size 2. On docks 3 and 4 the width is skipped because
                // FitToButtons derives it.
                int32_t s = (t - 16) / 2 + 1;
                if (s != b->size) break;
                if (t % 2 == 0) {
                    if (b->dock != 3 && b->dock != 4) b->boxWidth = v;
                } else {
                    b->boxHeight = v;
                }
            } else if (t >= 22 && t <= 27) {
                int32_t s = (t - 22) / 2 + 1;
                if (s == b->size) (t % 2 == 0 ? b->buttonWidth : b->buttonHeight) = v;
            } else if (t >= 28 && t <= 36) {
                // Three runs of three tags, for gap, group gap and margin, each run going through
                // the sizes. Tag 32 gives (32 - 28) % 3 + 1 = 2 and lies in the second run, so it
                // is the group gap for size 2.
                int32_t s = (t - 28) % 3 + 1;
                if (s == b->size) (t <= 30 ? b->gap : t <= 33 ? b->groupGap : b->margin) = v;
            }
            break;
        }
        // Dock, button size and margin are the inputs of FitToButtons, so a tag for any of them
        // refits the box.
        if (t == 12 || (t >= 22 && t <= 27) || (t >= 34 && t <= 36)) FitToButtons(b);
    }
    OBJ_Object** target = list ? &list : &g_buttnbox.boxes;
    if (!*target) *target = OBJ_CreateObjectListTrace(VX_HERE);
    if (!*target || OBJ_ListInsertObjectTrace(*target, 0, boxObj, VX_HERE) != 0) {
        OBJ_DestroyObjectTrace(boxObj, VX_HERE);
        return rc ? rc : -1;
    }
    return rc;
}

int32_t ReadLooseButton(OBJ_Object* file) {
    OBJ_Object* made = nullptr;
    return ReadButton(file, nullptr, &made);
}

// Releases what belongs to a box, not the box object itself. A box from a temporary list is simply
// not found in the global one.
void DestroyBoxObject(OBJ_Object* box) {
    BoxData* b = AsBox(box);
    if (!b) return;
    if (b->buttons) OBJ_DestroyListAndObjectsTrace(b->buttons, VX_HERE);
    b->buttons = nullptr;
    if (OBJ_Object* list = g_buttnbox.boxes) {
        for (int32_t i = 0, n = Count(list); i < n; ++i)
            if (OBJ_ListGetObjectTrace(list, i, VX_HERE) == box) {
                OBJ_ListRemoveObjectTrace(list, i, VX_HERE);
                break;
            }
        if (Count(list) == 0) {
            // The global is cleared before the list is destroyed, so nothing can reach a dying
            // list through it.
            g_buttnbox.boxes = nullptr;
            OBJ_DestroyObjectTrace(list, VX_HERE);
        }
    }
}

// Ends only because destroying a box also removes it from the list; with the last one,
// DestroyBoxObject sets the global to null.
void DestroyButtonBoxes() {
    while (OBJ_Object* list = g_buttnbox.boxes) {
        OBJ_Object* box = OBJ_ListGetObjectTrace(list, 0, VX_HERE);
        if (!box) {
            g_buttnbox.boxes = nullptr;
            OBJ_DestroyObjectTrace(list, VX_HERE);
            break;
        }
        OBJ_DestroyObjectTrace(box, VX_HERE);   // the hook takes it out of the list
    }
}

} // namespace vx::ui

OBJ_Object* CFG_GetButtonBoxes(void) { return g_buttnbox.boxes; }

int32_t CFG_DestroyButtonBoxes(void) {
    DestroyButtonBoxes();
    return 0;
}

// The name and the button list are returned as pointers into the box itself, so they must not be
// used after it is destroyed. A non-box or an unknown selector gives 0.
VXLPARAM CFG_GetButtonBoxProperty(OBJ_Object* box, int32_t selector) {
    BoxData* b = AsBox(box);
    if (!b) return 0;
    switch (selector) {
    case 1: return b->key;
    case 2: return VXLPARAM(b->name);
    case 3: return b->value14;
    case 4: return b->value15;
    case 5: return VXLPARAM(b->buttons);
    case 6: return b->style;
    default: return 0;
    }
}

// Answers only for boxes with keys 1 to 5. On dock 5 the window check gets all four values by
// address and may change them.
int32_t CFG_GetButtonBoxLoc(OBJ_Object* box, int32_t* dock, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    BoxData* b = AsBox(box);
    if (!b || b->key < 1 || b->key > 5) return -1;
    int32_t px = 0, py = 0, w = b->boxWidth, h = b->boxHeight;
    Svc().dockLocation(b->key, &px, &py);
    if (b->dock == 5) Svc().checkWinCoords(&px, &py, &w, &h);
    // Style 3 takes its size from the button count, hidden ones included: four buttons of 24 by 22
    // give 24 by 88 on docks 3 and 4, and 96 by 22 elsewhere.
    if (b->style == 3) {
        int32_t n = Count(b->buttons);
        if (b->dock == 3 || b->dock == 4) {
            w = b->buttonWidth;
            h = n * b->buttonHeight;
        } else {
            w = n * b->buttonWidth;
            h = b->buttonHeight;
        }
    }
    if (dock) *dock = b->dock;
    if (x) *x = px;
    if (y) *y = py;
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int32_t CFG_GetButtonCommandID(OBJ_Object* button) {
    ButtonData* d = AsButton(button);
    return d ? d->command : 0;
}

// Before a layout has run, x and y can still be kUnplaced. Null outputs are skipped.
int32_t CFG_GetButtonLoc(OBJ_Object* button, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    ButtonData* d = AsButton(button);
    if (!d) return -1;
    if (x) *x = d->x;
    if (y) *y = d->y;
    if (width) *width = d->width;
    if (height) *height = d->height;
    return 0;
}

// A null box means every box in the global list; the result is the number of buttons looked at,
// not the number moved.
int32_t CFG_CalculateButtonPositions(OBJ_Object* box) {
    if (box) return Place(box);
    int32_t looked = 0;
    for (int32_t i = 0, n = Count(g_buttnbox.boxes); i < n; ++i) looked += Place(OBJ_ListGetObjectTrace(g_buttnbox.boxes, i, VX_HERE));
    return looked;
}

// Reads the configuration again for the new size and copies only the measurements into the live
// boxes with the same key. Their dock, style, button order and groups stay, so edits made since
// survive. The override must be set before the reading, which picks its values by ButtonSize, and
// it stays in force afterwards.
int32_t CFG_ResizeButtonBoxes(int32_t size) {
    if (size < 1 || size > 3) return -1;
    SetButtonSizeOverride(size);
    OBJ_Object* temp = OBJ_CreateObjectListTrace(VX_HERE);
    if (!temp) return -1;
    CFG_ReadBoxSection(temp);
    for (int32_t i = 0, n = Count(temp); i < n; ++i) {
        BoxData* t = AsBox(OBJ_ListGetObjectTrace(temp, i, VX_HERE));
        OBJ_Object* liveObj = t ? BoxByKey(t->key) : nullptr;
        BoxData* live = AsBox(liveObj);
        if (!live) continue;
        live->size = t->size;
        live->boxWidth = t->boxWidth;
        live->boxHeight = t->boxHeight;
        live->buttonWidth = t->buttonWidth;
        live->buttonHeight = t->buttonHeight;
        live->gap = t->gap;
        live->groupGap = t->groupGap;
        live->margin = t->margin;
        for (int32_t k = 0, m = Count(live->buttons); k < m; ++k) {
            ButtonData* btn = AsButton(OBJ_ListGetObjectTrace(live->buttons, k, VX_HERE));
            // Clearing the position is what lets the Place call below move the button.
            btn->x = btn->y = kUnplaced;
            btn->size = size;
            btn->width = live->buttonWidth;
            btn->height = live->buttonHeight;
            // A button that is also in the configuration takes its own size from there; one added
            // by editing keeps the box's default set just above.
            for (int32_t j = 0, q = Count(t->buttons); j < q; ++j) {
                ButtonData* tb = AsButton(OBJ_ListGetObjectTrace(t->buttons, j, VX_HERE));
                if (tb && tb->command == btn->command) {
                    btn->width = tb->width;
                    btn->height = tb->height;
                    break;
                }
            }
        }
        Place(liveObj);
    }
    // The temporary boxes were never in the box list.
    while (OBJ_Object* b = OBJ_ListRemoveTailTrace(temp, VX_HERE)) OBJ_DestroyObjectTrace(b, VX_HERE);
    OBJ_DestroyObjectTrace(temp, VX_HERE);
    return 0;
}
