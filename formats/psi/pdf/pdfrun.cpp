// The PDF start of an interpreter context, content runs on the PDF execution stack, the
// resources a run names, and the page run: boxes, rotation and contents.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "FFs.h"
#include "exec.h"
#include "cspace.h"
#include "gfx.h"
#include "ops.h"
#include "pdfannot.h"
#include "pdfimage.h"
#include "pdfrun.h"

namespace {
// The run state lives as a managed object of its context, so that it ends with the job.
struct PdfRunHolder {
    // destroyRun casts the PsManaged pointer it is given straight to PdfRunHolder, so the header
    // has to stay the first member.
    PsManaged header;
    PdfRunState state;
};
// Runs when the managed object goes. The fonts are held as raw pointers, so they are freed by hand
// before the state's destructor drops the vector, and the block itself goes last.
void destroyRun(PsManaged* m) {
    auto* h = reinterpret_cast<PdfRunHolder*>(m);
    for (PdfFont* f : h->state.fonts) pdf_FreeFont(f);
    // Another context's run state may be the current one, so the global is cleared only when it
    // points at the state that is ending.
    if (g_pdfRun == &h->state) g_pdfRun = nullptr;
    h->state.~PdfRunState();
    PS_FreeObject(m);
}

// A tiling pattern's cell: its content with its resources, in the state the cell set up.
int runPatternCell(const PsObject* pattern) {
    // pdf_LookupResource put this key in the pattern's dictionary: the integer is the object
    // number and its extra field the generation, so a reference 12 0 arrives as v.i = 12 and extra
    // = 0. A pattern without the key paints nothing and still returns 0.
    PsObject number, res;
    if (PS_DictGetStr(PS_DictOf(pattern), "PatternObjNumber", &number) != 0 || number.type != PS_TINT) {
        g_ps->error = 0;
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!pdf_StreamBytes(number.v.i, number.extra, &bytes, nullptr)) return 0;
    const bool hasRes = pdf_Get(pattern, "Resources", &res) && res.type == PS_TDICT;
    pdf_RunContentBytes(bytes.data(), int32_t(bytes.size()), hasRes ? &res : nullptr);
    g_ps->error = 0;
    return 0;
}

// The colour code's hook expects 0 for success, the reverse of pdf_Resolve's bool.
int resolveForColour(const PsObject* reference, PsObject* out) {
    return pdf_Resolve(reference, out) ? 0 : 1;
}

// Reports the code, ends the initialising phase and gives back 1, so that a start-up step can fail
// in a single return.
int fatal(int code) {
    PS_FatalError(code);
    if (g_ps) g_ps->initialising = 0;
    return 1;
}
}  // namespace

// Accepts integers and reals only. For other types *v is left untouched, so callers must test the
// result before using it.
bool pdf_Number(const PsObject* o, double* v) {
    if (o->type == PS_TINT) *v = o->v.i;
    else if (o->type == PS_TREAL) *v = o->v.r;
    else return false;
    return true;
}

// Returns 0 on success, unlike the bool helpers around it, because it is installed as
// PS_ResolveStreamDict. Only a reference will do, since the stream's dictionary is kept in the
// object table under its number.
int pdf_StreamDict(const PsObject* reference, PsObject* out) {
    if (!reference || reference->type != PS_TREF) return 1;
    const int32_t n = reference->v.ref[0];
    // Object numbers run from 1 to count inclusive; the test has to precede the indexing of
    // table[n].
    if (n < 1 || n > g_pdf.count) return 1;
    const PsObject* o = pdf_FetchObject(g_ps, n, reference->v.ref[1]);
    if (!o || o->type != PS_TDATA || !g_pdf.table[n].streamDict) return 1;
    *out = *g_pdf.table[n].streamDict;
    return 0;
}

// Follows a single reference and copies the object found. Elements inside an array or dictionary
// stay as they are, so boxOf and pdf_LoadResources resolve each element themselves.
bool pdf_Resolve(const PsObject* in, PsObject* out) {
    if (in->type != PS_TREF) {
        *out = *in;
        return true;
    }
    PsObject* o = pdf_FetchObject(g_ps, in->v.ref[0], in->v.ref[1]);
    if (!o) return false;
    *out = *o;
    return true;
}

