// Readers and releases of the definition records.
#include "defnrec.h"

#include "recordkit.h"

#include <initializer_list>

namespace {

using igesrec::Finish;
using igesrec::Free;
using igesrec::NewRecord;
using igesrec::ReadCountedInts;
using igesrec::ReadNothing;
using igesrec::ReleasePlain;

// Reads definition entities such as line fonts, subfigures, colours, units and attribute tables
// into records, and frees them. Readers consume fields in file order from the shared input
// position, and several let e->Form decide which fields exist. Records that own strings or arrays
// end in Finish with their release, and nested storage is freed from the inside out. gtl_FreeSlots
// is also declared in the header, so other code can free attribute values by the same rule.
// gtl_DefinitionRows passes the pairs to the type lookup in geomrec.cpp.
constexpr double kTemplateSlant = 1.570796327;

int32_t Release302(IgesEntity* e) {
    if (auto* r = static_cast<IgesAssocDef302*>(e->Params)) {
        // Visits all N classes, including ones the reader did not reach after a failure, so those
        // must start with a null Types.
        for (int32_t i = 0; r->Classes && i < r->N; i++) Free(r->Classes[i].Types);
        Free(r->Classes);
    }
    return ReleasePlain(e);
}
int32_t Read302(IgesEntity* e) {
    auto* r = NewRecord<IgesAssocDef302>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Classes = static_cast<IgesAssocClass*>(utl_AllocBounded(r->N, sizeof(IgesAssocClass), 3));
    if (!r->Classes) r->N = 0;
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        IgesAssocClass& c = r->Classes[i];
        utl_ReadInt(&c.BackFlag);
        utl_ReadInt(&c.Ordered);
        // Each class carries its own count, so the next class begins after K further integers.
        // With K = 2 a class takes five fields: two flags, the count and two types.
        ReadCountedInts(&c.K, &c.Types);
    }
    return Finish(e, Release302);
}

int32_t Release304(IgesEntity* e) {
    if (auto* r = static_cast<IgesLineFont304*>(e->Params)) {
        Free(r->Lengths);
        Free(r->Pattern);
    }
    return ReleasePlain(e);
}
int32_t Read304(IgesEntity* e) {
    auto* r = NewRecord<IgesLineFont304>(e);
    if (!r) return 0;
    utl_ReadInt(&r->M);
    // M is read for either form, but it sizes an array only in the branch for the other forms.
    // Form 1 has a subfigure reference, a length and a scale instead, and leaves Lengths and
    // Pattern unset.
    if (e->Form == 1) {
        utl_ReadInt(&r->Subfigure);
        utl_ReadReal(&r->Length);
        utl_ReadReal(&r->Scale);
    } else if (utl_ReadRealArray(&r->Lengths, r->M) == 0) {
        utl_ReadString(&r->Pattern);
    }
    return Finish(e, Release304);
}

int32_t Release308(IgesEntity* e) {
    if (auto* r = static_cast<IgesSubfigureDef308*>(e->Params)) {
        Free(r->Name);
        Free(r->Members);
    }
    return ReleasePlain(e);
}
int32_t Read308(IgesEntity* e) {
    auto* r = NewRecord<IgesSubfigureDef308>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Depth);
    utl_ReadString(&r->Name);
    // Name and Members are both owned by the record, which is why Release308 frees two pointers.
    ReadCountedInts(&r->N, &r->Members);
    return Finish(e, Release308);
}

int32_t Read312(IgesEntity* e) {
    auto* r = NewRecord<IgesTemplate312>(e);
    if (!r) return 0;
    // Font and slant are preset because an empty field leaves them alone, the same defaults as a
    // general note string gets.
    r->Font = 1;
    r->Slant = kTemplateSlant;
    utl_ReadReal(&r->BoxWidth);
    utl_ReadReal(&r->BoxHeight);
    utl_ReadInt(&r->Font);
    utl_ReadReal(&r->Slant);
    utl_ReadReal(&r->Rotation);
    utl_ReadInt(&r->Mirror);
    utl_ReadInt(&r->Rotate);
    utl_ReadPoint3(&r->Location);
    // The record holds plain values and owns no further storage, so no release goes through
    // Finish.
    return 1;
}

int32_t Release314(IgesEntity* e) {
    if (auto* r = static_cast<IgesColour314*>(e->Params)) Free(r->Name);
    return ReleasePlain(e);
}
int32_t Read314(IgesEntity* e) {
    auto* r = NewRecord<IgesColour314>(e);
    if (!r) return 0;
    for (double* v : {&r->C1, &r->C2, &r->C3}) utl_ReadReal(v);
    utl_ReadString(&r->Name);
    return Finish(e, Release314);
}

int32_t Release316(IgesEntity* e) {
    if (auto* r = static_cast<IgesUnits316*>(e->Params)) {
        // A unit owns two strings, and both must be freed before the array that holds their
        // addresses.
        for (int32_t i = 0; r->Units && i < r->N; i++) {
            Free(r->Units[i].Type);
            Free(r->Units[i].Value);
        }
        Free(r->Units);
    }
    return ReleasePlain(e);
}
int32_t Read316(IgesEntity* e) {
    auto* r = NewRecord<IgesUnits316>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    r->Units = static_cast<IgesUnit*>(utl_AllocBounded(r->N, sizeof(IgesUnit), 3));
    // N = 0 after a refused allocation keeps the loop below off the null array.
    if (!r->Units) r->N = 0;
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        utl_ReadString(&r->Units[i].Type);
        utl_ReadString(&r->Units[i].Value);
        utl_ReadReal(&r->Units[i].Scale);
    }
    return Finish(e, Release316);
}

