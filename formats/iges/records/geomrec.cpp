// Readers and releases of the geometric parameter records.
#include "geomrec.h"

#include "annorec.h"
#include "breprec.h"
#include "defnrec.h"
#include "instrec.h"
#include "recordkit.h"

#include "vx/rmm.h"

#include <climits>
#include <initializer_list>
#include <cstdint>

namespace {

// Reads the parameters of curves, surfaces, solids and related entities into records, and finds
// the reader and release for a type number. A caller asks gtl_ReaderFor or gtl_ReleaseFor, which
// search this file's table and then those of the annotation, definition, instance and boundary
// representation records. A reader gets its record from NewRecord, fills it in file order from the
// shared input position, and uses Finish with a release if the record owns arrays or strings. The
// variable g_flat outlives the single entity: it starts at 1 and is cleared when a matrix leaves
// the XY plane.
int32_t g_flat = 1;

using igesrec::Finish;
using igesrec::Free;
using igesrec::NewRecord;
using igesrec::ReadNothing;
using igesrec::ReleasePlain;

int32_t Read100(IgesEntity* e) {
    auto* r = NewRecord<IgesArc100>(e);
    if (!r) return 0;
    // One Z serves the whole arc and precedes the three 2D points, so seven reals are read in all.
    utl_ReadReal(&r->Z);
    utl_ReadPoint2(&r->Centre);
    utl_ReadPoint2(&r->Start);
    utl_ReadPoint2(&r->End);
    return 1;
}

int32_t Release102(IgesEntity* e) {
    if (auto* r = static_cast<IgesComposite102*>(e->Params)) Free(r->Members);
    return ReleasePlain(e);
}
int32_t Read102(IgesEntity* e) {
    auto* r = NewRecord<IgesComposite102>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    utl_ReadIntArray(&r->Members, r->N);
    return Finish(e, Release102);
}

int32_t Read104(IgesEntity* e) {
    auto* r = NewRecord<IgesConic104>(e);
    if (!r) return 0;
    // The order of this list is the file order: six coefficients, then the common Z of the two end
    // points.
    for (double* c : {&r->A, &r->B, &r->C, &r->D, &r->E, &r->F, &r->Z}) utl_ReadReal(c);
    utl_ReadPoint2(&r->Start);
    utl_ReadPoint2(&r->End);
    return 1;
}

// IP decides which of the three arrays gets filled, so the rest reach Free with the value
// NewRecord gave them.
int32_t Release106(IgesEntity* e) {
    if (auto* r = static_cast<IgesCopious106*>(e->Params)) {
        Free(r->Points2);
        Free(r->Points3);
        Free(r->Vectors);
    }
    return ReleasePlain(e);
}
int32_t Read106(IgesEntity* e) {
    auto* r = NewRecord<IgesCopious106>(e);
    if (!r) return 0;
    utl_ReadInt(&r->IP);
    utl_ReadInt(&r->N);
    // IP selects the layout: 1 is 2D points with a common Z, 2 is 3D points, 3 is points with
    // vectors. For another value nothing beyond IP and N is read, and the arrays remain unset.
    if (r->IP == 1) {
        utl_ReadReal(&r->Z);
        utl_ReadPoint2Array(&r->Points2, r->N);
    } else if (r->IP == 2) {
        utl_ReadPoint3Array(&r->Points3, r->N);
    } else if (r->IP == 3) {
        // Points and vectors alternate: read as one array of 2N points, then parted.
        IgesPoint3* both = nullptr;
        // Doubling N would overflow above 1073741823, so such a count is replaced by -1. For N = 3
        // the call reads six points, or 18 reals.
        if (utl_ReadPoint3Array(&both, r->N > INT32_MAX / 2 ? -1 : 2 * r->N) == 0 && both) {
            r->Points3 = static_cast<IgesPoint3*>(RMM_CallocName(size_t(r->N), sizeof(IgesPoint3), "getlib", __LINE__));
            r->Vectors = static_cast<IgesPoint3*>(RMM_CallocName(size_t(r->N), sizeof(IgesPoint3), "getlib", __LINE__));
            // One of the two allocations may have succeeded. The temporary array is not part of
            // the record and needs its own Free, while Release106 takes care of whichever array
            // was obtained. The return skips Finish because the record has already been released.
            if (!r->Points3 || !r->Vectors) {
                Free(both);
                Release106(e);
                return 0;
            }
            for (int32_t i = 0; i < r->N; i++) {
                // Even places are points and odd places vectors: entry 1 takes both[2] and
                // both[3].
                r->Points3[i] = both[2 * i];
                r->Vectors[i] = both[2 * i + 1];
            }
            Free(both);
        }
    }
    return Finish(e, Release106);
}

int32_t Read110(IgesEntity* e) {
    auto* r = NewRecord<IgesLine110>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Start);
    utl_ReadPoint3(&r->End);
    return 1;
}