// An absent key is an ordinary answer here, so its undefined error is cleared; other errors are
// left standing for the caller.
bool pdf_Get(const PsObject* dict, const char* key, PsObject* out) {
    if (!dict || dict->type != PS_TDICT) return false;
    PsObject v;
    if (PS_DictGetStr(PS_DictOf(dict), key, &v) != 0) {
        if (g_ps->error == PSE_UNDEFINED) g_ps->error = 0;
        return false;
    }
    // A null value counts as an absent entry, as PDF has it. In that case *out has already been
    // overwritten although the result is false.
    return pdf_Resolve(&v, out) && out->type != PS_TNULL;
}

// The status tells two kinds of failure apart: -1 stands when the object is no usable stream, and
// otherwise it is the reader's own result, of which pdf_RunPage treats -2 as out of memory. The
// dictionary is handed out before decoding, so it is filled even when decoding fails.
bool pdf_StreamBytes(int32_t n, int32_t g, std::vector<uint8_t>* bytes, PsObject* dict, int32_t* status) {
    if (status) *status = -1;
    PsObject* o = pdf_FetchObject(g_ps, n, g);
    if (!o || o->type != PS_TDATA || n < 1 || n > g_pdf.count || !g_pdf.table[n].streamDict) return false;
    PsObject s = *o;
    const PsObject d = *g_pdf.table[n].streamDict;
    if (dict) *dict = d;
    const int32_t r = pdf_ReadDecoded(&s, &d, bytes, PDF_CONTENT_BYTES_MAX);
    if (status) *status = r;
    return r >= 0;
}

// The end pointer is one past the last cell. For n = 0 one cell is still allocated, so first is a
// real block that can be freed, while first == end tells the caller it is empty.
int PS_AllocCells(PsObject** first, PsObject** end, int32_t n) {
    if (n < 0) return 1;
    auto* p = static_cast<PsObject*>(PS_MallocOwned(sizeof(PsObject) * size_t(n ? n : 1)));
    if (!p) return 1;
    *first = p;
    *end = p + n;
    return 0;
}

void PS_FreeBlock(void* block) { PS_Free(block); }

// Start-up in a fixed order: stacks, names and files first if the context has none yet, then the
// operators, the run state, the execution stack, the hooks and the PDF operators. Returns 0 when
// the context is ready and 1 otherwise, with initialising cleared on the way out once the context
// is known.
int pdf_StartInterpreter(PsContext* c, int32_t count) {
    if (!c) return 1;
    g_ps = c;
    c->initialising = 1;
    if (count < 1) return fatal(2);
    if (!c->psExec) {
        // A context the driver allocated: the whole start, without the start-up file.
        PS_ResetObjectList();
        if (PS_InitStacks() != 0) return fatal(3);
        if (PS_InitNameTable() != 0) return fatal(5);
        if (PS_InitStdFiles() != 0) return fatal(6);
        c->randomSeed = 1;
        g_psDevice = &c->device;
        char path[1024];
        if (PS_LoadDeviceDefaults(PS_ConfineReadName("dvrdef.dat", 10, path) == 0 ? path : nullptr) != 0) {
            c->initialising = 0;
            return fatal(11);
        }
        // A limit of zero or less selects the default of 500.
        if (PS_InitInterpreterLoop(c->limits[3] > 0 ? c->limits[3] : 500) != 0) return fatal(3);
        PS_SetVMGlobal(1);
    }
    // The PDF layer's opening needs only the operators: the built-in procedures are copied
    // in when a copy is kept, else wait for the first program (a content run, a procedure, a
    // name they define). The run state and the execution stack come after them: a copy is
    // taken only over a context as fresh as the one it was kept from.
    if (PS_InitSystemDict(PS_DEFER_UNLESS_COPIED) != 0) {
        c->initialising = 0;
        return 1;
    }
    auto* holder = reinterpret_cast<PdfRunHolder*>(PS_NewObject(sizeof(PdfRunHolder), destroyRun));
    if (!holder) return fatal(4);
    // PS_NewObject supplies only storage, so the state is constructed in place; destroyRun calls
    // the matching destructor explicitly.
    new (&holder->state) PdfRunState();
    g_pdfRun = &holder->state;
    // The context keeps its own pointer to the state. g_pdfRun is one global for all contexts, and
    // the page and content runs set it again from this field when they begin.
    c->driverFields[15] = g_pdfRun;
    c->pdfExec = PS_NewExecStack(0);
    if (!c->pdfExec) return fatal(3);
    c->error = 0;
    // These hooks are globals, not fields of the context: colour, pattern and ICC code reaches PDF
    // objects through them.
    PS_ResolveReference = resolveForColour;
    PS_ResolveStreamDict = pdf_StreamDict;
    PS_SetICCColorSpace = pdf_SetICCColorSpace;
    PS_PdfPatternCellHook = runPatternCell;
    if (pdf_InitOperators() != 0) {
        PS_FatalError(7);
        c->initialising = 0;
        return 1;
    }
    c->initialising = 0;
    return 0;
}