int32_t Release320(IgesEntity* e) {
    if (auto* r = static_cast<IgesNetworkDef320*>(e->Params)) {
        Free(r->Name);
        Free(r->Members);
        Free(r->Designator);
        Free(r->Connects);
    }
    return ReleasePlain(e);
}
int32_t Read320(IgesEntity* e) {
    auto* r = NewRecord<IgesNetworkDef320>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Depth);
    utl_ReadString(&r->Name);
    ReadCountedInts(&r->N, &r->Members);
    // The remaining fields follow the last member, so they are read only when the member list was
    // complete. Otherwise Designator and Connects stay as NewRecord left them, and Release320
    // still passes them to Free.
    if (utl_FieldStatus() == 0) {
        utl_ReadInt(&r->TypeFlag);
        utl_ReadString(&r->Designator);
        utl_ReadInt(&r->DesignatorText);
        ReadCountedInts(&r->M, &r->Connects);
    }
    return Finish(e, Release320);
}

int32_t Release322(IgesEntity* e) {
    if (auto* r = static_cast<IgesAttrTableDef322*>(e->Params)) {
        for (int32_t i = 0; r->Attributes && i < r->N; i++) {
            IgesAttribute& a = r->Attributes[i];
            // Needs K and DataType as they were when the values were read, since the slots do not
            // record what they hold.
            gtl_FreeSlots(a.Values, a.K, a.DataType);
            Free(a.Pointers);
        }
        Free(r->Attributes);
        Free(r->Name);
    }
    return ReleasePlain(e);
}
int32_t Read322(IgesEntity* e) {
    auto* r = NewRecord<IgesAttrTableDef322>(e);
    if (!r) return 0;
    utl_ReadString(&r->Name);
    utl_ReadInt(&r->ListType);
    utl_ReadInt(&r->N);
    r->Attributes = static_cast<IgesAttribute*>(utl_AllocBounded(r->N, sizeof(IgesAttribute), 3));
    if (!r->Attributes) r->N = 0;
    for (int32_t i = 0; i < r->N && utl_FieldStatus() == 0; i++) {
        IgesAttribute& a = r->Attributes[i];
        utl_ReadInt(&a.Type);
        utl_ReadInt(&a.DataType);
        utl_ReadInt(&a.K);
        // Other forms store just the three integers of the attribute. K then keeps the count from
        // the file while Values stays null, so test Values before indexing by K.
        if (e->Form != 1 && e->Form != 2) continue;
        // Form 2 has a pointer after each value, so K = 3 means six fields there and three in form
        // 1. Both allocations below get the same figure.
        const int32_t fields = e->Form == 2 ? 2 : 1;
        a.Values = static_cast<IgesSlot*>(utl_AllocBounded(a.K, sizeof(IgesSlot), fields));
        if (e->Form == 2) a.Pointers = static_cast<int32_t*>(utl_AllocBounded(a.K, sizeof(int32_t), fields));
        if (!a.Values || (e->Form == 2 && !a.Pointers)) {
            // A refused count keeps no values the release would read by it.
            Free(a.Values);
            Free(a.Pointers);
            // Cleared so that Release322 does not free the same blocks again.
            a.Values = nullptr;
            a.Pointers = nullptr;
            a.K = 0;
            continue;
        }
        // Value and pointer alternate in the file, so both must be read in the same pass: value 0,
        // pointer 0, value 1, pointer 1.
        for (int32_t k = 0; k < a.K; k++) {
            utl_ReadValueOfKind(&a.Values[k], a.DataType);
            if (a.Pointers) utl_ReadInt(&a.Pointers[k]);
        }
    }
    return Finish(e, Release322);
}

const IgesRecordRow kDefinitionRows[] = {
    {302, Read302, Release302},   {304, Read304, Release304}, {306, ReadNothing, ReleasePlain},
    {308, Read308, Release308},   {310, ReadNothing, ReleasePlain}, {312, Read312, ReleasePlain},
    {314, Read314, Release314},   {316, Read316, Release316}, {320, Read320, Release320},
    {322, Read322, Release322},
};

}  // namespace

// The data type must be the one the slots were read with. A wrong one would either leak the
// strings or treat a number as an address to free. A null array is accepted for any count.
void gtl_FreeSlots(IgesSlot* slots, int32_t count, int32_t dataType) {
    if (dataType == IGES_KIND_STRING)
        for (int32_t i = 0; slots && i < count; i++) Free(slots[i].S);
    Free(slots);
}

IgesRecordRows gtl_DefinitionRows() {
    // The count follows the table, now 10 rows. Types 306 and 310 are listed with ReadNothing, so
    // they are still found by the lookup.
    return {kDefinitionRows, int32_t(sizeof kDefinitionRows / sizeof kDefinitionRows[0])};
}
