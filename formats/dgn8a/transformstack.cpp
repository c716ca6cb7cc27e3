// The adapter's 4 x 4 transform and the stack of transforms composed as they are pushed, so
// that one multiplication places a point however deep the nesting.
#include "dgn8a.h"

#include "vx/rmm.h"

#include <cmath>
#include <cstring>
#include <new>

namespace dgn8a {

namespace {

// Counts down to the allocation that must fail, with 0 meaning none. Set to 2, the first call
// lowers it to 1 and succeeds, the second reaches 0 and returns null, and later calls succeed
// again.
int32_t g_failAt = 0;
int32_t g_made = 0;

}  // namespace

void* Alloc(size_t count, size_t size, const char* name) {
    ++g_made;
    if (g_failAt > 0 && --g_failAt == 0) return nullptr;
    return RMM_CallocName(count, size, name, 0);
}

// Shares the countdown and the count with Alloc, so one number covers both kinds of call in the
// order they are made.
void* AllocUnset(size_t count, size_t size, const char* name) {
    ++g_made;
    if (g_failAt > 0 && --g_failAt == 0) return nullptr;
    return RMM_AllocName(count, size, name, 0);
}

size_t BlockBytes(const void* block) { return block ? RMM_Size(block) : 0; }

void Free(void* block) {
    if (block) RMM_Free(block);
}

// Returns the attempts since the previous call, failed ones included, and restarts the count. Zero
// or a negative n disarms the countdown.
int32_t FailAllocation(int32_t n) {
    const int32_t made = g_made;
    g_made = 0;
    g_failAt = n > 0 ? n : 0;
    return made;
}

Matrix3D::Matrix3D() { MPL_MTX3D_Init(&m); }

Matrix3D::Matrix3D(const double raw[16]) { memcpy(m.m, raw, sizeof m.m); }

void Matrix3D::SetIdentity() { MPL_MTX3D_Init(&m); }
void Matrix3D::SetScale(double sx, double sy, double sz) { MPL_MTX3D_SetScale(&m, sx, sy, sz); }
void Matrix3D::SetShift(double dx, double dy, double dz) { MPL_MTX3D_SetShift(&m, dx, dy, dz); }

// The transpose of the usual rotation of that quaternion, which is not normalised.
void Matrix3D::SetFromQuaternion(double w, double x, double y, double z) {
    MPL_MTX3D_Init(&m);
    m.m[0][0] = 1 - 2 * y * y - 2 * z * z;
    // For a quarter turn about z (w = z = 0.7071) this is 1 and m[1][0] is -1, so (1, 0, 0) goes
    // to (0, -1, 0), while SetRotationZ of the same angle sends it to (0, 1, 0).
    m.m[0][1] = 2 * (x * y + w * z);
    m.m[0][2] = 2 * (x * z - w * y);
    m.m[1][0] = 2 * (x * y - w * z);
    m.m[1][1] = 1 - 2 * x * x - 2 * z * z;
    m.m[1][2] = 2 * (y * z + w * x);
    m.m[2][0] = 2 * (x * z + w * y);
    m.m[2][1] = 2 * (y * z - w * x);
    m.m[2][2] = 1 - 2 * x * x - 2 * y * y;
}

void Matrix3D::SetRotationZ(double angle) {
    MPL_MTX3D_Init(&m);
    m.m[0][0] = std::cos(angle);
    m.m[0][1] = -std::sin(angle);
    m.m[1][0] = std::sin(angle);
    m.m[1][1] = std::cos(angle);
}

void Matrix3D::SetLinear(const double nine[9]) {
    MPL_MTX3D_Init(&m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = nine[i * 3 + j];
}

void Matrix3D::PostMultiply(const Matrix3D& other) {
    // The product is built in a local because m is also an operand.
    MPL_Matrix3D t;
    MPL_MTX3D_Mul(&m, &other.m, &t);
    m = t;
}

void Matrix3D::PreMultiply(const Matrix3D& other) {
    MPL_Matrix3D t;
    MPL_MTX3D_Mul(&other.m, &m, &t);
    m = t;
}

void Matrix3D::TransformPoint(const double* in, double* out) const {
    if (!in || !out) return;
    // Collecting the result in r first lets in and out be the same array.
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = m.m[i][0] * in[0] + m.m[i][1] * in[1] + m.m[i][2] * in[2] + m.m[i][3];
    memcpy(out, r, sizeof r);
}

// Leaves out the fourth column, so a shift does not alter directions.
void Matrix3D::TransformVector(const double* in, double* out) const {
    if (!in || !out) return;
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = m.m[i][0] * in[0] + m.m[i][1] * in[1] + m.m[i][2] * in[2];
    memcpy(out, r, sizeof r);
}

// The test is negated so that a NaN, which fails both comparisons, counts as not zero. The shift
// is not examined.
int32_t Matrix3D::IsLinearPartZero() const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(m.m[i][j] >= -1e-9 && m.m[i][j] <= 1e-9)) return 0;
    return 1;
}

TransformStack::TransformStack() {
    auto* e = static_cast<StackEntry*>(Alloc(1, sizeof(StackEntry), "transformstack"));
    if (!e) return;
    e->matrix = new (std::nothrow) Matrix3D;
    if (!e->matrix) {
        Free(e);
        return;
    }
    e->level = -1;
    e->below = nullptr;
    top_ = e;
}

TransformStack::~TransformStack() {
    while (top_) {
        StackEntry* below = top_->below;
        delete top_->matrix;
        Free(top_);
        top_ = below;
    }
}

int32_t TransformStack::Push(const Matrix3D& matrix, int32_t span) {
    if (!top_) return -1;
    auto* copy = new (std::nothrow) Matrix3D(matrix);
    if (!copy) return -1;
    auto* e = static_cast<StackEntry*>(Alloc(1, sizeof(StackEntry), "transformstack"));
    if (!e) {
        delete copy;
        return -1;
    }
    // The last counter value at which the entry still holds: span 2 pushed at counter 5 gives 7,
    // so the Advance to 8 removes it. A span of -1 never expires.
    e->level = span == -1 ? -1 : span + counter_;
    e->below = top_;
    // Each entry holds the whole chain beneath it, so popping needs no inverse.
    copy->PreMultiply(*top_->matrix);
    e->matrix = copy;
    top_ = e;
    return 0;
}

void TransformStack::PopOne() {
    if (!top_) return;
    if (top_->below) {
        StackEntry* below = top_->below;
        delete top_->matrix;
        Free(top_);
        top_ = below;
    } else {
        // The bottom entry is reset, not freed, so Push always has a matrix to compose with.
        top_->matrix->SetIdentity();
        top_->level = -1;
    }
}

// Stops at the first entry still in force, so an expired one beneath it waits until Pop uncovers
// it.
void TransformStack::Expire() {
    while (top_ && top_->level != -1 && top_->level < counter_) PopOne();
}

int32_t TransformStack::Pop() {
    PopOne();
    Expire();
    return 0;
}

const Matrix3D& TransformStack::Top() const {
    static const Matrix3D identity;
    return top_ ? *top_->matrix : identity;
}

void TransformStack::Advance() {
    ++counter_;
    Expire();
}

// Includes the bottom identity entry, so a new stack has depth 1.
int32_t TransformStack::Depth() const {
    int32_t n = 0;
    for (const StackEntry* e = top_; e; e = e->below) ++n;
    return n;
}

}  // namespace dgn8a
