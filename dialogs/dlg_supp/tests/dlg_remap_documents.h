// The document dialogs' fixture with documents read through a dynamic resource whose
// pages carry font remap tables of the test's own.
#pragma once

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "dlg_document_fixture.h"
#include "vx/doc_dyna.h"
#include "vx/flr.h"
#include "vx/fnt.h"

namespace dlgtest {

class RemapDocuments : public DocumentDialogs {
protected:
    // A new table remapping each source face onto "DejaVu Sans" at its own size; NULL
    // when one of them cannot be defined.
    static RemapTbl* NewRemapTable(std::initializer_list<const char*> sources) {
        RemapTbl* t = FNT_RemapTblCreate();
        for (const char* name : sources) {
            RemapRecord r{};
            std::snprintf(r.source, sizeof r.source, "%s", name);
            std::snprintf(r.target, sizeof r.target, "%s", "DejaVu Sans");
            r.widthFactor = r.heightFactor = 1.0f;
            if (t && FNT_RemapTblDefineRemap(t, &r) != 0) {
                FNT_RemapTblDestroy(t);
                return nullptr;
            }
        }
        return t;
    }
    // A document of one page per table, read through a dynamic resource whose pages carry
    // those font remap tables (the caller's), in a window of its own with every page loaded.
    OBJ_Object* RemapDocument(const std::string& name, std::vector<RemapTbl*> tables, OBJ_Object** window = nullptr) {
        RemapFile() = RemapFileState{0, std::move(tables)};
        const std::string file = name + ".vhub";
        { std::ofstream(dir_ + "/" + file) << "hub"; }
        FLR_FileSpec spec{};
        std::snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        std::snprintf(spec.name, sizeof spec.name, "%s", file.c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* doc = storage ? DOC_CreateNewDocument(name.c_str()) : nullptr;
        if (!doc) return nullptr;
        held_.push_back(doc);
        ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(storage));
        ISL_SetProperty(doc, DOC_PROP_DYNA_RESOURCE, VXLPARAM(DOC_CreateDynaResource(RemapFileCall, nullptr)));
        OBJ_Object* docwin = NewWindow(doc);
        if (window) *window = docwin;
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
            OBJ_Object* resolved = nullptr;
            DOC_ResolveUnknown(p, &resolved);
            DOC_LoadAllData(resolved ? resolved : p);
        }
        return doc;
    }

private:
    struct RemapFileState {
        size_t next = 0;
        std::vector<RemapTbl*> tables;
    };
    static RemapFileState& RemapFile() {
        static RemapFileState state;
        return state;
    }
    static int32_t RemapFileCall(int32_t op, void*, intptr_t arg) {
        auto* block = reinterpret_cast<intptr_t*>(arg);
        RemapFileState& f = RemapFile();
        switch (op) {
        case DOC_DYNA_RELEASE:
        case DOC_DYNA_NAME_PAGE:
        case DOC_DYNA_COMPLETE_NAME:
        case DOC_DYNA_AFTER_CONTENT: return 0;
        case DOC_DYNA_NEXT_PAGE:
            if (f.next >= f.tables.size()) return -1;
            block[0] = intptr_t(f.next++);
            return 0;
        case DOC_DYNA_FONT_REMAP:
            if (block[0] < 0 || size_t(block[0]) >= f.tables.size()) return -1;
            block[1] = reinterpret_cast<intptr_t>(f.tables[size_t(block[0])]);
            return 0;
        default: return -1;
        }
    }
};

} // namespace dlgtest
