// The font remapping page's table: a copy taken from a remap table and given back to one,
// for the document's own table in the local File group.
#pragma once

#include "opt_page.h"
#include "vx/fnt.h"

namespace vx::cdl {

// Nothing when the page is not the font remapping page.
void FontRemapTakeTable(CInsertedDlg* page, const RemapTbl* from);
void FontRemapGiveTable(const CInsertedDlg* page, RemapTbl* to);

} // namespace vx::cdl
