// Readers and releases of the instance records.
#include "instrec.h"

#include "getlib.h"
#include "recordkit.h"

#include <climits>
#include <cstdlib>
#include <initializer_list>

namespace {

using igesrec::Finish;
using igesrec::Free;
using igesrec::FreeStrings;
using igesrec::FreeValues;
using igesrec::NewRecord;
using igesrec::ReadCountedInts;
using igesrec::ReleasePlain;

// Turns the parameter text of entity types 402 to 430 into heap records and frees them again. Each
// reader gets its record from NewRecord, pulls fields in file order from the shared cursor behind
// the utl_ calls and, where it owns arrays or strings, ends in Finish with the matching release.
// For 402 and 406 the form number picks which general-purpose members are filled, so a consumer
// needs the form to make sense of them. The order of the reads is the file layout and cannot be
// rearranged. gtl_InstanceRows exposes the reader and release pairs by type.
void ReadIntFields(std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) utl_ReadInt(f);
}

// Here fields is the least number of text fields one element takes, and the allocation is refused
// when the remaining text cannot hold count times that many. Ten triples need 30 fields, so a
// corrupt count fails before memory is spent on it.
template <class T>
T* Bounded(int32_t count, int32_t fields) {
    return static_cast<T*>(utl_AllocBounded(count, sizeof(T), fields));
}

// --- 402 ---------------------------------------------------------------------------------

int32_t Release402(IgesEntity* e) {
    // Members the form did not use are still null from the zeroed record. Nested memory goes
    // first, because ReleasePlain disposes of the record that holds its pointers and counts.
    if (auto* r = static_cast<IgesAssoc402*>(e->Params)) {
        for (int32_t* a : {r->A, r->B, r->C, r->D, r->E, r->F}) Free(a);
        Free(r->P);
        Free(r->R);
        FreeStrings(r->S, r->SCount);
        FreeValues(r->V, r->VCount);
    }
    return ReleasePlain(e);
}

// The flow forms' lists, whose lengths the header gave in Ints[1] to Ints[6].
void ReadFlowLists(IgesAssoc402* r) {
    // Ints[1] to Ints[3] size A, B and C, Ints[4] the strings, Ints[5] and Ints[6] D and E. The
    // lists follow one another in the text, so after a failure the later ones would start at the
    // wrong field; the status tests stop there.
    int32_t** ints[] = {&r->A, &r->B, &r->C};
    for (int32_t i = 0; i < 3 && utl_FieldStatus() == 0; i++) utl_ReadIntArray(ints[i], r->Ints[1 + i]);
    if (utl_FieldStatus() == 0 && utl_ReadStringArray(&r->S, r->Ints[4]) == 0) r->SCount = r->S ? r->Ints[4] : 0;
    if (utl_FieldStatus() == 0) utl_ReadIntArray(&r->D, r->Ints[5]);
    if (utl_FieldStatus() == 0) utl_ReadIntArray(&r->E, r->Ints[6]);
}

