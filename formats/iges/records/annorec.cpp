// Readers and releases of the annotation, definition and structure records.
#include "annorec.h"

#include "vx/rmm.h"

#include <initializer_list>

namespace {

constexpr double kSlant = 1.570796327;
constexpr double kHatchAngle = 0.7853981635;

template <class T>
T* NewAnnotation(IgesEntity* e) {
    T* r = static_cast<T*>(RMM_CallocName(1, sizeof(T), "getlib", __LINE__));
    e->Params = r;
    return r;
}

void FreeBlock(void* p) {
    if (p) RMM_Free(p);
}

int32_t ReleaseRecord(IgesEntity* e) {
    FreeBlock(e->Params);
    e->Params = nullptr;
    return 1;
}

// An entity whose fields were refused or ran out of memory hangs nothing.
int32_t Done(IgesEntity* e, int32_t (*release)(IgesEntity*)) {
    if (utl_FieldStatus() == 0) return 1;
    release(e);
    return 0;
}

int32_t Release212(IgesEntity* e) {
    if (auto* r = static_cast<IgesNote212*>(e->Params)) {
        for (int32_t i = 0; r->Strings && i < r->N; i++) FreeBlock(r->Strings[i].Text);
        FreeBlock(r->Strings);
    }
    return ReleaseRecord(e);
}
int32_t Read212(IgesEntity* e) {
    auto* r = NewAnnotation<IgesNote212>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Strings = static_cast<IgesNoteText*>(utl_AllocBounded(r->N, sizeof(IgesNoteText), 11));
    if (!r->Strings) r->N = 0;
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        IgesNoteText& t = r->Strings[i];
        t.Font = 1;
        t.Slant = kSlant;
        utl_ReadInt(&t.Count);
        utl_ReadReal(&t.BoxWidth);
        utl_ReadReal(&t.BoxHeight);
        utl_ReadInt(&t.Font);
        utl_ReadReal(&t.Slant);
        utl_ReadReal(&t.Rotation);
        utl_ReadInt(&t.Mirror);
        utl_ReadInt(&t.Rotate);
        utl_ReadPoint3(&t.Start);
        utl_ReadString(&t.Text);
    }
    return Done(e, Release212);
}

int32_t Release230(IgesEntity* e) {
    if (auto* r = static_cast<IgesSectioned230*>(e->Params)) FreeBlock(r->Islands);
    return ReleaseRecord(e);
}
int32_t Read230(IgesEntity* e) {
    auto* r = NewAnnotation<IgesSectioned230>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Exterior);
    utl_ReadInt(&r->Pattern);
    utl_ReadPoint3(&r->Passing);
    utl_ReadReal(&r->Distance);
    r->Angle = kHatchAngle;
    utl_ReadReal(&r->Angle);
    utl_ReadInt(&r->N);
    utl_ReadIntArray(&r->Islands, r->N);
    return Done(e, Release230);
}

int32_t Read312(IgesEntity* e) {
    auto* r = NewAnnotation<IgesTemplate312>(e);
    if (!r) return 0;
    r->Font = 1;
    r->Slant = kSlant;
    utl_ReadReal(&r->BoxWidth);
    utl_ReadReal(&r->BoxHeight);
    utl_ReadInt(&r->Font);
    utl_ReadReal(&r->Slant);
    utl_ReadReal(&r->Rotation);
    utl_ReadInt(&r->Mirror);
    utl_ReadInt(&r->Rotate);
    utl_ReadPoint3(&r->Location);
    return 1;
}

int32_t Release314(IgesEntity* e) {
    if (auto* r = static_cast<IgesColour314*>(e->Params)) FreeBlock(r->Name);
    return ReleaseRecord(e);
}
int32_t Read314(IgesEntity* e) {
    auto* r = NewAnnotation<IgesColour314>(e);
    if (!r) return 0;
    for (double* v : {&r->C1, &r->C2, &r->C3}) utl_ReadReal(v);
    utl_ReadString(&r->Name);
    return Done(e, Release314);
}

int32_t Read408(IgesEntity* e) {
    auto* r = NewAnnotation<IgesSubfigure408>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Definition);
    utl_ReadPoint3(&r->Translation);
    utl_ReadReal(&r->Scale);
    return 1;
}

int32_t Read410(IgesEntity* e) {
    auto* r = NewAnnotation<IgesView410>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Number);
    utl_ReadReal(&r->Scale);
    if (r->Scale <= 0) r->Scale = 1.0;
    if (e->Form == 0) {
        for (int32_t& p : r->Planes) utl_ReadInt(&p);
    } else if (e->Form == 1) {
        for (IgesPoint3* p : {&r->Normal, &r->Reference, &r->Centre, &r->Up}) utl_ReadPoint3(p);
        for (double* v : {&r->Distance, &r->Left, &r->Right, &r->Bottom, &r->Top}) utl_ReadReal(v);
        utl_ReadInt(&r->DepthClip);
        utl_ReadReal(&r->Back);
        utl_ReadReal(&r->Front);
    }
    return 1;
}