int32_t Read116(IgesEntity* e) {
    auto* r = NewRecord<IgesPoint116>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Location);
    utl_ReadInt(&r->Symbol);
    return 1;
}

int32_t Read124(IgesEntity* e) {
    auto* r = NewRecord<IgesMatrix124>(e);
    if (!r) return 0;
    // Twelve reals come row by row, the fourth of each row being the translation.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) utl_ReadReal(&r->M[row][col]);
    // The bottom row is not in the file. Its other three entries are not written here and depend
    // on what NewRecord left there.
    r->M[3][3] = 1.0;
    const double(&m)[4][4] = r->M;
    // The matrix counts as flat if it neither mixes Z with X or Y nor shifts along Z, and its Z
    // scale is 0 or 1. A rotation about Z with an XY shift passes, while a Z shift of 5 or a Z
    // scale of -1 clears the flag. The comparisons are exact, so a tiny rounding residue such as
    // 1e-17 clears it too. One such matrix is enough, since no later matrix sets the flag back.
    if (m[0][2] != 0 || m[1][2] != 0 || m[2][0] != 0 || m[2][1] != 0 || m[2][3] != 0 ||
        (m[2][2] != 0 && m[2][2] != 1))
        g_flat = 0;
    return 1;
}

int32_t Release126(IgesEntity* e) {
    if (auto* r = static_cast<IgesBSpline126*>(e->Params)) {
        Free(r->Knots);
        Free(r->Weights);
        Free(r->Points);
    }
    return ReleasePlain(e);
}
int32_t Read126(IgesEntity* e) {
    auto* r = NewRecord<IgesBSpline126>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->K, &r->M, &r->Planar, &r->Closed, &r->Polynomial, &r->Periodic}) utl_ReadInt(f);
    // K is the highest index, not a count, so there are K + 1 weights and points, and K + M + 2
    // knots. K = 3 with M = 3 gives 8 knots and 4 points. The sums use 64 bits because K near
    // INT32_MAX would overflow 32.
    const int64_t knots = int64_t(r->K) + r->M + 2, n = int64_t(r->K) + 1;
    if (knots > INT32_MAX || n > INT32_MAX || r->K < 0 || r->M < 0) {
        // The count of -1 stands in for a size that cannot be used. Weights and Points are left
        // untouched, and Finish still gets the release.
        utl_ReadRealArray(&r->Knots, -1);
        return Finish(e, Release126);
    }
    // The arrays follow one another in the file, so && stops at the first failure and the later
    // ones are not read from a wrong position. The range and normal depend on all three.
    if (utl_ReadRealArray(&r->Knots, int32_t(knots)) == 0 && utl_ReadRealArray(&r->Weights, int32_t(n)) == 0 &&
        utl_ReadPoint3Array(&r->Points, int32_t(n)) == 0) {
        utl_ReadPoint2(&r->Range);
        utl_ReadPoint3(&r->Normal);
    }
    return Finish(e, Release126);
}