void Read402Form(IgesEntity* e, IgesAssoc402* r) {
    // The first field, already read by Read402. Forms 9, 13, 16 and 21 take their list length from
    // Ints[1] instead, and forms 18 and 20 from Ints[1] to Ints[6].
    int32_t& n = r->Ints[0];
    switch (e->Form) {
    case 1: case 7: case 14: case 15:
        utl_ReadIntArray(&r->A, n);
        return;
    case 2: case 12:
        r->S = Bounded<char*>(n, 2);
        r->A = Bounded<int32_t>(n, 2);
        if (!r->S || !r->A) return;
        // Set before the loop, so the release covers the strings already read if a later item
        // fails.
        r->SCount = n;
        for (int32_t i = 0; i < n; i++) {
            utl_ReadString(&r->S[i]);
            utl_ReadInt(&r->A[i]);
        }
        return;
    case 3:
        utl_ReadInt(&r->Ints[1]);
        if (utl_ReadIntArray(&r->A, n) == 0) utl_ReadIntArray(&r->B, r->Ints[1]);
        return;
    case 4: {
        int32_t** five[] = {&r->A, &r->B, &r->C, &r->D, &r->E};
        // A null array counts as a failure only for a nonzero n. With n 0 the item loop does
        // nothing and the second list, counted by Ints[1], is still read.
        for (int32_t** a : five)
            if (!(*a = Bounded<int32_t>(n, 5)) && n) return;
        // The arrays are filled across, item by item: with n 2 the ten fields go to A[0] to E[0],
        // then A[1] to E[1].
        for (int32_t i = 0; i < n; i++)
            for (int32_t** a : five) utl_ReadInt(&(*a)[i]);
        utl_ReadInt(&r->Ints[1]);
        utl_ReadIntArray(&r->F, r->Ints[1]);
        return;
    }
    case 5: {
        int32_t** ints[] = {&r->A, &r->B, &r->C, &r->D};
        // Seven fields an item: four integers and the three coordinates of P, which stand between
        // A and B.
        for (int32_t** a : ints)
            if (!(*a = Bounded<int32_t>(n, 7)) && n) return;
        if (!(r->P = Bounded<IgesPoint3>(n, 7))) return;
        for (int32_t i = 0; i < n; i++) {
            utl_ReadInt(&r->A[i]);
            utl_ReadPoint3(&r->P[i]);
            ReadIntFields({&r->B[i], &r->C[i], &r->D[i]});
        }
        return;
    }
    case 9: case 13: case 16:
        ReadIntFields({&r->Ints[1], &r->Ints[2]});
        utl_ReadIntArray(&r->A, r->Ints[1]);
        return;
    case 18:
        for (int32_t i = 1; i <= 8; i++) utl_ReadInt(&r->Ints[i]);
        ReadFlowLists(r);
        return;
    case 19: {
        int32_t** ints[] = {&r->A, &r->B, &r->C, &r->D, &r->E};
        // Six fields an item, with the real in second place: A, R, B, C, D, E.
        for (int32_t** a : ints)
            if (!(*a = Bounded<int32_t>(n, 6)) && n) return;
        if (!(r->R = Bounded<double>(n, 6))) return;
        for (int32_t i = 0; i < n; i++) {
            utl_ReadInt(&r->A[i]);
            utl_ReadReal(&r->R[i]);
            ReadIntFields({&r->B[i], &r->C[i], &r->D[i], &r->E[i]});
        }
        return;
    }
    case 20:
        for (int32_t i = 1; i <= 7; i++) utl_ReadInt(&r->Ints[i]);
        ReadFlowLists(r);
        return;
    case 21: {
        ReadIntFields({&r->Ints[1], &r->Ints[2], &r->Ints[3]});
        utl_ReadReal(&r->Real);
        const int32_t m = r->Ints[1];
        // Two integers and a point make the 5 fields of an item, counted by Ints[1] and not by n.
        if (!(r->A = Bounded<int32_t>(m, 5)) || !(r->B = Bounded<int32_t>(m, 5)) ||
            !(r->P = Bounded<IgesPoint3>(m, 5)))
            return;
        for (int32_t i = 0; i < m; i++) {
            ReadIntFields({&r->A[i], &r->B[i]});
            utl_ReadPoint3(&r->P[i]);
        }
        return;
    }
    default:
        if (utl_ReadValueArray(&r->V, n) == 0) r->VCount = r->V ? n : 0;
        return;
    }
}

int32_t Read402(IgesEntity* e) {
    auto* r = NewRecord<IgesAssoc402>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Ints[0]);
    Read402Form(e, r);
    // Read402Form reports nothing, even when an array is refused, so the answer comes from Finish,
    // which is given the release for a partly filled record.
    return Finish(e, Release402);
}

// --- 404 ---------------------------------------------------------------------------------

int32_t Release404(IgesEntity* e) {
    if (auto* r = static_cast<IgesDrawing404*>(e->Params)) {
        Free(r->Views);
        Free(r->Annotations);
    }
    return ReleasePlain(e);
}
int32_t Read404(IgesEntity* e) {
    auto* r = NewRecord<IgesDrawing404>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    // Form 1 adds an angle to the pointer and the two origin coordinates, so three views need 12
    // fields there and 9 otherwise.
    r->Views = Bounded<IgesDrawingView>(r->N, e->Form == 1 ? 4 : 3);
    for (int32_t i = 0; r->Views && i < r->N; i++) {
        utl_ReadInt(&r->Views[i].View);
        utl_ReadPoint2(&r->Views[i].Origin);
        if (e->Form == 1) utl_ReadReal(&r->Views[i].Angle);
    }
    // The annotation count follows the last view, so after a failed view the cursor would not
    // stand on it.
    if (utl_FieldStatus() == 0) ReadCountedInts(&r->M, &r->Annotations);
    return Finish(e, Release404);
}

// --- 406 ---------------------------------------------------------------------------------