void pdf_EndInterpreter(PsContext* c) {
    if (!c) return;
    // PS_EndJob takes no argument and ends the current context's job, so the context has to be
    // made current first.
    g_ps = c;
    PS_EndJob();
}

// Runs what already lies on the PDF execution stack. The result is dropped and the error cleared,
// so callers learn nothing of a failure here.
void pdf_RunExecStack() {
    PS_Execute(g_ps->pdfExec);
    g_ps->error = 0;
}

// Runs one object on top of whatever the stack already holds. The stop marker goes in beneath the
// object, marking where this nested execution ends and the outer entries begin.
int PS_ExecuteObject(const PsObject* object) {
    PsExecStack* es = g_ps->pdfExec;
    // The value handed back here is put back after the run, so that a nested run does not alter
    // the limit of the one around it.
    const int32_t budget = PS_ExecStackLimit(es, 0);
    PsObject stop;
    PS_MakeStopMarker(&stop);
    int r = 0;
    if (PS_StackPush(&es->stack, &stop) == 0 && PS_StackPush(&es->stack, object) == 0) r = PS_Execute(es);
    PS_ExecStackLimit(es, budget);
    return r;
}

// Runs content as an executable file and then puts back the stacks, mode and graphics states it
// may have disturbed. Returns 1 only when the content was not run at all; an error inside the
// content still gives 0 and is left in lastError for the caller.
int pdf_RunContentBytes(const uint8_t* bytes, int32_t length, const PsObject* resources) {
    PsContext* c = g_ps;
    // pdf_StartInterpreter may have put off the built-in procedures, and this is the first point
    // where content could call one.
    PS_EnsureBuiltins();
    if (c->driverFields[15]) g_pdfRun = static_cast<PdfRunState*>(c->driverFields[15]);
    if (!g_pdfRun) return 1;
    PdfRunState& r = *g_pdfRun;
    // Content can lead back to itself, for instance a pattern cell that paints with its own
    // pattern through runPatternCell. The depth limit ends such a chain, and the runs left out are
    // counted.
    if (r.depth >= PDF_RUN_NESTING) {
        ++r.skippedRuns;
        return 1;
    }
    // After a timeout every further run is refused until pdf_ResetPageRun clears timedOut, so that
    // nested or later content does not start the wait anew.
    if (c->error == PSE_TIMEOUT || r.timedOut) return 1;
    PdfResources res{};
    // Each category begins as a null object, which pdf_LookupResource passes over on its way to
    // the enclosing run's resources.
    PS_MakeNull(&res.fonts);
    res.xobjects = res.extGStates = res.colorSpaces = res.patterns = res.shadings = res.fonts;
    // pdf_LoadResources fails only before it pushes a dictionary, so there is nothing to pop on
    // this return.
    if (resources && pdf_LoadResources(c, resources, &res) != 0) return 1;
    PsStream* s = PS_OpenStringStream(bytes, length);
    if (!s) {
        pdf_PopResources(&res);
        return 1;
    }
    r.resources.push_back(res);
    PsObject file;
    PS_MakeFile(&file, s);
    file.attr = PS_AEXEC;
    const int32_t mode = c->mode;
    // Depths on entry, so that only the surplus is removed afterwards: with 3 operands before and
    // 5 after, 2 are popped. If the content used up operands of the outer run, the difference is
    // negative and nothing is popped.
    const int32_t operands = PS_StackCount(&c->ostack);
    const int32_t execDepth = PS_StackCount(&c->pdfExec->stack);
    // The outer floor is kept while this run sets its own at the present number of saved states.
    // Entered with 2 saved states and left with 5, the run undoes 3 and leaves the outer 2 alone.
    const size_t qFloor = r.qFloor;
    r.qFloor = r.saved.size();
    c->mode = 9;
    r.baseMatrices.push_back(PS_CTM());
    ++r.depth;
    const int result = PS_ExecuteObject(&file);
    --r.depth;
    r.baseMatrices.pop_back();
    c->mode = mode;
    if (result == PSE_TIMEOUT || c->error == PSE_TIMEOUT) r.timedOut = 1;
    c->error = 0;
    // What the content left: operands, unbalanced q, entries above the run.
    const int32_t left = PS_StackCount(&c->ostack) - operands;
    if (left > 0) PS_Pop(left);
    const int32_t execLeft = PS_StackCount(&c->pdfExec->stack) - execDepth;
    if (execLeft > 0) PS_ExecStackDrop(&c->pdfExec->stack, execLeft);
    // Every saved text state is paired with one graphics state, so the two are taken back
    // together.
    while (r.saved.size() > r.qFloor) {
        r.text = r.saved.back();
        r.saved.pop_back();
        PS_GRestore();
    }
    r.qFloor = qFloor;
    c->error = 0;
    r.lastError = result > 0 ? result : 0;
    r.resources.pop_back();
    pdf_PopResources(&res);
    PS_ReleaseStream(s);
    return 0;
}

