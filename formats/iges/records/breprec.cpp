// Readers and releases of the boundary representation records.
#include "breprec.h"

#include "recordkit.h"

#include <initializer_list>

namespace {

using igesrec::Finish;
using igesrec::Free;
using igesrec::NewRecord;
using igesrec::ReleasePlain;

// Reads vertex lists, edge lists, loops, faces and shells into records and releases them. A reader
// fetches a count, obtains an array for it, fills the entries in file order and ends in Finish
// with its own release. Entities refer to one another by the plain integers stored here, and
// nothing in this code resolves them. gtl_BrepRows hands the reader and release pairs to the type
// lookup in geomrec.cpp.
int32_t Release502(IgesEntity* e) {
    if (auto* r = static_cast<IgesVertices502*>(e->Params)) Free(r->Vertices);
    return ReleasePlain(e);
}
int32_t Read502(IgesEntity* e) {
    auto* r = NewRecord<IgesVertices502>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    utl_ReadPoint3Array(&r->Vertices, r->N);
    return Finish(e, Release502);
}

int32_t Release504(IgesEntity* e) {
    if (auto* r = static_cast<IgesEdges504*>(e->Params)) Free(r->Edges);
    return ReleasePlain(e);
}
int32_t Read504(IgesEntity* e) {
    auto* r = NewRecord<IgesEdges504>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    // The 5 matches the five integers read for each edge: N = 2 leads to ten reads below.
    r->Edges = static_cast<IgesEdge*>(utl_AllocBounded(r->N, sizeof(IgesEdge), 5));
    for (int32_t i = 0; r->Edges && i < r->N; i++) {
        IgesEdge& d = r->Edges[i];
        for (int32_t* f : {&d.Curve, &d.StartList, &d.StartIndex, &d.EndList, &d.EndIndex}) utl_ReadInt(f);
    }
    return Finish(e, Release504);
}

int32_t Release508(IgesEntity* e) {
    if (auto* r = static_cast<IgesLoop508*>(e->Params)) {
        // The edges own their Curves arrays, so those must be freed while Edges still holds their
        // addresses.
        for (int32_t i = 0; r->Edges && i < r->N; i++) Free(r->Edges[i].Curves);
        Free(r->Edges);
    }
    return ReleasePlain(e);
}
int32_t Read508(IgesEntity* e) {
    auto* r = NewRecord<IgesLoop508>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Edges = static_cast<IgesLoopEdge*>(utl_AllocBounded(r->N, sizeof(IgesLoopEdge), 5));
    // Zeroing N lets the loop below go without a null test on Edges.
    if (!r->Edges) r->N = 0;
    // Stops at the first edge that starts with a failed status. Release508 still visits all N
    // edges, so unreached ones must have a null Curves from the allocation.
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        IgesLoopEdge& d = r->Edges[i];
        for (int32_t* f : {&d.Type, &d.List, &d.Index, &d.Orientation, &d.K}) utl_ReadInt(f);
        // K was read just above and sizes this edge's own list. With K = 2, four integers follow:
        // Iso and Curve, twice.
        d.Curves = static_cast<IgesLoopCurve*>(utl_AllocBounded(d.K, sizeof(IgesLoopCurve), 2));
        for (int32_t k = 0; d.Curves && k < d.K; k++) {
            utl_ReadInt(&d.Curves[k].Iso);
            utl_ReadInt(&d.Curves[k].Curve);
        }
    }
    return Finish(e, Release508);
}

int32_t Release510(IgesEntity* e) {
    if (auto* r = static_cast<IgesFace510*>(e->Params)) Free(r->Loops);
    return ReleasePlain(e);
}
int32_t Read510(IgesEntity* e) {
    auto* r = NewRecord<IgesFace510>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Surface, &r->N, &r->OuterFlag}) utl_ReadInt(f);
    // Loops follows OuterFlag in the file, so the flag has to be read between the count and the
    // array.
    utl_ReadIntArray(&r->Loops, r->N);
    return Finish(e, Release510);
}

int32_t Release514(IgesEntity* e) {
    if (auto* r = static_cast<IgesShell514*>(e->Params)) Free(r->Faces);
    return ReleasePlain(e);
}
int32_t Read514(IgesEntity* e) {
    auto* r = NewRecord<IgesShell514>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Faces = static_cast<IgesShellFace*>(utl_AllocBounded(r->N, sizeof(IgesShellFace), 2));
    for (int32_t i = 0; r->Faces && i < r->N; i++) {
        utl_ReadInt(&r->Faces[i].Face);
        utl_ReadInt(&r->Faces[i].Orientation);
    }
    return Finish(e, Release514);
}

// Every type here owns an array, so no row can use ReleasePlain directly.
const IgesRecordRow kBrepRows[] = {
    {502, Read502, Release502}, {504, Read504, Release504}, {508, Read508, Release508},
    {510, Read510, Release510}, {514, Read514, Release514},
};

}  // namespace

IgesRecordRows gtl_BrepRows() { return {kBrepRows, int32_t(sizeof kBrepRows / sizeof kBrepRows[0])}; }
