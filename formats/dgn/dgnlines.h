// Custom line styles from the line-style resource files (".rsc") of the fonts folder and the
// font path: the styles drawn as plain stroke patterns become dash records of the layer read.
#pragma once

#include "vx/dgnrsc.h"
#include "vx/eel.h"

#include <stdint.h>

#include <memory>
#include <optional>
#include <vector>

struct DgnStroke {
    double length = 0, second = 0, third = 0;
    bool dash = false, flag1 = false, flag2 = false;
    uint8_t mode = 0, code1 = 0, code2 = 0;
};

struct DgnLineCode {
    uint32_t id = 0;
    double value = 0;      // header offset 144
    int32_t count = 0;     // header offset 196, when option bit 3 says it is valid
    bool flag4 = false;
    std::vector<DgnStroke> strokes;
    double offset = 0;     // given by a compound's entry
};

struct DgnPointSymbol {
    uint32_t symbol = 0;
    uint16_t stroke = 0, placement = 0;
    double values[3] = {};
    double size = 0;       // the symbol's header offset 216
    std::vector<uint8_t> data;
};

struct DgnPointStyle {
    uint32_t id = 0;
    DgnLineCode code;
    std::vector<DgnPointSymbol> symbols;
};

struct DgnCompoundStyle {
    uint32_t id = 0;
    std::vector<DgnPointStyle> points;
    std::vector<DgnLineCode> codes;
    std::vector<std::pair<uint32_t, double>> internal;  // id and offset of internal components
};

struct DgnStyleName {
    char name[129] = {};
    uint32_t id = 0;
    std::unique_ptr<DgnCompoundStyle> compound;
    std::unique_ptr<DgnPointStyle> point;
    std::unique_ptr<DgnLineCode> code;
    int32_t styleId = 0;
};

struct DgnLineStyleState {
    bool enabled = true;  // off for the process once a search finds no resource file
    std::optional<std::vector<std::vector<DgnStyleName>>> files;  // name entries per file
    CFG_DashRecord* first = nullptr;  // the first record this read made from resources
};

DgnLineStyleState& dgn_LineStyleState();

// The resource files found and read: 1, or 0 when searching is off or a file failed (nothing
// kept then).
int32_t dgn_LoadLineStyles();
// The line-code styles become dash records of `edit`'s table; the style list is released.
void dgn_ApplyLineStyles(EEL_EDTDESC* edit, const int32_t* lineCodeStyles);
void dgn_FreeLineStyles();
// The style id of this read's first record of that name (case ignored), or 0.
uint16_t dgn_LineStyleByName(const char* name);
// Reads one file's name table and every component it names into `names`: false when it fails.
bool dgn_ReadLineStyleNames(DGNRSC_Reader* reader, std::vector<DgnStyleName>* names);
