// The transform, its stack and the load progress.
#include "dgn8a_test_util.h"

#include "os/journal.h"

#include <cmath>
#include <sstream>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

void Apply(const Matrix3D& m, double x, double y, double z, double out[3]) {
    const double in[3] = {x, y, z};
    m.TransformPoint(in, out);
}

TEST(Dgn8Matrix, QuaternionsGiveTheTransposeOfScipysRotation) {
    const double quats[][4] = {{1, 0, 0, 0},
                               {std::cos(0.3), std::sin(0.3), 0, 0},
                               {std::cos(1.1), 0, std::sin(1.1), 0},
                               {0.5, 0.5, 0.5, 0.5},
                               {0.1825741858, 0.3651483717, 0.5477225575, 0.7302967433}};
    for (const auto& q : quats) {
        SCOPED_TRACE(q[0]);
        std::ostringstream cmd;
        cmd.precision(17);
        cmd << "/usr/bin/python3 '" << Scene() << "' quat " << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
        std::istringstream rows(Shell(cmd.str()));
        Matrix3D m;
        m.SetFromQuaternion(q[0], q[1], q[2], q[3]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double want = NAN;
                rows >> want;
                EXPECT_NEAR(m.m.m[i][j], want, 1e-9) << i << "," << j;
            }
        EXPECT_EQ(m.m.m[3][3], 1.0);
    }
}

TEST(Dgn8Matrix, OperationsReplaceComposeAndTest) {
    Matrix3D a, b;
    a.SetShift(10, 20, 30);
    a.SetScale(2, 3, 4);  // discards the shift
    double p[3];
    Apply(a, 1, 1, 1, p);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[1], 3);
    EXPECT_EQ(p[2], 4);
    a.SetShift(10, 20, 30);  // discards the scale
    b.SetRotationZ(kHalfPi);  // the library's pi/2 is 1.5707963267: 1e-7 apart from the true one
    Matrix3D ab = a;
    ab.PostMultiply(b);  // rotate first, then move
    Apply(ab, 1, 0, 0, p);
    EXPECT_NEAR(p[0], 10, 1e-7);
    EXPECT_NEAR(p[1], 21, 1e-7);
    Matrix3D ba = a;
    ba.PreMultiply(b);  // move first, then rotate
    Apply(ba, 1, 0, 0, p);
    EXPECT_NEAR(p[0], -20, 1e-7);
    EXPECT_NEAR(p[1], 11, 1e-7);
    const double v[3] = {1, 0, 0};
    ab.TransformVector(v, p);
    EXPECT_NEAR(p[0], 0, 1e-7);
    EXPECT_NEAR(p[1], 1, 1e-7);
    ab.TransformVector(nullptr, p);  // nothing happens
    const double nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Matrix3D l;
    l.SetLinear(nine);
    EXPECT_EQ(l.m.m[1][2], 6);
    EXPECT_EQ(l.m.m[0][3], 0);
    for (auto [value, zero] : {std::pair{1e-9, 1}, {1.1e-9, 0}, {-1e-9, 1}, {0.0, 1}}) {
        const double z[9] = {0, 0, 0, 0, value, 0, 0, 0, 0};
        l.SetLinear(z);
        EXPECT_EQ(l.IsLinearPartZero(), zero) << value;
    }
}

