// The font lists of the text rows: the families of one font type and character set, and
// the font types that have fonts.
#pragma once

#include "cdl_base.h"

namespace vx::cdl {

class SFontNameCombo : public SComboBox {
public:
    // Character set 1 takes every set of the type; type 0 lists every type's faces as
    // "[type]face <script>".
    void Fill(int32_t fontType, uint32_t charset) const;
    // Selects the name, adding it when the list lacks it; the markers clear the selection.
    void SelectName(const char16_t* name) const;
};

class SFontTypeCombo : public SComboBox {
public:
    void Fill() const;
    // Selects the type's name; nothing selected for a type without one.
    void SelectType(int32_t fontType) const;
    // Selects the name, adding it when the list lacks it.
    void SelectNameA(const char* name) const;
    void SelectName(const char16_t* name) const;
};

} // namespace vx::cdl