// ---- resources ----
int pdf_LoadResources(PsContext* c, const PsObject* resources, PdfResources* out) {
    PsObject res;
    if (!pdf_Resolve(resources, &res)) return 1;
    if (res.type == PS_TNULL) return 0;
    if (res.type != PS_TDICT) return 1;
    PsObject v;
    // Either sign of text, a ProcSet naming Text or a Font dictionary, turns the text operators
    // on. They are not turned off when the run ends; pdf_ResetPageRun does that.
    if (pdf_Get(&res, "ProcSet", &v) && v.type == PS_TARRAY) {
        for (int32_t i = 0; i < v.length; ++i) {
            PsObject e;
            if (pdf_Resolve(&PS_ArrayOf(&v)[i], &e) && e.type == PS_TNAME && std::strcmp(e.v.text, "Text") == 0)
                pdf_EnableTextOperators();
        }
    }
    if (pdf_Get(&res, "Font", &v) && v.type == PS_TDICT) {
        pdf_EnableTextOperators();
        out->fonts = v;
    }
    if (pdf_Get(&res, "XObject", &v) && v.type == PS_TDICT) out->xobjects = v;
    if (pdf_Get(&res, "ExtGState", &v) && v.type == PS_TDICT) out->extGStates = v;
    if (pdf_Get(&res, "Pattern", &v) && v.type == PS_TDICT) out->patterns = v;
    if (pdf_Get(&res, "Shading", &v) && v.type == PS_TDICT) out->shadings = v;
    if (pdf_Get(&res, "ColorSpace", &v) && v.type == PS_TDICT) {
        out->colorSpaces = v;
        // The colour-space set-up finds a named space as name + "_CSPACE" through the
        // dictionary stack: a dictionary of those keys only, so that no resource name can
        // stand in for an operator.
        PsDict* d = PS_DictOf(&v);
        const int32_t n = PS_DictLength(d);
        PsObject companions;
        if (n > 0 && PS_MakeDict(&companions, n) == 0) {
            for (int32_t i = 0; i < n; ++i) {
                PsObject kv[2];
                if (PS_DictGetByIndex(d, i, kv) != 0) continue;
                // The suffix is seven characters, so a longer name could not be kept whole within
                // PS_NAME_MAX and is passed over. CS0 becomes CS0_CSPACE.
                if (kv[0].type != PS_TNAME || kv[0].length > PS_NAME_MAX - 7) continue;
                PsObject space;
                if (!pdf_Resolve(&kv[1], &space)) continue;
                char key[PS_NAME_MAX + 8];
                std::memcpy(key, kv[0].v.text, size_t(kv[0].length));
                // Eight bytes: the seven characters and the terminating zero that PS_MakeName
                // needs, as the name's own text was copied without one.
                std::memcpy(key + kv[0].length, "_CSPACE", 8);
                PsObject k;
                PS_MakeName(&k, key);
                PS_DictPut(PS_DictOf(&companions), &k, &space);
            }
            // The count is raised only if the push succeeded, because pdf_PopResources removes
            // exactly as many dictionaries as it says.
            if (PS_StackPush(&c->dstack, &companions) == 0) ++out->pushed;
        }
        // A space that could not be read or stored is simply missing from the dictionary; its
        // error must not stop the content.
        c->error = 0;
    }
    return 0;
}

