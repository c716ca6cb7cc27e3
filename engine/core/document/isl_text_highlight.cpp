// The blink of a text-search match: the redraw belongs to the text search, reached through
// its record of the views until it is built.
#include "platform/imh_later_modules.h"
#include "vx/isl.h"

void ISL_DrawTextHighlight(OBJ_Object* docwin, COM_GUI* gui, VXLPARAM search) {
    vx::later::Get().views.drawTextHighlight(docwin, gui, search);
}