// The stack's cases as a table: each row an operation and the x a point (1, 0, 0) lands on.
TEST(Dgn8Stack, PushPopAndExpiry) {
    TransformStack s;
    ASSERT_TRUE(s.Usable());
    Matrix3D shift, scale;
    shift.SetShift(100, 0, 0);
    scale.SetScale(3, 1, 1);
    struct Row {
        const char* op;
        const Matrix3D* m;
        int32_t span;
        double x;
        int32_t depth;
    };
    const Row rows[] = {
        {"pop", nullptr, 0, 1, 1},          // the bottom entry stays, the identity
        {"push", &shift, -1, 101, 2},       // A
        {"push", &scale, -1, 103, 3},       // A x B: B first, then A
        {"advance", nullptr, 0, 103, 3},    // span -1 never expires
        {"pop", nullptr, 0, 101, 2},
        {"pop", nullptr, 0, 1, 1},
        {"pop", nullptr, 0, 1, 1},
        {"advance", nullptr, 0, 1, 1},      // counter 2
        {"advance", nullptr, 0, 1, 1},      // 3
        {"advance", nullptr, 0, 1, 1},      // 4
        {"advance", nullptr, 0, 1, 1},      // 5
        {"push", &scale, 0, 3, 2},          // level 5: lives while the counter is 5
        {"advance", nullptr, 0, 1, 1},      // 6: expired
        {"push", &shift, -1, 101, 2},
        {"push", &scale, 1, 103, 3},        // level 7
        {"advance", nullptr, 0, 103, 3},    // 7
        {"advance", nullptr, 0, 101, 2},    // 8: only the spanned entry goes
    };
    for (const Row& r : rows) {
        const std::string op = r.op;
        if (op == "pop") EXPECT_EQ(s.Pop(), 0);
        if (op == "push") EXPECT_EQ(s.Push(*r.m, r.span), 0);
        if (op == "advance") s.Advance();
        double p[3];
        Apply(s.Top(), 1, 0, 0, p);
        EXPECT_NEAR(p[0], r.x, 1e-9) << op << " at counter " << s.Counter();
        EXPECT_EQ(s.Depth(), r.depth) << op << " at counter " << s.Counter();
    }
}

TEST(Dgn8Stack, AFailedPushLeavesTheStackAsItWas) {
    TransformStack s;
    Matrix3D shift;
    shift.SetShift(5, 0, 0);
    FailAllocation(1);
    EXPECT_EQ(s.Push(shift, -1), -1);
    FailAllocation(0);
    EXPECT_EQ(s.Depth(), 1);
    FailAllocation(1);
    TransformStack broken;  // its bottom entry could not be had
    FailAllocation(0);
    EXPECT_FALSE(broken.Usable());
    EXPECT_EQ(broken.Push(shift, -1), -1);
}

// The percentage the core's box last showed for text 301, -1 for none.
int32_t Shown() {
    int32_t last = -1;
    for (const os::journal::Entry& e : os::journal::Of("progress")) {
        int32_t n = -1;
        if (sscanf(e.text.c_str(), "301 %d%%", &n) == 1) last = n;
    }
    return last;
}

TEST(Dgn8Progress, StagesStepTheLevel) {
    os::journal::Clear();
    LoadProgress p;
    EXPECT_EQ(p.ProgressTotal(10), -1);  // no level yet
    p.StartProgress("design.dgn");
    ASSERT_NE(SEL_UPDATE_GetStartLevel(), nullptr);
    EXPECT_EQ(p.ProgressElement(), 0);  // before the total: no step
    EXPECT_EQ(p.Steps(), 0);
    p.ProgressTotal(10);
    EXPECT_EQ(p.Steps(), 25);
    EXPECT_EQ(Shown(), 25);  // the core's box: one percent a step of the 100
    p.ProgressRangeDone();
    EXPECT_EQ(p.Steps(), 35);
    EXPECT_EQ(Shown(), 35);
    for (int i = 0; i < 10; ++i) p.ProgressElement();
    EXPECT_EQ(p.Steps(), 98);
    EXPECT_EQ(Shown(), 98);
    p.ProgressRangeDone();  // never back
    EXPECT_EQ(p.Steps(), 98);
    p.FinishProgress();
    EXPECT_EQ(Shown(), 100);  // the level's last step past its 100 shows no more
    EXPECT_EQ(SEL_UPDATE_GetStart(), nullptr);
    EXPECT_EQ(p.FinishProgress(), 0);  // twice: nothing
    p.StartProgress("zero.dgn");
    p.ProgressTotal(0);  // counts as 1
    p.ProgressElement();
    EXPECT_EQ(p.Steps(), 98);
    p.FinishProgress();
}

}  // namespace