int32_t Release128(IgesEntity* e) {
    if (auto* r = static_cast<IgesBSplineSurface128*>(e->Params)) {
        Free(r->Knots1);
        Free(r->Knots2);
        Free(r->Weights);
        Free(r->Points);
    }
    return ReleasePlain(e);
}
int32_t Read128(IgesEntity* e) {
    auto* r = NewRecord<IgesBSplineSurface128>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->K1, &r->K2, &r->M1, &r->M2}) utl_ReadInt(f);
    // Flags lies inside the record at a fixed size, so it needs no count and no Free.
    for (int32_t& f : r->Flags) utl_ReadInt(&f);
    // The same rule as for the curve, once per direction, and the control points form a grid. K1 =
    // 3, M1 = 3, K2 = 1, M2 = 1 gives 8 and 4 knots and 4 * 2 = 8 weights and points.
    const int64_t k1 = int64_t(r->K1) + r->M1 + 2, k2 = int64_t(r->K2) + r->M2 + 2;
    const int64_t n = (int64_t(r->K1) + 1) * (int64_t(r->K2) + 1);
    if (r->K1 < 0 || r->K2 < 0 || r->M1 < 0 || r->M2 < 0 || k1 > INT32_MAX || k2 > INT32_MAX ||
        n > INT32_MAX) {
        utl_ReadRealArray(&r->Knots1, -1);
        return Finish(e, Release128);
    }
    // Both knot lists precede the weights, and the weights precede the points. The chain keeps
    // that order and ends at the first failure, leaving the later arrays and the two ranges
    // unread.
    if (utl_ReadRealArray(&r->Knots1, int32_t(k1)) == 0 && utl_ReadRealArray(&r->Knots2, int32_t(k2)) == 0 &&
        utl_ReadRealArray(&r->Weights, int32_t(n)) == 0 && utl_ReadPoint3Array(&r->Points, int32_t(n)) == 0) {
        // A range is a pair of reals, so it is read as a 2D point.
        utl_ReadPoint2(&r->URange);
        utl_ReadPoint2(&r->VRange);
    }
    return Finish(e, Release128);
}

int32_t Read142(IgesEntity* e) {
    auto* r = NewRecord<IgesCurveOnSurface142>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Creation, &r->Surface, &r->ParamCurve, &r->ModelCurve, &r->Preferred}) utl_ReadInt(f);
    return 1;
}

int32_t Release144(IgesEntity* e) {
    if (auto* r = static_cast<IgesTrimmed144*>(e->Params)) Free(r->Inner);
    return ReleasePlain(e);
}
int32_t Read144(IgesEntity* e) {
    auto* r = NewRecord<IgesTrimmed144>(e);
    if (!r) return 0;
    // The inner count N2 comes before the outer boundary in the file, so Outer must be read
    // between N2 and the Inner array.
    for (int32_t* f : {&r->Surface, &r->OuterFlag, &r->N2, &r->Outer}) utl_ReadInt(f);
    utl_ReadIntArray(&r->Inner, r->N2);
    return Finish(e, Release144);
}

int32_t Read108(IgesEntity* e) {
    auto* r = NewRecord<IgesPlane108>(e);
    if (!r) return 0;
    for (double* v : {&r->A, &r->B, &r->C, &r->D}) utl_ReadReal(v);
    utl_ReadInt(&r->Bound);
    utl_ReadPoint3(&r->Symbol);
    utl_ReadReal(&r->Size);
    return 1;
}

int32_t Read118(IgesEntity* e) {
    auto* r = NewRecord<IgesRuled118>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->First, &r->Second, &r->Direction, &r->Developable}) utl_ReadInt(f);
    return 1;
}

int32_t Read120(IgesEntity* e) {
    auto* r = NewRecord<IgesRevolution120>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Axis);
    utl_ReadInt(&r->Generatrix);
    utl_ReadReal(&r->Start);
    utl_ReadReal(&r->End);
    return 1;
}

int32_t Read122(IgesEntity* e) {
    auto* r = NewRecord<IgesTabulated122>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Directrix);
    utl_ReadPoint3(&r->End);
    return 1;
}

int32_t Read123(IgesEntity* e) {
    auto* r = NewRecord<IgesDirection123>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Direction);
    return 1;
}

int32_t Read125(IgesEntity* e) {
    auto* r = NewRecord<IgesFlash125>(e);
    if (!r) return 0;
    utl_ReadPoint2(&r->Reference);
    for (double* v : {&r->Size1, &r->Size2, &r->Rotation}) utl_ReadReal(v);
    utl_ReadInt(&r->Defining);
    return 1;
}

int32_t Read134(IgesEntity* e) {
    auto* r = NewRecord<IgesNode134>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Location);
    utl_ReadInt(&r->System);
    return 1;
}

// Types whose parameters are read into no record.
int32_t Read140(IgesEntity* e) {
    auto* r = NewRecord<IgesOffsetSurface140>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Indicator);
    utl_ReadReal(&r->Distance);
    utl_ReadInt(&r->Surface);
    return 1;
}

int32_t Release143(IgesEntity* e) {
    if (auto* r = static_cast<IgesBounded143*>(e->Params)) Free(r->Boundaries);
    return ReleasePlain(e);
}
int32_t Read143(IgesEntity* e) {
    auto* r = NewRecord<IgesBounded143>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Type, &r->Surface, &r->N}) utl_ReadInt(f);
    utl_ReadIntArray(&r->Boundaries, r->N);
    return Finish(e, Release143);
}

