// The fixed choice lists of the option pages and print dialogs.
#include "cdl_preset.h"

#include "os/controls.h"
#include "vx/cfg_rec.h"

namespace vx::cdl {

namespace oc = os::controls;

namespace {
// Fills combos from tables that pair a string id with the item data stored beside it, or from a
// linked list of dash records. The data, not the position or the text, identifies a choice: string
// 965 carries 3 among the area kinds but 1237 among the measure tools. Each fill adds to what is
// there and fits the drop width last, once its entries are in.
struct Item {
    int32_t id;
    intptr_t data;
};
// N is deduced from the array, so a table can grow without a separate count.
template <size_t N> void AddAll(const SPresetCombo& c, const Item (&items)[N]) {
    for (const Item& i : items) c.AddStringId(i.id, i.data);
}
} // namespace

void SPresetCombo::FillDashStyles(const CFG_DashRecord* table) const {
    for (const CFG_DashRecord* d = table; d; d = d->next) {
        char name[sizeof d->name + 1] = {};
        // Stops at a zero or at the field's end; the spare byte ends a name that fills the field.
        for (size_t i = 0; i < sizeof d->name && d->name[i]; ++i) name[i] = d->name[i];
        AddItemA(name, d->id);
    }
    FitDropWidth();
}

void SPresetCombo::FillHatches() const {
    // The offset ties data to string id: 3790 gives 300 and 3842 gives 352, so both ranges must
    // move together.
    for (int32_t id = 3790; id <= 3842; ++id) AddStringId(id, id - 3490);
    FitDropWidth();
}

void SPresetCombo::FillFillStyles(int32_t restricted) const {
    // Any nonzero value leaves out these three.
    if (!restricted) {
        static const Item kOpen[] = {{1067, 1}, {1033, 2}, {1046, 4}};
        AddAll(*this, kOpen);
    }
    static const Item kAlways[] = {{681, 3}, {1084, 0}};
    AddAll(*this, kAlways);
    FitDropWidth();
}

void SPresetCombo::FillRotations() const {
    static const Item kItems[] = {{140, 0}, {142, 900}, {141, 1800}, {143, 2700}};
    AddAll(*this, kItems);
    FitDropWidth();
}

void SPresetCombo::FillAreaKinds(int32_t symbols) const {
    static const Item kAreas[] = {{965, 3}, {1071, 9}, {970, 14}, {1032, 6}};
    AddAll(*this, kAreas);
    // Only exactly 1 adds the symbols; other nonzero values do not.
    if (symbols == 1) {
        static const Item kSymbols[] = {{1080, 2}, {1050, 24}};
        AddAll(*this, kSymbols);
    }
    FitDropWidth();
}

void SPresetCombo::FillMeasureTools() const {
    static const Item kItems[] = {{1059, 1235}, {1076, 1240}, {1072, 1241}, {960, 1236},
                                  {965, 1237},  {970, 1238},  {1032, 1239}, {1071, 1242}};
    AddAll(*this, kItems);
    FitDropWidth();
}

void SPresetCombo::FillDimensionStyles() const {
    static const Item kItems[] = {{1036, 0}, {1051, 1}, {1058, 2}};
    AddAll(*this, kItems);
    FitDropWidth();
}

} // namespace vx::cdl