// Undoes the pushes of pdf_LoadResources but never goes below deviceBaseDicts + 1 entries: with a
// base of 3, a stack of 5 loses one dictionary, and a stack of 4 loses none even if pushed is 1.
void pdf_PopResources(const PdfResources* r) {
    for (int32_t i = 0; i < r->pushed && PS_StackCount(&g_ps->dstack) > g_pdfRun->deviceBaseDicts + 1; ++i)
        PS_ExecStackPopOne(&g_ps->dstack);
}

// Searches from the innermost run outwards, so that content lacking a resource finds it in the
// content that invoked it. A category outside the listed ones is looked up among the shadings.
bool pdf_LookupResource(int category, const PsObject* name, PsObject* out) {
    if (!g_pdfRun || !name || (name->type != PS_TNAME && name->type != PS_TSTRING)) return false;
    PsObject key = *name;
    if (key.type == PS_TSTRING) {
        // A string operand becomes a name, cut at PS_NAME_MAX characters. The std::string supplies
        // the terminating zero that the string object need not have.
        const int32_t n = std::min<int32_t>(key.length, PS_NAME_MAX);
        std::string t(static_cast<const char*>(PS_Ptr(name)), size_t(std::max(0, n)));
        PS_MakeName(&key, t.c_str());
    }
    key.attr = 0;
    const auto& stack = g_pdfRun->resources;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const PsObject* d = nullptr;
        switch (category) {
        case PDF_RES_FONT: d = &it->fonts; break;
        case PDF_RES_XOBJECT: d = &it->xobjects; break;
        case PDF_RES_EXTGSTATE: d = &it->extGStates; break;
        case PDF_RES_COLORSPACE: d = &it->colorSpaces; break;
        case PDF_RES_PATTERN: d = &it->patterns; break;
        default: d = &it->shadings; break;
        }
        if (d->type != PS_TDICT) continue;
        PsObject v;
        // A miss at this level is no error, only a reason to look one level further out.
        if (PS_DictGet(PS_DictOf(d), &key, &v) != 0) {
            g_ps->error = 0;
            continue;
        }
        // XObjects and fonts stay references: their objects are known by number.
        if (category == PDF_RES_XOBJECT || category == PDF_RES_FONT) {
            *out = v;
            return true;
        }
        // A tiling pattern is a stream: its dictionary stands for it, with the cell's stream
        // and the resource name added.
        if (category == PDF_RES_PATTERN && v.type == PS_TREF) {
            const int32_t n = v.v.ref[0];
            PsObject* o = pdf_FetchObject(g_ps, n, v.v.ref[1]);
            // If the reference is not to a stream, as with a shading pattern's plain dictionary,
            // control falls through to the ordinary resolve below.
            if (o && o->type == PS_TDATA && n >= 1 && n <= g_pdf.count && g_pdf.table[n].streamDict) {
                PsObject d = *g_pdf.table[n].streamDict, k, value;
                PS_MakeName(&k, "PaintProc");
                PS_DictPut(PS_DictOf(&d), &k, o);
                PS_MakeName(&k, "PatternObjNumber");
                PS_MakeInteger(&value, n);
                // The generation travels in the integer's extra field, where runPatternCell reads
                // it to fetch the cell's stream.
                value.extra = v.v.ref[1];
                PS_DictPut(PS_DictOf(&d), &k, &value);
                PS_MakeName(&k, "PatternObjName");
                PS_DictPut(PS_DictOf(&d), &k, &key);
                *out = d;
                return true;
            }
        }
        return pdf_Resolve(&v, out);
    }
    return false;
}

