// Readers and releases of the annotation records.
#include "annorec.h"

#include "recordkit.h"

#include <initializer_list>

namespace {

using igesrec::Finish;
using igesrec::Free;
using igesrec::NewRecord;
using igesrec::ReadCountedInts;
using igesrec::ReleasePlain;

// Turns the parameter fields of annotation entities into typed records and frees those records
// again. A reader takes its record from NewRecord, returns 0 if it gets none, and then pulls the
// fields in file order from the input position that the utl_ calls share. Readers whose record
// owns arrays or strings end in Finish with the matching release, while the others return 1
// directly. A release frees the inner storage first and hands the rest to ReleasePlain. The row
// table pairs these functions with type numbers, and gtl_AnnotationRows gives it to the lookup in
// geomrec.cpp.
constexpr double kNoteSlant = 1.570796327;
constexpr double kHatchAngle = 0.7853981635;

// Reads in the order listed, so the list must follow the file order. Swapping two names puts their
// values in each other's fields.
void ReadInts(std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) utl_ReadInt(f);
}

int32_t Read202(IgesEntity* e) {
    auto* r = NewRecord<IgesAngular202>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Witness1, &r->Witness2});
    utl_ReadPoint2(&r->Vertex);
    utl_ReadReal(&r->Radius);
    ReadInts({&r->Leader1, &r->Leader2});
    return 1;
}

int32_t Read204(IgesEntity* e) {
    auto* r = NewRecord<IgesCurveDim204>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Curve1, &r->Curve2, &r->Leader1, &r->Leader2, &r->Witness1, &r->Witness2});
    return 1;
}

int32_t Read206(IgesEntity* e) {
    auto* r = NewRecord<IgesDiameter206>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Leader1, &r->Leader2});
    utl_ReadPoint2(&r->Centre);
    return 1;
}

int32_t Release208(IgesEntity* e) {
    // Leaders goes first because its address is held in the record that ReleasePlain(e) then
    // disposes of.
    if (auto* r = static_cast<IgesFlagNote208*>(e->Params)) Free(r->Leaders);
    return ReleasePlain(e);
}
int32_t Read208(IgesEntity* e) {
    auto* r = NewRecord<IgesFlagNote208>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Corner);
    utl_ReadReal(&r->Rotation);
    utl_ReadInt(&r->Note);
    // Count and list come from one call, and N ends up beside the array it measures.
    ReadCountedInts(&r->N, &r->Leaders);
    return Finish(e, Release208);
}

int32_t Release210(IgesEntity* e) {
    if (auto* r = static_cast<IgesLabel210*>(e->Params)) Free(r->Leaders);
    return ReleasePlain(e);
}
int32_t Read210(IgesEntity* e) {
    auto* r = NewRecord<IgesLabel210>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Note);
    ReadCountedInts(&r->N, &r->Leaders);
    return Finish(e, Release210);
}

int32_t Release212(IgesEntity* e) {
    if (auto* r = static_cast<IgesNote212*>(e->Params)) {
        // Walks N entries even if reading stopped early, so it depends on unread entries having a
        // null Text from the allocation.
        for (int32_t i = 0; r->Strings && i < r->N; i++) Free(r->Strings[i].Text);
        Free(r->Strings);
    }
    return ReleasePlain(e);
}
int32_t Read212(IgesEntity* e) {
    auto* r = NewRecord<IgesNote212>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Strings = static_cast<IgesNoteText*>(utl_AllocBounded(r->N, sizeof(IgesNoteText), 11));
    // With no array the count becomes 0, so the loop below cannot index a null pointer.
    if (!r->Strings) r->N = 0;
    // The status is tested before a string begins, not between its fields. A failure inside one
    // string still runs through that entry's remaining reads and then ends the loop.
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        IgesNoteText& t = r->Strings[i];
        // Defaults must be stored before the reads, because an empty field leaves its target as it
        // was. An empty font thus gives 1, and an empty slant gives 1.570796327, a right angle in
        // radians.
        t.Font = 1;
        t.Slant = kNoteSlant;
        utl_ReadInt(&t.Count);
        utl_ReadReal(&t.BoxWidth);
        utl_ReadReal(&t.BoxHeight);
        utl_ReadInt(&t.Font);
        utl_ReadReal(&t.Slant);
        utl_ReadReal(&t.Rotation);
        ReadInts({&t.Mirror, &t.Rotate});
        utl_ReadPoint3(&t.Start);
        utl_ReadString(&t.Text);
    }
    return Finish(e, Release212);
}