// Fills a record made up of 3D points, given as member pointers. The order of the list is the file
// order and need not match the struct layout. The record owns nothing further, so no release is
// involved.
template <class T>
int32_t ReadPoints(IgesEntity* e, std::initializer_list<IgesPoint3 T::*> points) {
    auto* r = NewRecord<T>(e);
    if (!r) return 0;
    for (IgesPoint3 T::*p : points) utl_ReadPoint3(&(r->*p));
    return 1;
}
int32_t Read150(IgesEntity* e) {
    // Four points, so twelve reals are read. Lengths is one of them, with the three edge lengths
    // as its x, y and z.
    return ReadPoints<IgesBlock150>(e, {&IgesBlock150::Lengths, &IgesBlock150::Corner, &IgesBlock150::XAxis,
                                        &IgesBlock150::ZAxis});
}
int32_t Read168(IgesEntity* e) {
    return ReadPoints<IgesEllipsoid168>(e, {&IgesEllipsoid168::Lengths, &IgesEllipsoid168::Centre,
                                            &IgesEllipsoid168::XAxis, &IgesEllipsoid168::ZAxis});
}
int32_t Read152(IgesEntity* e) {
    auto* r = NewRecord<IgesWedge152>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Lengths);
    // This single real lies between the lengths and the corner, so the fields are not a plain run
    // of points and ReadPoints does not fit.
    utl_ReadReal(&r->LTX);
    for (IgesPoint3* p : {&r->Corner, &r->XAxis, &r->ZAxis}) utl_ReadPoint3(p);
    return 1;
}
int32_t Read154(IgesEntity* e) {
    auto* r = NewRecord<IgesCylinder154>(e);
    if (!r) return 0;
    utl_ReadReal(&r->Height);
    utl_ReadReal(&r->Radius);
    utl_ReadPoint3(&r->Centre);
    utl_ReadPoint3(&r->Axis);
    return 1;
}
int32_t Read156(IgesEntity* e) {
    auto* r = NewRecord<IgesCone156>(e);
    if (!r) return 0;
    for (double* v : {&r->Height, &r->Larger, &r->Smaller}) utl_ReadReal(v);
    utl_ReadPoint3(&r->Centre);
    utl_ReadPoint3(&r->Axis);
    return 1;
}
int32_t Read158(IgesEntity* e) {
    auto* r = NewRecord<IgesSphere158>(e);
    if (!r) return 0;
    utl_ReadReal(&r->Radius);
    utl_ReadPoint3(&r->Centre);
    return 1;
}
int32_t Read160(IgesEntity* e) {
    auto* r = NewRecord<IgesTorus160>(e);
    if (!r) return 0;
    utl_ReadReal(&r->Major);
    utl_ReadReal(&r->Minor);
    utl_ReadPoint3(&r->Centre);
    utl_ReadPoint3(&r->Axis);
    return 1;
}
int32_t Read162(IgesEntity* e) {
    auto* r = NewRecord<IgesSolidRevolution162>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Curve);
    utl_ReadReal(&r->Fraction);
    utl_ReadPoint3(&r->Point);
    utl_ReadPoint3(&r->Direction);
    return 1;
}
int32_t Read164(IgesEntity* e) {
    auto* r = NewRecord<IgesExtrusion164>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Curve);
    utl_ReadReal(&r->Length);
    utl_ReadPoint3(&r->Direction);
    return 1;
}

int32_t Release180(IgesEntity* e) {
    if (auto* r = static_cast<IgesBooleanTree180*>(e->Params)) Free(r->Entries);
    return ReleasePlain(e);
}
int32_t Read180(IgesEntity* e) {
    auto* r = NewRecord<IgesBooleanTree180>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    utl_ReadIntArray(&r->Entries, r->N);
    return Finish(e, Release180);
}

int32_t Read182(IgesEntity* e) {
    auto* r = NewRecord<IgesSelected182>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Solid);
    utl_ReadPoint3(&r->Point);
    return 1;
}