int32_t Release406(IgesEntity* e) {
    if (auto* r = static_cast<IgesProperty406*>(e->Params)) {
        // A1[i] tells whether slot W[i] holds a string, so the strings are freed while A1 still
        // exists; freeing A1 first would lose the kinds.
        for (int32_t i = 0; r->W && r->A1 && i < r->WCount; i++)
            if (r->A1[i] == IGES_KIND_STRING) Free(r->W[i].S);
        Free(r->W);
        for (int32_t* a : {r->A1, r->A2, r->A3}) Free(a);
        Free(r->B1);
        Free(r->B2);
        for (char* s : r->S) Free(s);
        FreeStrings(r->C1, r->C1Count);
        FreeStrings(r->C2, r->C2Count);
        Free(r->P);
        Free(r->Q);
        FreeValues(r->V, r->VCount);
    }
    return ReleasePlain(e);
}

// Triples of ints into A1, A2 and A3, the count in I[k].
void ReadTriples(IgesProperty406* r, int32_t k) {
    // k is 0 where the triples are the whole form, and 8 in form 30, whose other integers already
    // fill I[0] to I[7].
    utl_ReadInt(&r->I[k]);
    const int32_t n = r->I[k];
    if (!(r->A1 = Bounded<int32_t>(n, 3)) || !(r->A2 = Bounded<int32_t>(n, 3)) || !(r->A3 = Bounded<int32_t>(n, 3)))
        return;
    for (int32_t i = 0; i < n; i++) ReadIntFields({&r->A1[i], &r->A2[i], &r->A3[i]});
}

void ReadStringsInto(char*** out, int32_t* count, int32_t n) {
    // The count is set only after success and stays 0 for a null array, so the release does not
    // walk strings that are not there.
    if (utl_ReadStringArray(out, n) == 0) *count = *out ? n : 0;
}

