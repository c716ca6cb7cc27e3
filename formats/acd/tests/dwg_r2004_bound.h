// The R2000 reader bound to an R2004 container, as an R2004 drawing's read binds it, for
// objects decoded by hand; what the decodes left is freed when it goes.
#pragma once

#include "driver/acd_driver.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg/dwg2004_container.h"

namespace dwgtest {

struct Bound2004 {
    Dwg2004Container container{};
    Bound2004() {
        DwgParseContext& c = Dwg15().context;
        c.container = &container;
        c.byBlockLinetype = c.byLayerLinetype = 0xFFFF;
        c.chosenLayoutBlock = c.blockControlPaper = Handle{0, 0};
    }
    ~Bound2004() {
        dwg13::FreeBodyLists(Dwg15());
        acd_FreeEedList(Dwg15().entity.eedList);
        Dwg15().entity.eedList = nullptr;
        Dwg15().context.container = nullptr;
    }
};

}  // namespace dwgtest