int32_t Release184(IgesEntity* e) {
    if (auto* r = static_cast<IgesAssembly184*>(e->Params)) {
        Free(r->Items);
        Free(r->Matrices);
    }
    return ReleasePlain(e);
}
int32_t Read184(IgesEntity* e) {
    auto* r = NewRecord<IgesAssembly184>(e);
    if (!r) return 0;
    utl_ReadInt(&r->N);
    // Both arrays have N entries, with Matrices[i] belonging to Items[i]. The matrix list starts
    // after the last item, so it is read only if the items were.
    if (utl_ReadIntArray(&r->Items, r->N) == 0) utl_ReadIntArray(&r->Matrices, r->N);
    return Finish(e, Release184);
}

// 190 plane: location, normal (kept as the axis), reference; 192 cylinder: location, axis,
// radius, reference; 194 cone: location, axis, radius, semi-angle, reference; 196 sphere:
// location, radius, axis, reference; 198 torus: location, axis, major, minor, reference.
int32_t Read19x(IgesEntity* e) {
    auto* r = NewRecord<IgesAnalytic19x>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Location);
    // The sphere is the one type here with its radius ahead of the axis, and it has an axis only
    // in form 1.
    if (e->Type == 196) {
        utl_ReadReal(&r->Radius);
        if (e->Form == 1) utl_ReadInt(&r->Axis);
    } else {
        utl_ReadInt(&r->Axis);
        // A plane has no radius, so Radius stays as NewRecord left it.
        if (e->Type != 190) utl_ReadReal(&r->Radius);
        // Second holds the semi-angle of a cone or the minor radius of a torus, so e->Type is
        // needed to interpret it. A torus in form 0 reads Location, Axis, Radius and Second, four
        // fields in all.
        if (e->Type == 194 || e->Type == 198) utl_ReadReal(&r->Second);
    }
    if (e->Form == 1) utl_ReadInt(&r->Reference);
    return 1;
}

int32_t Release112(IgesEntity* e) {
    if (auto* r = static_cast<IgesSpline112*>(e->Params)) {
        Free(r->Breaks);
        Free(r->Coefs);
    }
    return ReleasePlain(e);
}
// Coefficient groups come as AX BX CX DX AY .. DZ; kept as the points A, B, C, D.
void ReadCoefs(IgesCoef3* out, int32_t points) {
    // The outer loop is over axes because the file gives all x values of a group first. With 4
    // points, the fourth value goes to out[3].x and the fifth to out[0].y.
    for (int32_t axis = 0; axis < 3; axis++)
        for (int32_t k = 0; k < points; k++) {
            // Starts at 0 so that a read which stores nothing gives a zero coefficient.
            double v = 0;
            utl_ReadRealAlways(&v);
            (axis == 0 ? out[k].x : axis == 1 ? out[k].y : out[k].z) = v;
        }
}
int32_t Read112(IgesEntity* e) {
    auto* r = NewRecord<IgesSpline112>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->SplineType, &r->Degree, &r->Dimensions, &r->N}) utl_ReadInt(f);
    // There is one group more than N, and the break points have the same count. N = 2 gives 3
    // breaks and 3 groups of 4 points, so 36 reals follow the breaks.
    const int64_t groups = int64_t(r->N) + 1;
    // A group takes 12 reals, 4 points by 3 axes. Testing that product also keeps groups * 4 below
    // within 32 bits.
    if (r->N < 0 || groups * 12 > INT32_MAX) {
        utl_ReadRealArray(&r->Breaks, -1);
    } else if (utl_ReadRealArray(&r->Breaks, int32_t(groups)) == 0) {
        r->Coefs = static_cast<IgesCoef3*>(utl_AllocBounded(int32_t(groups * 4), sizeof(IgesCoef3), 3));
        // Group i starts at Coefs + 4 * i, and its four points are the coefficients A, B, C and D.
        for (int64_t i = 0; r->Coefs && i < groups; i++) ReadCoefs(r->Coefs + 4 * i, 4);
    }
    return Finish(e, Release112);
}