int32_t Release213(IgesEntity* e) {
    if (auto* r = static_cast<IgesNewNote213*>(e->Params)) {
        for (int32_t i = 0; r->Strings && i < r->N; i++) {
            Free(r->Strings[i].Control);
            Free(r->Strings[i].Text);
        }
        Free(r->Strings);
    }
    return ReleasePlain(e);
}
int32_t Read213(IgesEntity* e) {
    auto* r = NewRecord<IgesNewNote213>(e);
    if (!r) return 0;
    utl_ReadReal(&r->Width);
    utl_ReadReal(&r->Height);
    utl_ReadInt(&r->Justification);
    utl_ReadPoint3(&r->Area);
    // Rotation.x is the angle, while its y and z form one point with BaseZ, so these two reads
    // belong together.
    utl_ReadPoint3(&r->Rotation);
    utl_ReadReal(&r->BaseZ);
    utl_ReadInt(&r->N);
    // The 20 matches the fields read for one string: 8 up to Control, 8 from Count2 to Rotate, 3
    // for Start and 1 for Text.
    r->Strings = static_cast<IgesNewNoteText*>(utl_AllocBounded(r->N, sizeof(IgesNewNoteText), 20));
    if (!r->Strings) r->N = 0;
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        // No font or slant default is stored here, unlike in Read212, so an empty field keeps what
        // the allocation left.
        IgesNewNoteText& t = r->Strings[i];
        utl_ReadInt(&t.Count);
        for (double* v : {&t.BoxWidth, &t.BoxHeight, &t.Spacing, &t.LineSpacing}) utl_ReadReal(v);
        utl_ReadInt(&t.FontStyle);
        utl_ReadReal(&t.CharAngle);
        utl_ReadString(&t.Control);
        utl_ReadInt(&t.Count2);
        utl_ReadReal(&t.BoxWidth2);
        utl_ReadReal(&t.BoxHeight2);
        utl_ReadInt(&t.FontCode);
        utl_ReadReal(&t.Slant);
        utl_ReadReal(&t.Rotation);
        ReadInts({&t.Mirror, &t.Rotate});
        utl_ReadPoint3(&t.Start);
        utl_ReadString(&t.Text);
    }
    return Finish(e, Release213);
}

int32_t Release214(IgesEntity* e) {
    if (auto* r = static_cast<IgesLeader214*>(e->Params)) Free(r->Tails);
    return ReleasePlain(e);
}
int32_t Read214(IgesEntity* e) {
    auto* r = NewRecord<IgesLeader214>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    for (double* v : {&r->ArrowHeight, &r->ArrowWidth, &r->Z}) utl_ReadReal(v);
    utl_ReadPoint2(&r->Head);
    // N is the first field but sizes this last one, so the arrow sizes, Z and Head must be
    // consumed in between.
    utl_ReadPoint2Array(&r->Tails, r->N);
    return Finish(e, Release214);
}

int32_t Read216(IgesEntity* e) {
    auto* r = NewRecord<IgesLinearDim216>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Leader1, &r->Leader2, &r->Witness1, &r->Witness2});
    return 1;
}

int32_t Read218(IgesEntity* e) {
    auto* r = NewRecord<IgesOrdinate218>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Line});
    // The leader field is present for form 1, so e->Form must be set before the reader runs. For
    // other forms Leader keeps its value from NewRecord.
    if (e->Form == 1) utl_ReadInt(&r->Leader);
    return 1;
}

int32_t Read220(IgesEntity* e) {
    auto* r = NewRecord<IgesPointDim220>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Leader, &r->Geometry});
    return 1;
}

int32_t Read222(IgesEntity* e) {
    auto* r = NewRecord<IgesRadius222>(e);
    if (!r) return 0;
    ReadInts({&r->Note, &r->Leader});
    utl_ReadPoint2(&r->Centre);
    if (e->Form == 1) utl_ReadInt(&r->Leader2);
    return 1;
}

int32_t Release228(IgesEntity* e) {
    if (auto* r = static_cast<IgesSymbol228*>(e->Params)) {
        Free(r->Geometry);
        Free(r->Leaders);
    }
    return ReleasePlain(e);
}
int32_t Read228(IgesEntity* e) {
    auto* r = NewRecord<IgesSymbol228>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Note);
    ReadCountedInts(&r->N, &r->Geometry);
    // L follows the last Geometry entry, so the second list is tried only if the first was read in
    // full.
    if (utl_FieldStatus() == 0) ReadCountedInts(&r->L, &r->Leaders);
    return Finish(e, Release228);
}

int32_t Release230(IgesEntity* e) {
    if (auto* r = static_cast<IgesSectioned230*>(e->Params)) Free(r->Islands);
    return ReleasePlain(e);
}
int32_t Read230(IgesEntity* e) {
    auto* r = NewRecord<IgesSectioned230>(e);
    if (!r) return 0;
    ReadInts({&r->Exterior, &r->Pattern});
    utl_ReadPoint3(&r->Passing);
    utl_ReadReal(&r->Distance);
    // Stored before the read so that an empty angle field gives 0.7853981635, which is 45 degrees
    // in radians.
    r->Angle = kHatchAngle;
    utl_ReadReal(&r->Angle);
    ReadCountedInts(&r->N, &r->Islands);
    return Finish(e, Release230);
}

// A row's release must be the one its reader gives to Finish. A record that gains an owned array
// needs a release of its own in place of ReleasePlain, both here and in the reader.
const IgesRecordRow kAnnotationRows[] = {
    {202, Read202, ReleasePlain}, {204, Read204, ReleasePlain}, {206, Read206, ReleasePlain},
    {208, Read208, Release208},   {210, Read210, Release210},   {212, Read212, Release212},
    {213, Read213, Release213},   {214, Read214, Release214},   {216, Read216, ReleasePlain},
    {218, Read218, ReleasePlain}, {220, Read220, ReleasePlain}, {222, Read222, ReleasePlain},
    {228, Read228, Release228},   {230, Read230, Release230},
};

}  // namespace

IgesRecordRows gtl_AnnotationRows() {
    // The count comes from the array size, 14 rows at present, so an added row is included without
    // further change.
    return {kAnnotationRows, int32_t(sizeof kAnnotationRows / sizeof kAnnotationRows[0])};
}