// ---- pages ----
namespace {
// Writes to out only when all four elements are finite numbers, so a malformed box leaves the
// caller's values alone.
bool boxOf(const PsObject& dict, const char* key, float out[4]) {
    PsObject a;
    if (!pdf_Get(&dict, key, &a) || a.type != PS_TARRAY || a.length != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        PsObject e;
        if (!pdf_Resolve(&PS_ArrayOf(&a)[i], &e) || !pdf_Number(&e, &v[i]) || !std::isfinite(v[i])) return false;
    }
    // A box may name any two opposite corners, so they are put in order: [612 792 0 0] becomes 0,
    // 0, 612, 792.
    out[0] = float(std::min(v[0], v[2]));
    out[1] = float(std::min(v[1], v[3]));
    out[2] = float(std::max(v[0], v[2]));
    out[3] = float(std::max(v[1], v[3]));
    return true;
}

// The entry of the page or, for inheritable ones, of its nearest ancestor.
bool inherited(const PsObject& page, const char* key, PsObject* out, float* box) {
    PsObject node = page;
    // The count bounds the climb, so a Parent chain that loops back on itself still ends.
    for (int i = 0; i < PDF_MAX_NESTING && node.type == PS_TDICT; ++i) {
        // With box given the entry must be a well-formed box, and a malformed one counts as
        // absent, so the search goes on to the parent. Without it, any entry that is not null is
        // taken into out.
        if (box ? boxOf(node, key, box) : pdf_Get(&node, key, out)) return true;
        PsObject parent;
        if (!pdf_Get(&node, "Parent", &parent)) break;
        node = parent;
    }
    return false;
}

// Turns a page position into its object number and fetches the page with the generation the table
// records. False means there is no such page or it is not a dictionary.
bool pageDict(PsContext* c, int32_t position, PsObject* out) {
    const int32_t n = pdf_PageObjectNumber(position);
    if (n < 1 || n > g_pdf.count || !g_pdf.table) return false;
    PsObject* o = pdf_FetchObject(c, n, g_pdf.table[n].generation);
    if (!o || o->type != PS_TDICT) return false;
    *out = *o;
    return true;
}
}  // namespace