int32_t Release114(IgesEntity* e) {
    if (auto* r = static_cast<IgesSplineSurface114*>(e->Params)) {
        Free(r->UBreaks);
        Free(r->VBreaks);
        Free(r->Coefs);
    }
    return ReleasePlain(e);
}
int32_t Read114(IgesEntity* e) {
    auto* r = NewRecord<IgesSplineSurface114>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->SplineType, &r->PatchType, &r->M, &r->N}) utl_ReadInt(f);
    // One more than M and N in each direction, like the break lists. M = 1 and N = 1 give 2 breaks
    // each way and 4 patches, which is 64 points or 192 reals.
    const int64_t patches = (int64_t(r->M) + 1) * (int64_t(r->N) + 1);
    if (r->M < 0 || r->N < 0 || patches * 48 > INT32_MAX) {
        utl_ReadRealArray(&r->UBreaks, -1);
    } else if (utl_ReadRealArray(&r->UBreaks, r->M + 1) == 0 && utl_ReadRealArray(&r->VBreaks, r->N + 1) == 0) {
        r->Coefs = static_cast<IgesCoef3*>(utl_AllocBounded(int32_t(patches * 16), sizeof(IgesCoef3), 3));
        // Patch i occupies 16 consecutive points from Coefs + 16 * i. Within a patch the file
        // gives 16 x values, then 16 y values, then 16 z values.
        for (int64_t i = 0; r->Coefs && i < patches; i++) ReadCoefs(r->Coefs + 16 * i, 16);
    }
    return Finish(e, Release114);
}

int32_t Read130(IgesEntity* e) {
    auto* r = NewRecord<IgesOffsetCurve130>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Base, &r->DistanceFlag, &r->Function, &r->Coordinate, &r->Taper}) utl_ReadInt(f);
    for (double* v : {&r->D1, &r->Arc1, &r->D2, &r->Arc2}) utl_ReadReal(v);
    utl_ReadPoint3(&r->Normal);
    utl_ReadReal(&r->Start);
    utl_ReadReal(&r->End);
    return 1;
}

int32_t Release132(IgesEntity* e) {
    if (auto* r = static_cast<IgesConnect132*>(e->Params)) {
        Free(r->Tag1);
        Free(r->Tag2);
    }
    return ReleasePlain(e);
}
int32_t Read132(IgesEntity* e) {
    auto* r = NewRecord<IgesConnect132>(e);
    if (!r) return 0;
    utl_ReadPoint3(&r->Location);
    for (int32_t* f : {&r->Type, &r->Function, &r->FunctionText}) utl_ReadInt(f);
    // Both tags are strings owned by the record, hence the Finish call with Release132.
    utl_ReadString(&r->Tag1);
    utl_ReadInt(&r->Tag1Display);
    utl_ReadString(&r->Tag2);
    // Tail is a fixed array inside the record, so its length sets how many integers are read.
    for (int32_t& f : r->Tail) utl_ReadInt(&f);
    return Finish(e, Release132);
}

int32_t Release136(IgesEntity* e) {
    if (auto* r = static_cast<IgesElement136*>(e->Params)) {
        Free(r->Nodes);
        Free(r->Name);
    }
    return ReleasePlain(e);
}
int32_t Read136(IgesEntity* e) {
    auto* r = NewRecord<IgesElement136>(e);
    if (!r) return 0;
    utl_ReadInt(&r->Topology);
    utl_ReadInt(&r->N);
    // The name follows the node list, so it is read only when the whole list was.
    if (utl_ReadIntArray(&r->Nodes, r->N) == 0) utl_ReadString(&r->Name);
    return Finish(e, Release136);
}

int32_t Release141(IgesEntity* e) {
    if (auto* r = static_cast<IgesBoundary141*>(e->Params)) {
        // Each boundary curve owns a list of its own, which must go before the array that holds
        // its address.
        for (int32_t i = 0; r->Curves && i < r->N; i++) Free(r->Curves[i].Curves);
        Free(r->Curves);
    }
    return ReleasePlain(e);
}
int32_t Read141(IgesEntity* e) {
    auto* r = NewRecord<IgesBoundary141>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Type, &r->Preferred, &r->Surface, &r->N}) utl_ReadInt(f);
    r->Curves = static_cast<IgesBoundaryCurve*>(utl_AllocBounded(r->N, sizeof(IgesBoundaryCurve), 3));
    // A failed status ends the loop before the next curve. Release141 still visits N entries, so
    // unreached ones must have a null list from the allocation.
    for (int32_t i = 0; r->Curves && i < r->N && utl_FieldStatus() == 0; i++) {
        IgesBoundaryCurve& c = r->Curves[i];
        for (int32_t* f : {&c.Curve, &c.Sense, &c.K}) utl_ReadInt(f);
        utl_ReadIntArray(&c.Curves, c.K);
    }
    // Keeps the record consistent: no array means a count of 0.
    if (!r->Curves) r->N = 0;
    return Finish(e, Release141);
}

