// A PDF document's context opened over a file through the driver, its requests kept by the
// recording device: what the PDF tests read objects and run content in.
#pragma once
#include <string>

#include "driver.h"
#include "psi_document_util.h"
#include "recording_device.h"
#include "vx/flr.h"

namespace psi_pdf {

struct RecordedContext {
    PsDocState state{};
    PsInterpState words{};
    PsContext* c = nullptr;
    OBJ_Object* storage = nullptr;
    explicit RecordedContext(const std::string& path) {
        state.objects = &words;
        FLR_FileSpec s = psi_doc::specOf(path);
        if (FLR_OpenFile(&s, 1, &storage) != 0) storage = nullptr;
        c = storage ? psdrv_CreatePdfContext(storage, &state, nullptr, 0, 0) : nullptr;
        if (!c) return;
        psdrv_LoadInterpState(&state);
        // The tests run content outside the driver's entries, which keep what a run makes in
        // the document's state: the built-in procedures a first page would run, run in one.
        PS_EnsureBuiltins();
        psdrv_SaveInterpState(&state);
        c->deviceCall = psi_rec::device;
        psi_rec::requests().clear();
    }
    ~RecordedContext() {
        if (c) psdrv_DestroyPdfContext(c, &state);
        if (storage) FLR_Close(storage);
    }
    RecordedContext(const RecordedContext&) = delete;
    RecordedContext& operator=(const RecordedContext&) = delete;
};

}  // namespace psi_pdf