// Fails only if the page itself cannot be read; boxes that are missing or malformed are replaced,
// so on success both media and crop are filled.
bool pdf_PageGeometry(PsContext* c, int32_t position, PdfPageGeometry* out) {
    *out = PdfPageGeometry{};
    PsObject page;
    if (!pageDict(c, position, &page)) return false;
    if (!inherited(page, "MediaBox", nullptr, out->media)) {
        // The default is US Letter at 72 units to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
        out->media[0] = out->media[1] = 0;
        out->media[2] = 612;
        out->media[3] = 792;
    }
    if (inherited(page, "CropBox", nullptr, out->crop)) {
        // A crop box reaches no further than the media.
        out->crop[0] = std::max(out->crop[0], out->media[0]);
        out->crop[1] = std::max(out->crop[1], out->media[1]);
        out->crop[2] = std::min(out->crop[2], out->media[2]);
        out->crop[3] = std::min(out->crop[3], out->media[3]);
        if (out->crop[2] <= out->crop[0] || out->crop[3] <= out->crop[1]) std::memcpy(out->crop, out->media, sizeof out->crop);
    } else {
        std::memcpy(out->crop, out->media, sizeof out->crop);
    }
    PsObject v;
    if (PS_DictGetStr(PS_DictOf(&page), "Rotate", &v) == 0 && pdf_Resolve(&v, &v) && v.type == PS_TINT) {
        out->hasRotate = 1;
        out->rotate = v.v.i;
    }
    c->error = 0;
    // Only the presence of the key counts here. A null or unreadable Contents still sets the flag,
    // and pdf_RunPage sorts that out later.
    out->hasContents = PS_DictGetStr(PS_DictOf(&page), "Contents", &v) == 0 ? 1 : 0;
    out->hasAnnots = PS_DictGetStr(PS_DictOf(&page), "Annots", &v) == 0 ? 1 : 0;
    c->error = 0;
    return true;
}

// Returns the run state to its page-start values. The fonts are not touched and stay loaded for
// the pages that follow.
void pdf_ResetPageRun(PsContext* c) {
    if (!c || !c->driverFields[15]) return;
    g_ps = c;
    g_pdfRun = static_cast<PdfRunState*>(c->driverFields[15]);
    PdfRunState& r = *g_pdfRun;
    pdf_DisableTextOperators();
    r.clipFlags = 0;
    r.text = PdfTextParams{};
    r.saved.clear();
    r.inText = 0;
    r.depth = 0;
    r.skippedRuns = 0;
    r.resources.clear();
    r.lastError = 0;
    r.type3Glyph = 0;
    r.qFloor = 0;
    r.timedOut = 0;
    r.rotation = r.rotated = 0;
    r.baseMatrices.clear();
    // The pending clip and the text clip belong to the run state. Each pointer is cleared after
    // its release, so that a second reset does not release it again.
    if (r.pendingClip) PS_ReleaseStream(r.pendingClip);
    r.pendingClip = nullptr;
    if (r.textClip) PS_FreePath(r.textClip);
    r.textClip = nullptr;
    r.annotKind = r.annotInProgress = 0;
    r.imageCache.clear();
    c->error = 0;
}

// Adds up both VM areas and, for every font, its structure, its font program and its outlines. A
// context without a run state counts the VM alone.
int64_t pdf_ContextBytes(const PsContext* c) {
    if (!c) return 0;
    int64_t n = c->vmGlobal.bytes + c->vmLocal.bytes;
    const auto* r = static_cast<const PdfRunState*>(c->driverFields[15]);
    if (!r) return n;
    for (const PdfFont* f : r->fonts) n += int64_t(sizeof(PdfFont) + f->program.size()) + f->outlineBytes;
    return n;
}

int32_t pdf_ContextFonts(const PsContext* c) {
    const auto* r = c ? static_cast<const PdfRunState*>(c->driverFields[15]) : nullptr;
    return r ? int32_t(r->fonts.size()) : 0;
}

