// Shared fixture of the object layer tests: a fresh registry and default hooks per test.
#pragma once

#include "vx/obj.h"

#include <gtest/gtest.h>

#include <vector>

// Records destroy-hook calls; a hook may be told to refuse for one object.
struct HookLog {
    std::vector<OBJ_Object*> destroyed;
    OBJ_Object* refuse = nullptr;
    int count(OBJ_Object* o) const {
        int n = 0;
        for (OBJ_Object* d : destroyed) n += d == o;
        return n;
    }
};
inline HookLog g_hookLog;

inline VXSTATUS recordingHook(OBJ_Object* o) {
    g_hookLog.destroyed.push_back(o);
    return o == g_hookLog.refuse ? -1 : 0;
}

class ObjTest : public ::testing::Test {
protected:
    // Other modules install their hooks as they start; keep them out of these tests and
    // put them back afterwards.
    void SetUp() override {
        OBJ_ResetRegistry();
        OBJ_SetDocumentHooks(nullptr, &savedDoc_);
        for (int t = 0; t < 1024; t++) savedTypes_[t] = OBJ_SetDestroyHook(t, nullptr);
        for (int c = 0; c < 16; c++) savedClasses_[c] = OBJ_SetClassDestroyHook(c, recordingHook);
        g_hookLog = HookLog{};
    }
    void TearDown() override {
        for (int c = 0; c < 16; c++) OBJ_SetClassDestroyHook(c, savedClasses_[c]);
        for (int t = 0; t < 1024; t++) OBJ_SetDestroyHook(t, savedTypes_[t]);
        OBJ_SetDocumentHooks(&savedDoc_, nullptr);
        OBJ_FreeRegistry();
    }
    static OBJ_Object* make(int type, uint32_t flags = OBJ_CREATE_DOCUMENT, int32_t size = 16) {
        return OBJ_CreateObjectTrace(type, flags, size, nullptr, VX_HERE);
    }
    static OBJ_Object* parent(OBJ_Object* o) { return OBJ_GetParentTrace(o, VX_HERE); }
    static OBJ_Object* first(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, VX_HERE); }
    static OBJ_Object* next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, VX_HERE); }
    static uint32_t id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    static OBJ_Object* find(uint32_t id) { return OBJ_GetObjectFromIDTrace(id, VX_HERE); }
    static int refs(OBJ_Object* o) { return OBJ_GetReferenceTrace(o, VX_HERE); }
    static VXSTATUS destroy(OBJ_Object* o) { return OBJ_DestroyObjectTrace(o, VX_HERE); }
    static VXSTATUS insert(OBJ_Object* p, OBJ_Object* pos, OBJ_Object* o) {
        return OBJ_InsertObjectTrace(p, pos, o, VX_HERE);
    }
    // Children in order (nothing loads while the document hooks are the defaults).
    static std::vector<OBJ_Object*> children(OBJ_Object* o) {
        std::vector<OBJ_Object*> v;
        for (OBJ_Object* c = first(o); c; c = next(c)) v.push_back(c);
        return v;
    }

private:
    OBJ_DocumentHooks savedDoc_{};
    OBJ_DestroyHook savedTypes_[1024] = {};
    OBJ_DestroyHook savedClasses_[16] = {};
};
