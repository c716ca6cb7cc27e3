// A PDF document's context opened over a file through the driver, its requests kept by the
// recording device: what the PDF tests read objects and run content in.
#pragma once
#include <string>

#include "driver.h"
#include "pdfdyna.h"
#include "psi_document_util.h"
#include "psi_peer_util.h"
#include "recording_device.h"
#include "vx/flr.h"

namespace psi_pdf {

#ifdef VX_ENGINE_DIR
// The first page drawn at 100 dpi by psi-render and by pdftoppm, as grey pictures (the files
// ours.pgm and theirs.pgm in folder d).
inline bool drawnBeside(const std::string& pdf, const std::string& d, psi_rec::Picture* ours, psi_rec::Picture* theirs) {
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    if (std::system((render + " '" + pdf + "' 1 -r 100 '" + d + "/ours.pgm'").c_str()) != 0) return false;
    psi_peer::shell("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + d + "/theirs' 2>/dev/null");
    return psi_rec::readPgm(psi_peer::slurp(d + "/ours.pgm"), ours) && psi_rec::readPgm(psi_peer::slurp(d + "/theirs.pgm"), theirs);
}
#endif

// Opens a PDF, loads its first page and closes it: the font library keeps the fonts a
// document defines and the faces it measured with, which a test counting blocks makes first.
inline bool loadFirstPage(const std::string& path) {
    const FLR_FileSpec s = psi_doc::specOf(path);
    PdfDocument* d = pdf_CreateDocument(&s, 1200);
    if (!d) return false;
    PsiPageRequest r{0, nullptr, nullptr};
    const bool loaded = pdf_PageCallback(3, d, reinterpret_cast<intptr_t>(&r)) == 0 && r.descriptor;
    pdf_PageCallback(1, d, 0);
    return loaded;
}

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
        // The runs worked on the module words without saving them: what they made is freed
        // with the context only from the words as they are now.
        if (c && g_ps == c) psdrv_SaveInterpState(&state);
        if (c) psdrv_DestroyPdfContext(c, &state);
        if (storage) FLR_Close(storage);
    }
    RecordedContext(const RecordedContext&) = delete;
    RecordedContext& operator=(const RecordedContext&) = delete;
    // A run outside the driver's entries takes the document's words and gives back what it
    // made, as each entry does. Words that are live already (the test's own calls between
    // runs work on them) stay: loading the saved ones over them would roll the object lists
    // back and cut off what was made since, to be freed later beside freed objects.
    struct Entered {
        RecordedContext& r;
        explicit Entered(RecordedContext& context) : r(context) {
            if (g_ps != r.c) psdrv_LoadInterpState(&r.state);
        }
        ~Entered() { psdrv_SaveInterpState(&r.state); }
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;
    };
};

}  // namespace psi_pdf