// Runs one page: geometry, then contents, then annotations. Returns 0 on success, 32 when memory
// ran out and 1 for other failures.
int pdf_RunPage(PsContext* c, int32_t position) {
    g_ps = c;
    PS_EnsureBuiltins();
    // A PDF context reads objects between its content runs.
    c->mode = 2;
    if (c->driverFields[15]) g_pdfRun = static_cast<PdfRunState*>(c->driverFields[15]);
    if (!g_pdfRun) return 1;
    PdfPageGeometry geo;
    PsObject page;
    if (!pdf_PageGeometry(c, position, &geo) || !pageDict(c, position, &page)) return 1;
    pdf_OpBeginPage(0);
    g_pdfRun->rotation = geo.hasRotate ? geo.rotate : 0;
    g_pdfRun->rotated = geo.hasRotate;
    c->pageRotation = g_pdfRun->rotation;
    const PsMatrix dm = PS_DefaultMatrix();
    const double s = dm.m[0];
    // Converts to fixed point with 12 fraction bits: at scale 1, 612 gives 612 x 4096 = 2506752.
    // The clamp keeps the product within int32_t, since 524287 x 4096 = 2147479552, and also lets
    // the values be negated without overflow.
    auto fx = [&](double v) { return int32_t(std::trunc(std::fmax(-524287.0, std::fmin(524287.0, v * s)) * 4096)); };
    const int32_t media[4] = {fx(geo.media[0]), fx(geo.media[1]), fx(geo.media[2]), fx(geo.media[3])};
    // The crop box is the page's clip; the media box is what the page reports.
    if (psdrv_SetPageBox) psdrv_SetPageBox(fx(geo.crop[0]), fx(geo.crop[1]), fx(geo.crop[2]), fx(geo.crop[3]));
    // The vertical values change sign for the device: at scale 1 a media box of 0 0 612 792 is
    // reported as 0, 0, 2506752, -3244032.
    int32_t report[4] = {media[0], -media[1], media[2], -media[3]};
    // An empty page still has its box reported, though nothing is run.
    if (!geo.hasContents && !geo.hasAnnots) {
        if (c->deviceCall) c->deviceCall(17, report);
        return 0;
    }
    PsObject resources;
    const bool hasResources = inherited(page, "Resources", &resources, nullptr);
    c->error = 0;
    // A page with no resources at all may still run; only an entry of the wrong type refuses it.
    if (hasResources && resources.type != PS_TDICT) return 1;
    int result = 0;
    PsObject contents;
    if (geo.hasContents) {
        if (!pdf_Get(&page, "Contents", &contents)) contents.type = PS_TNULL;
        // One content made of every stream of the array: an operator may begin in one stream
        // and end in the next.
        std::vector<uint8_t> all, part;
        bool refused = false;
        auto add = [&](const PsObject& ref) {
            if (ref.type != PS_TREF || refused) return;
            int32_t status = 0;
            if (pdf_StreamBytes(ref.v.ref[0], ref.v.ref[1], &part, nullptr, &status)) {
                // The line break after each part keeps tokens apart: "1 0" followed by "0 rg"
                // would otherwise read as "1 00 rg". A stream that cannot be read is left out and
                // the others still run.
                all.insert(all.end(), part.begin(), part.end());
                all.push_back('\n');
            } else if (status == -2) {
                // Out of memory: the content ends as a run out of memory does.
                refused = true;
                result = 32;
            }
        };
        // The unresolved entry is needed as well: pdf_StreamBytes works from an object number,
        // which the resolved stream object in contents does not supply.
        PsObject raw;
        PS_DictGetStr(PS_DictOf(&page), "Contents", &raw);
        c->error = 0;
        if (raw.type == PS_TREF && contents.type == PS_TDATA) {
            add(raw);
        } else if (contents.type == PS_TARRAY) {
            const PsObject a = contents;
            for (int32_t i = 0; i < a.length && int64_t(all.size()) < PDF_CONTENT_BYTES_MAX; ++i) add(PS_ArrayOf(&a)[i]);
        } else if (contents.type != PS_TNULL) {
            return 1;
        }
        if (!all.empty()) {
            if (pdf_RunContentBytes(all.data(), int32_t(all.size()), hasResources ? &resources : nullptr) != 0) {
                // An out-of-memory result from gathering the streams is kept and not replaced by
                // the general failure.
                if (result == 0) result = 1;
            } else if (g_pdfRun->lastError == 32) {
                result = 32;
            }
        }
    }
    if (psdrv_SetPageBox) psdrv_SetPageBox(fx(geo.crop[0]), fx(geo.crop[1]), fx(geo.crop[2]), fx(geo.crop[3]));
    // Reached even if the content failed, so the page box is reported and the annotations are run
    // all the same.
    if (c->deviceCall) c->deviceCall(17, report);
    if (geo.hasAnnots) pdf_RunPageAnnotations(c, &page);
    return result;
}
