// The save-as targets dialog: a whole document's tree in which each object's target id,
// file and format are chosen before the core saves it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dlg_supp.h"
#include "vx/obj.h"

// The multi-page set's page names: the first free "<folder>/<n><name>", n from 1, that is
// neither a file on disk nor another page's target. False when every candidate up to the
// limit is taken; `out` holds FLR_FULLNAME_SIZE bytes.
bool dlg_NumberedPageName(OBJ_Object* document, OBJ_Object* page, const char* folder, const char* name, char* out);

DLG_ENTRY int32_t iDLG_SaveAs(const COM_GUI* gui, DLG_SaveAsRequest* request);