void Read406Form(IgesEntity* e, IgesProperty406* r) {
    int32_t* I = r->I;
    double* R = r->R;
    char** S = r->S;
    // Sizes the lists of forms 1, 9, 10, 12, 14, 5558 and 9212 and of forms without a case. The
    // other cases have a fixed layout or a count of their own and leave np unused.
    const int32_t np = r->NP;
    switch (e->Form) {
    case 1: case 10: case 5558: case 9212:
        utl_ReadIntArray(&r->A1, np);
        return;
    case 2: case 9201:
        ReadIntFields({&I[0], &I[1], &I[2]});
        return;
    case 3: case 17: case 23: case 33: case 9211:
        utl_ReadInt(&I[0]);
        utl_ReadString(&S[0]);
        return;
    case 4: case 36: case 9203:
        ReadIntFields({&I[0], &I[1]});
        return;
    case 5:
        utl_ReadReal(&R[0]);
        ReadIntFields({&I[0], &I[1], &I[2]});
        utl_ReadReal(&R[1]);
        return;
    case 6:
        utl_ReadReal(&R[0]);
        utl_ReadReal(&R[1]);
        ReadIntFields({&I[0], &I[1], &I[2]});
        return;
    case 7: case 8: case 15: case 5555: case 9216:
        utl_ReadString(&S[0]);
        return;
    case 9: case 12: case 14:
        ReadStringsInto(&r->C1, &r->C1Count, np);
        return;
    case 11:
        ReadIntFields({&I[0], &I[1], &I[2]});
        // I[2] sizes the two integer lists and I[1] the two real ones: I[1] 4 and I[2] 2 read 2 +
        // 2 integers, then 4 + 4 reals. Each list starts where the one before ended, so the chain
        // stops at the first failure.
        if (utl_ReadIntArray(&r->A1, I[2]) == 0 && utl_ReadIntArray(&r->A2, I[2]) == 0 &&
            utl_ReadRealArray(&r->B1, I[1]) == 0)
            utl_ReadRealArray(&r->B2, I[1]);
        return;
    case 13:
        utl_ReadReal(&R[0]);
        utl_ReadString(&S[0]);
        utl_ReadString(&S[1]);
        return;
    case 16:
        utl_ReadReal(&R[0]);
        utl_ReadReal(&R[1]);
        return;
    case 18: case 5556:
        utl_ReadReal(&R[0]);
        return;
    case 19: case 20: case 21:
        utl_ReadInt(&I[0]);
        return;
    case 22:
        if (utl_ReadIntArray(&r->A1, 3) == 0 && utl_ReadRealArray(&r->B1, 4) == 0) ReadIntFields({&I[0], &I[1]});
        return;
    case 24: {
        utl_ReadInt(&I[0]);
        const int32_t n = I[0];
        // Four fields an item, since integer and string alternate: A1, C1, A2, C2.
        if (!(r->A1 = Bounded<int32_t>(n, 4)) || !(r->A2 = Bounded<int32_t>(n, 4)) ||
            !(r->C1 = Bounded<char*>(n, 4)) || !(r->C2 = Bounded<char*>(n, 4)))
            return;
        r->C1Count = r->C2Count = n;
        for (int32_t i = 0; i < n; i++) {
            utl_ReadInt(&r->A1[i]);
            utl_ReadString(&r->C1[i]);
            utl_ReadInt(&r->A2[i]);
            utl_ReadString(&r->C2[i]);
        }
        return;
    }
    case 25:
        utl_ReadString(&S[0]);
        utl_ReadInt(&I[0]);
        utl_ReadIntArray(&r->A1, I[0]);
        return;
    case 26:
        utl_ReadReal(&R[0]);
        utl_ReadReal(&R[1]);
        utl_ReadInt(&I[0]);
        return;
    case 27: {
        utl_ReadString(&S[0]);
        utl_ReadInt(&I[0]);
        const int32_t n = I[0];
        if (!(r->A1 = Bounded<int32_t>(n, 2)) || !(r->W = Bounded<IgesSlot>(n, 2))) return;
        r->WCount = n;
        for (int32_t i = 0; i < n; i++) {
            // The kind stands just ahead of its value in the text and decides how that value is
            // read, so A1[i] has to be filled first.
            utl_ReadInt(&r->A1[i]);
            utl_ReadValueOfKind(&r->W[i], r->A1[i]);
        }
        return;
    }
    case 28:
        ReadIntFields({&I[0], &I[1], &I[2]});
        utl_ReadString(&S[0]);
        ReadIntFields({&I[3], &I[4]});
        return;
    case 29:
        ReadIntFields({&I[0], &I[1], &I[2]});
        utl_ReadReal(&R[0]);
        utl_ReadReal(&R[1]);
        ReadIntFields({&I[3], &I[4], &I[5]});
        return;
    case 30:
        ReadIntFields({&I[0], &I[1], &I[2]});
        utl_ReadString(&S[0]);
        utl_ReadInt(&I[3]);
        utl_ReadReal(&R[0]);
        ReadIntFields({&I[4], &I[5], &I[6], &I[7]});
        utl_ReadReal(&R[1]);
        ReadTriples(r, 8);
        return;
    case 31:
        utl_ReadPoint2Array(&r->P, 4);
        return;
    case 32: case 7901:
        utl_ReadString(&S[0]);
        utl_ReadString(&S[1]);
        // Form 7901 ends after two strings; a third read would take a field that belongs to the
        // trailing groups.
        if (e->Form == 32) utl_ReadString(&S[2]);
        return;
    case 34: case 35:
        ReadTriples(r, 0);
        return;
    case 5557:
        utl_ReadPoint2Array(&r->P, 2);
        return;
    case 5559:
        utl_ReadInt(&I[0]);
        utl_ReadRealArray(&r->B1, 15);
        return;
    case 9202:
        for (double* v : {&R[0], &R[1], &R[2]}) utl_ReadReal(v);
        return;
    case 9204:
        utl_ReadString(&S[0]);
        utl_ReadInt(&I[0]);
        for (double* v : {&R[0], &R[1], &R[2]}) utl_ReadReal(v);
        utl_ReadInt(&I[1]);
        utl_ReadReal(&R[3]);
        utl_ReadString(&S[1]);
        utl_ReadString(&S[2]);
        return;
    case 9208: case 9213:
        return;
    case 9209:
        // Nineteen fields in four runs: 4 strings, 2 points of 3 coordinates, 4 reals and 5
        // integers, each run tried only when the one before succeeded.
        ReadStringsInto(&r->C1, &r->C1Count, 4);
        if (utl_FieldStatus() == 0 && utl_ReadPoint3Array(&r->Q, 2) == 0 && utl_ReadRealArray(&r->B1, 4) == 0)
            utl_ReadIntArray(&r->A1, 5);
        return;
    case 9210:
        utl_ReadString(&S[0]);
        ReadIntFields({&I[0], &I[1]});
        return;
    default:
        if (utl_ReadValueArray(&r->V, np) == 0) r->VCount = r->V ? np : 0;
        return;
    }
}