int32_t Release502(IgesEntity* e) {
    if (auto* r = static_cast<IgesVertices502*>(e->Params)) FreeBlock(r->Vertices);
    return ReleaseRecord(e);
}
int32_t Read502(IgesEntity* e) {
    auto* r = NewAnnotation<IgesVertices502>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    utl_ReadPoint3Array(&r->Vertices, r->N);
    return Done(e, Release502);
}

int32_t Release504(IgesEntity* e) {
    if (auto* r = static_cast<IgesEdges504*>(e->Params)) FreeBlock(r->Edges);
    return ReleaseRecord(e);
}
int32_t Read504(IgesEntity* e) {
    auto* r = NewAnnotation<IgesEdges504>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Edges = static_cast<IgesEdge*>(utl_AllocBounded(r->N, sizeof(IgesEdge), 5));
    for (int32_t i = 0; r->Edges && i < r->N; i++) {
        IgesEdge& d = r->Edges[i];
        for (int32_t* f : {&d.Curve, &d.StartList, &d.StartIndex, &d.EndList, &d.EndIndex}) utl_ReadInt(f);
    }
    return Done(e, Release504);
}

int32_t Release508(IgesEntity* e) {
    if (auto* r = static_cast<IgesLoop508*>(e->Params)) {
        for (int32_t i = 0; r->Edges && i < r->N; i++) FreeBlock(r->Edges[i].Curves);
        FreeBlock(r->Edges);
    }
    return ReleaseRecord(e);
}
int32_t Read508(IgesEntity* e) {
    auto* r = NewAnnotation<IgesLoop508>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Edges = static_cast<IgesLoopEdge*>(utl_AllocBounded(r->N, sizeof(IgesLoopEdge), 5));
    if (!r->Edges) r->N = 0;
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        IgesLoopEdge& d = r->Edges[i];
        for (int32_t* f : {&d.Type, &d.List, &d.Index, &d.Orientation, &d.K}) utl_ReadInt(f);
        d.Curves = static_cast<IgesLoopCurve*>(utl_AllocBounded(d.K, sizeof(IgesLoopCurve), 2));
        for (int32_t k = 0; d.Curves && k < d.K; k++) {
            utl_ReadInt(&d.Curves[k].Iso);
            utl_ReadInt(&d.Curves[k].Curve);
        }
    }
    return Done(e, Release508);
}

int32_t Release510(IgesEntity* e) {
    if (auto* r = static_cast<IgesFace510*>(e->Params)) FreeBlock(r->Loops);
    return ReleaseRecord(e);
}
int32_t Read510(IgesEntity* e) {
    auto* r = NewAnnotation<IgesFace510>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Surface, &r->N, &r->OuterFlag}) utl_ReadInt(f);
    utl_ReadIntArray(&r->Loops, r->N);
    return Done(e, Release510);
}

int32_t Release514(IgesEntity* e) {
    if (auto* r = static_cast<IgesShell514*>(e->Params)) FreeBlock(r->Faces);
    return ReleaseRecord(e);
}
int32_t Read514(IgesEntity* e) {
    auto* r = NewAnnotation<IgesShell514>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Faces = static_cast<IgesShellFace*>(utl_AllocBounded(r->N, sizeof(IgesShellFace), 2));
    for (int32_t i = 0; r->Faces && i < r->N; i++) {
        utl_ReadInt(&r->Faces[i].Face);
        utl_ReadInt(&r->Faces[i].Orientation);
    }
    return Done(e, Release514);
}

struct AnnotationRow {
    int32_t type;
    IgesReader read, release;
};
const AnnotationRow kAnnotationRows[] = {
    {212, Read212, Release212}, {230, Read230, Release230}, {312, Read312, ReleaseRecord},
    {314, Read314, Release314}, {408, Read408, ReleaseRecord}, {410, Read410, ReleaseRecord},
    {502, Read502, Release502}, {504, Read504, Release504}, {508, Read508, Release508},
    {510, Read510, Release510}, {514, Read514, Release514},
};

const AnnotationRow* FindAnnotation(int32_t type) {
    for (const AnnotationRow& r : kAnnotationRows)
        if (r.type == type) return &r;
    return nullptr;
}

}  // namespace

IgesReader gtl_AnnotationReaderFor(int32_t type) {
    const AnnotationRow* r = FindAnnotation(type);
    return r ? r->read : nullptr;
}
IgesReader gtl_AnnotationReleaseFor(int32_t type) {
    const AnnotationRow* r = FindAnnotation(type);
    return r ? r->release : nullptr;
}
