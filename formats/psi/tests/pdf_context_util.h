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
        c->deviceCall = psi_rec::device;
        psi_rec::requests().clear();
    }
    ~RecordedContext() {
        // The runs worked on the module words without saving them: what they made is freed
        // with the context only from the words as they are now.
        if (c && g_ps == c) psdrv_SaveInterpState(&state);
        if (c) psdrv_DestroyPdfContext(c, &state);
        if (storage) FLR_Close(storage);
    }
    RecordedContext(const RecordedContext&) = delete;
    RecordedContext& operator=(const RecordedContext&) = delete;
};

}  // namespace psi_pdf