int32_t Read406(IgesEntity* e) {
    auto* r = NewRecord<IgesProperty406>(e);
    if (!r) return 0;
    utl_ReadInt(&r->NP);
    Read406Form(e, r);
    return Finish(e, Release406);
}

// --- 408 to 430 ----------------------------------------------------------------------------

int32_t Read408(IgesEntity* e) {
    auto* r = NewRecord<IgesSubfigure408>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Definition);
    utl_ReadPoint3(&r->Translation);
    utl_ReadReal(&r->Scale);
    // The record owns no further memory and has no count that could be refused, so Finish is not
    // needed and ReleasePlain is enough.
    return 1;
}

int32_t Read410(IgesEntity* e) {
    auto* r = NewRecord<IgesView410>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Number);
    utl_ReadReal(&r->Scale);
    // A scale that is absent, zero or negative becomes 1, so users of the view get a positive
    // factor.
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

int32_t Release412(IgesEntity* e) {
    if (auto* r = static_cast<IgesRectArray412*>(e->Params)) Free(r->List);
    return ReleasePlain(e);
}
int32_t Read412(IgesEntity* e) {
    auto* r = NewRecord<IgesRectArray412>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Base);
    utl_ReadReal(&r->Scale);
    utl_ReadPoint3(&r->Corner);
    ReadIntFields({&r->Columns, &r->Rows});
    for (double* v : {&r->ColumnSep, &r->RowSep, &r->Rotation}) utl_ReadReal(v);
    // DoFlag stands between the count and the list, so the list needs its own read after both.
    ReadIntFields({&r->L, &r->DoFlag});
    utl_ReadIntArray(&r->List, r->L);
    return Finish(e, Release412);
}

int32_t Release414(IgesEntity* e) {
    if (auto* r = static_cast<IgesCircArray414*>(e->Params)) Free(r->List);
    return ReleasePlain(e);
}
int32_t Read414(IgesEntity* e) {
    auto* r = NewRecord<IgesCircArray414>(e);
    if (!r) return 0;
    ReadIntFields({&r->Base, &r->Count});
    utl_ReadPoint3(&r->Centre);
    for (double* v : {&r->Radius, &r->Start, &r->Delta}) utl_ReadReal(v);
    ReadIntFields({&r->L, &r->DoFlag});
    utl_ReadIntArray(&r->List, r->L);
    return Finish(e, Release414);
}

int32_t Release416(IgesEntity* e) {
    if (auto* r = static_cast<IgesExternal416*>(e->Params)) {
        Free(r->File);
        Free(r->Name);
    }
    return ReleasePlain(e);
}
int32_t Read416(IgesEntity* e) {
    auto* r = NewRecord<IgesExternal416>(e);
    if (!r) return 0;
    utl_ReadString(&r->File);
    // For the other forms Name stays null, and the next field is left for the trailing groups.
    if (e->Form == 0 || e->Form == 2 || e->Form == 4) utl_ReadString(&r->Name);
    return Finish(e, Release416);
}

int32_t Release418(IgesEntity* e) {
    if (auto* r = static_cast<IgesNodal418*>(e->Params)) Free(r->Cases);
    return ReleasePlain(e);
}
int32_t Read418(IgesEntity* e) {
    auto* r = NewRecord<IgesNodal418>(e);
    if (!r) return 0;
    ReadIntFields({&r->N, &r->Pointer1, &r->Pointer2});
    utl_ReadIntArray(&r->Cases, r->N);
    return Finish(e, Release418);
}

int32_t Release420(IgesEntity* e) {
    if (auto* r = static_cast<IgesNetwork420*>(e->Params)) {
        Free(r->Designator);
        Free(r->Connects);
    }
    return ReleasePlain(e);
}
int32_t Read420(IgesEntity* e) {
    auto* r = NewRecord<IgesNetwork420>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Definition);
    utl_ReadPoint3(&r->Translation);
    utl_ReadPoint3(&r->Scale);
    utl_ReadInt(&r->TypeFlag);
    utl_ReadString(&r->Designator);
    utl_ReadInt(&r->DesignatorText);
    ReadCountedInts(&r->N, &r->Connects);
    return Finish(e, Release420);
}

int32_t Release422(IgesEntity* e) {
    if (auto* r = static_cast<IgesAttrTable422*>(e->Params)) {
        for (int32_t row = 0; r->Rows && row < r->RowCount; row++) {
            IgesAttrCell* cells = r->Rows[row];
            // ReadTableRows copied DataType and K into the cell, so the slots can be freed without
            // the definition, which is gone by then. A row that was not reached has a null pointer
            // and is passed over.
            for (int32_t i = 0; cells && i < r->N; i++) gtl_FreeSlots(cells[i].Values, cells[i].K, cells[i].DataType);
            Free(cells);
        }
        Free(r->Rows);
    }
    return ReleasePlain(e);
}