int32_t Release186(IgesEntity* e) {
    if (auto* r = static_cast<IgesBrep186*>(e->Params)) Free(r->Voids);
    return ReleasePlain(e);
}
int32_t Read186(IgesEntity* e) {
    auto* r = NewRecord<IgesBrep186>(e);
    if (!r) return 0;
    for (int32_t* f : {&r->Shell, &r->Orientation, &r->N}) utl_ReadInt(f);
    // The 2 matches the shell reference and orientation flag read for each void, so N = 3 leads to
    // six integers.
    r->Voids = static_cast<IgesVoidShell*>(utl_AllocBounded(r->N, sizeof(IgesVoidShell), 2));
    for (int32_t i = 0; r->Voids && i < r->N; i++) {
        utl_ReadInt(&r->Voids[i].Shell);
        utl_ReadInt(&r->Voids[i].Orientation);
    }
    return Finish(e, Release186);
}

// Types 138, 146 and 148 have rows without a record of their own, so the lookup finds them while
// ReadNothing handles their parameters. The row order does not follow the type numbers, so the
// search has to be linear.
const IgesRecordRow kRows[] = {
    {100, Read100, ReleasePlain}, {102, Read102, Release102}, {104, Read104, ReleasePlain},
    {106, Read106, Release106},   {110, Read110, ReleasePlain}, {116, Read116, ReleasePlain},
    {124, Read124, ReleasePlain}, {126, Read126, Release126}, {128, Read128, Release128},
    {142, Read142, ReleasePlain}, {144, Read144, Release144},
    {108, Read108, ReleasePlain}, {118, Read118, ReleasePlain}, {120, Read120, ReleasePlain},
    {122, Read122, ReleasePlain}, {123, Read123, ReleasePlain}, {125, Read125, ReleasePlain},
    {134, Read134, ReleasePlain}, {138, ReadNothing, ReleasePlain}, {140, Read140, ReleasePlain},
    {143, Read143, Release143},   {146, ReadNothing, ReleasePlain}, {148, ReadNothing, ReleasePlain},
    {150, Read150, ReleasePlain}, {152, Read152, ReleasePlain}, {154, Read154, ReleasePlain},
    {156, Read156, ReleasePlain}, {158, Read158, ReleasePlain}, {160, Read160, ReleasePlain},
    {162, Read162, ReleasePlain}, {164, Read164, ReleasePlain}, {168, Read168, ReleasePlain},
    {180, Read180, Release180},   {182, Read182, ReleasePlain}, {184, Read184, Release184},
    {190, Read19x, ReleasePlain}, {192, Read19x, ReleasePlain}, {194, Read19x, ReleasePlain},
    {196, Read19x, ReleasePlain}, {198, Read19x, ReleasePlain}, {112, Read112, Release112},
    {114, Read114, Release114},   {130, Read130, ReleasePlain}, {132, Read132, Release132},
    {136, Read136, Release136},   {141, Read141, Release141},   {186, Read186, Release186},
};

// Returns the first row with this type, so a type listed in two tables is served by the earlier
// one, with this file's table first. Null means that no table has it.
const IgesRecordRow* FindRow(int32_t type) {
    for (const IgesRecordRow& r : kRows)
        if (r.type == type) return &r;
    for (IgesRecordRows (*more)() : {gtl_AnnotationRows, gtl_DefinitionRows, gtl_InstanceRows, gtl_BrepRows}) {
        // The copy is local, but the returned pointer refers to an element of the table behind
        // rows, so that table must outlive the call.
        const IgesRecordRows t = more();
        for (int32_t i = 0; i < t.count; i++)
            if (t.rows[i].type == type) return &t.rows[i];
    }
    return nullptr;
}

}  // namespace

// Gives null for an unknown type, so the result must be tested before it is called.
IgesReader gtl_ReaderFor(int32_t type) {
    const IgesRecordRow* r = FindRow(type);
    return r ? r->read : nullptr;
}
// Uses the same search as gtl_ReaderFor, so a record is released by the row that read it.
IgesReader gtl_ReleaseFor(int32_t type) {
    const IgesRecordRow* r = FindRow(type);
    return r ? r->release : nullptr;
}
// Returns a reference so that a caller can set the flag as well as read it. The readers only clear
// it, so a caller that wants a fresh answer for another set of entities has to store 1 before
// reading them.
int32_t& gtl_FlatFlag() { return g_flat; }