// Each value of the table takes at least one field, so the rows are refused before anything
// is allocated when the text left cannot hold rows times the values of one row.
void ReadTableRows(IgesEntity* e, IgesAttrTable422* r, const IgesAttrTableDef322& def) {
    // Summed in 64 bits because the K values can add up past the int32 range. Attributes with K 2,
    // 3 and 0 give 5 fields a row, so four rows need 20.
    int64_t perRow = 0;
    for (int32_t i = 0; i < def.N; i++) perRow += def.Attributes[i].K > 0 ? def.Attributes[i].K : 0;
    r->N = def.N;
    r->RowCount = 1;
    if (e->Form == 1) utl_ReadInt(&r->RowCount);
    // A row without values still counts as one field, which keeps the row count bounded by the
    // text. A sum past the int32 range becomes -1 and leads to a request for -1 rows, so that the
    // table is refused.
    const int32_t fields = perRow > INT32_MAX ? -1 : int32_t(perRow > 0 ? perRow : 1);
    r->Rows = fields < 0 ? Bounded<IgesAttrCell*>(-1, 1) : Bounded<IgesAttrCell*>(r->RowCount, fields);
    if (!r->Rows) {
        r->RowCount = 0;
        return;
    }
    for (int32_t row = 0; row < r->RowCount && utl_FieldStatus() == 0; row++) {
        IgesAttrCell* cells = Bounded<IgesAttrCell>(r->N, 0);
        r->Rows[row] = cells;
        for (int32_t i = 0; cells && i < r->N && utl_FieldStatus() == 0; i++) {
            const IgesAttribute& a = def.Attributes[i];
            cells[i].DataType = a.DataType;
            cells[i].Values = Bounded<IgesSlot>(a.K > 0 ? a.K : 0, 1);
            // K is raised only when the slots exist, as both the loop below and the release walk K
            // slots.
            cells[i].K = cells[i].Values ? a.K : 0;
            for (int32_t k = 0; k < cells[i].K; k++) utl_ReadValueOfKind(&cells[i].Values[k], a.DataType);
        }
    }
}

int32_t Read422(IgesEntity* e) {
    auto* r = NewRecord<IgesAttrTable422>(e);
    if (!r) return 0;
    // Only a definition is read for its layout: an instance naming itself or another
    // instance would read on for ever.
    IgesEntity def{};
    gtl_FetchEntry(std::abs(e->Structure), &def);
    // def starts zeroed, so a number that is not in the directory leaves Type 0 and fails this
    // test. The sign of Structure is dropped for the lookup.
    const bool isDefinition = e->Structure != 0 && def.Type == 322;
    if (isDefinition) gtl_ReadEntity(std::abs(e->Structure), &def);
    // Reading the definition moved the parameter cursor: this entity's fields start again.
    IgesEntity self{};
    gtl_FetchEntry(std::abs(e->Sequence), &self);
    utl_BeginParameters(self);
    const auto* d = isDefinition ? static_cast<const IgesAttrTableDef322*>(def.Params) : nullptr;
    if (d && d->Attributes) ReadTableRows(e, r, *d);
    if (isDefinition) gtl_ReleaseEntity(&def);
    return Finish(e, Release422);
}

int32_t Read430(IgesEntity* e) {
    auto* r = NewRecord<IgesSolid430>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Solid);
    return 1;
}

// Types whose record holds plain fields only pair with ReleasePlain; a reader that starts to
// allocate needs its own release here, or its arrays leak.
const IgesRecordRow kInstanceRows[] = {
    {402, Read402, Release402},   {404, Read404, Release404},   {406, Read406, Release406},
    {408, Read408, ReleasePlain}, {410, Read410, ReleasePlain}, {412, Read412, Release412},
    {414, Read414, Release414},   {416, Read416, Release416},   {418, Read418, Release418},
    {420, Read420, Release420},   {422, Read422, Release422},   {430, Read430, ReleasePlain},
};

}  // namespace

IgesRecordRows gtl_InstanceRows() {
    // The count follows from the array, so a new row needs no other change here. The rows are
    // static and not for the caller to free.
    return {kInstanceRows, int32_t(sizeof kInstanceRows / sizeof kInstanceRows[0])};
}
