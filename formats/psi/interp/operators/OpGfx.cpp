// The path, painting, graphics-state and matrix operators over the graphics state.
#include <cmath>
#include <cstring>
#include <vector>

#include "cspace.h"
#include "gfx.h"

// Carries out the operators that build, paint and clip paths and that read or change the graphics
// state and its matrix. A handler typically reads its operands in place, checks them, acts on the
// current state and pops them last, so that a refused operand stays on the stack; 0 means success
// and 1 an error. Path points are kept in device space, so the CTM is applied on the way in and
// inverted on the way out. Points have kind 0 for a move, 1 for a line and 2 for a curve, which
// takes three points in a row. The tables at the end tie handlers to operator slots.
int (*PS_CharPath)(const PsObject* text) = nullptr;

namespace {
// Bits combine into the set of accepted types. M_NUM contains the M_INT bit, so an integer passes
// wherever a number is asked for.
enum : uint32_t { M_INT = 0x1, M_NUM = 0x3, M_BOOL = 0x4, M_ARRAY = 0x80, M_GSTATE = 0x200, M_PROC = 0x1000 };
// Must equal the slot of opPathforall in kPath, because the loop pushes this operator to resume
// itself.
enum : int32_t { kPathForall = 116 };

// Returns 1 so that a handler can raise an error and leave in a single return statement.
int fail(int code) {
    PS_SetError(code);
    return 1;
}
// Expects an integer or a real, which callers check first. Integers beyond 24 bits lose precision:
// 16777217 becomes 16777216.
float num(const PsObject* o) { return o->type == PS_TINT ? float(o->v.i) : o->v.r; }

// n numbers from the top (the deepest first) into out; 1 with the error raised.
int numbers(int32_t n, float* out) {
    // Reads without popping, so operands survive an error. For "10 20 moveto" n is 2: depth 1
    // gives out[0] = 10 and depth 0 gives out[1] = 20.
    for (int32_t i = 0; i < n; ++i) {
        PsObject* o;
        if (PS_GetTypedOperand(M_NUM, &o, n - 1 - i) != 0) return 1;
        out[i] = num(o);
    }
    return 0;
}

// Fetched at each use rather than kept, so that code running after a gsave works on the state that
// is current by then.
PsGState* gs() { return PS_GS(); }
PsPath* cur() { return gs()->path; }

// Takes a device point and pushes it in user space. It fails when the CTM cannot be inverted, for
// instance after a scale by zero.
int pushUser(float dx, float dy) {
    const PsMatrix m = PS_CTM();
    float x, y;
    if (PS_InverseTransform(&m, &x, dx, dy, &y, 0) != 0) return 1;
    return PS_PushReal(x) != 0 || PS_PushReal(y) != 0;
}

// ---- path construction ----
int addOp(int32_t kind, int relative) {
    float v[2];
    if (numbers(2, v) != 0) return 1;
    // The point is added before the operands are popped, so a failed moveto or lineto leaves its
    // two numbers on the stack.
    if (PS_PathAddPoint(cur(), kind, v[0], v[1], relative, 0) < 0) return 1;
    return PS_Pop(2);
}
int opMoveto(int) { return addOp(0, 0); }
int opRmoveto(int) { return addOp(0, 1); }
int opLineto(int) { return addOp(1, 0); }
int opRlineto(int) { return addOp(1, 1); }

int opCurveto(int) {
    float v[6];
    if (numbers(6, v) != 0) return 1;
    if (cur()->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    // A curve has to be added whole, since readers such as pathforall take kind 2 points in
    // threes. If the path had 4 points and the third addition fails, the loop deletes back from 6
    // to 4.
    const int32_t before = cur()->pointCount;
    for (int i = 0; i < 3; ++i)
        if (PS_PathAddPoint(cur(), 2, v[2 * i], v[2 * i + 1], 0, 0) < 0) {
            while (cur()->pointCount > before) PS_PathDeletePoint(cur(), cur()->pointCount - 1);
            return 1;
        }
    return PS_Pop(6);
}

int opRcurveto(int) {
    float v[6];
    if (numbers(6, v) != 0) return 1;
    PsPath* p = cur();
    if (p->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    // All three offsets count from the point that was last before the operator ran. It is copied
    // because the additions below make other points the last one.
    const PsPathPoint last = *PS_PathPointAt(p, p->pointCount - 1);
    const PsMatrix m = PS_CTM();
    const int32_t before = p->pointCount;
    for (int i = 0; i < 3; ++i) {
        float dx, dy;
        // The final 1 transforms a distance, leaving out the translation. With a CTM that scales
        // by 2 and a last point at device (100, 100), the offset 10 0 becomes 20 0 and the new
        // point (120, 100). That sum is already in device space, which the final 1 of
        // PS_PathAddPoint says.
        PS_Transform(&m, &dx, v[2 * i], v[2 * i + 1], &dy, 1);
        if (PS_PathAddPoint(p, 2, last.x + dx, last.y + dy, 0, 1) < 0) {
            while (p->pointCount > before) PS_PathDeletePoint(p, p->pointCount - 1);
            return 1;
        }
    }
    return PS_Pop(6);
}

// The operands are the centre x and y, the radius and the two angles. Unlike most handlers here,
// this one pops them before adding points, so a later failure does not leave them on the stack.
int arcOp(int clockwise) {
    float v[5];
    if (numbers(5, v) != 0) return 1;
    PS_Pop(5);
    float pieces[5][8];
    // Each piece holds eight numbers: the start point, then two control points and the end point.
    // No pieces means nothing to draw, and the path is left alone.
    const int32_t n = PS_ArcToCurves(v, clockwise, v[2], v[3], v[4], pieces);
    if (n == 0) return 0;
    PsPath* p = cur();
    // The arc is joined to an existing path by a line to its start; on an empty path the start
    // becomes a moveto.
    if (PS_PathAddPoint(p, p->pointCount ? 1 : 0, pieces[0][0], pieces[0][1], 0, 0) < 0) return 1;
    // Only the last three points of a piece are added, as its start is the end of the piece
    // before. For i = 2 the indices are 6 and 7, the end point.
    for (int32_t k = 0; k < n; ++k)
        for (int i = 0; i < 3; ++i)
            if (PS_PathAddPoint(p, 2, pieces[k][2 + 2 * i], pieces[k][3 + 2 * i], 0, 0) < 0) return 1;
    return 0;
}
int opArc(int) { return arcOp(0); }
int opArcn(int) { return arcOp(1); }

// Shared by arct and arcto: the operands are the corner, a second point and the radius. It leaves
// them on the stack for the caller to pop, and t receives the two tangent points that arcto
// returns.
int tangentArc(float t[4]) {
    float v[5];
    if (numbers(5, v) != 0) return 1;
    PsPath* p = cur();
    if (p->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    float p0[2];
    if (PS_PathGetPoint(p, p->pointCount - 1, &p0[0], &p0[1], 0) < 0) return fail(PSE_UNDEFINEDRESULT);
    // 2 stands for an error. 1 means there is no arc to fit, and a plain line to the corner takes
    // its place. Otherwise t holds where the arc leaves the first line and where it meets the
    // second.
    const int r = PS_ArcTangentPoints(p0, &v[0], &v[2], v[4], t);
    if (r == 2) return 1;
    if (r == 1) return PS_PathAddPoint(p, 1, v[0], v[1], 0, 0) < 0;
    if (PS_PathAddPoint(p, 1, t[0], t[1], 0, 0) < 0) return 1;
    float curve[6];
    // The arc turns by twice the angle whose tangent is the tangent length over the radius.
    const double m = std::hypot(double(t[0]) - v[0], double(t[1]) - v[1]);
    // At a right-angled corner the tangent length equals the radius, so atan2 gives 45 degrees and
    // the doubled angle is 90. The radius is taken without its sign, so a negative one gives the
    // same angle.
    PS_CornerToCurveBy(&t[0], &v[0], &t[2], PS_ArcFactor(2 * std::atan2(m, std::fabs(double(v[4])))), curve);
    for (int i = 0; i < 3; ++i)
        if (PS_PathAddPoint(p, 2, curve[2 * i], curve[2 * i + 1], 0, 0) < 0) return 1;
    return 0;
}
int opArct(int) {
    float t[4];
    if (tangentArc(t) != 0) return 1;
    return PS_Pop(5);
}
int opArcto(int) {
    float t[4];
    if (tangentArc(t) != 0) return 1;
    PS_Pop(5);
    // Pushed in order, so the second tangent point ends up on top.
    for (float f : t)
        if (PS_PushReal(f) != 0) return 1;
    return 0;
}

int opClosepath(int) { return PS_PathClose(cur()); }
int opNewpath(int) {
    PS_ClearPath(cur());
    return 0;
}
int opCurrentpoint(int) {
    PsPath* p = cur();
    if (p->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    const PsPathPoint* q = PS_PathPointAt(p, p->pointCount - 1);
    return pushUser(q->x, q->y);
}
// An empty path has nothing to flatten and is accepted without an error.
int opFlattenpath(int) { return cur()->pointCount ? PS_PathFlatten(cur()) : 0; }
int opReversepath(int) { return PS_PathReverse(cur()); }
int opStrokepath(int) { return PS_StrokePathToOutline(); }
int opPathbbox(int) {
    float b[4];
    if (PS_PathBBox(cur(), &b[0], &b[1], &b[2], &b[3], 0) != 0) return fail(PSE_UNDEFINEDRESULT);
    for (float f : b)
        if (PS_PushReal(f) != 0) return 1;
    return 0;
}
int opSetbbox(int) {
    float v[4];
    if (numbers(4, v) != 0) return 1;
    // Corners must come in order, lower left then upper right. Equal values pass, so a box without
    // width or height is allowed.
    if (v[0] > v[2] || v[1] > v[3]) return fail(PSE_RANGECHECK);
    PS_PathSetBBox(cur(), v[0], v[1], v[2], v[3]);
    return PS_Pop(4);
}

// Works as a loop spread over several calls. The first call stores its state on the execution
// stack, and each call then handles one path element, pushes itself again and leaves the element's
// procedure above that to run first.
int opPathforall(int resumed) {
    if (!resumed) {
        PsObject* procs[4];
        for (int i = 0; i < 4; ++i)
            if (PS_GetTypedOperand(M_PROC, &procs[i], 3 - i) != 0) return 1;
        // With no points there is no loop to set up; the four procedures are simply dropped.
        if (cur()->pointCount == 0) return PS_Pop(4);
        // The loop walks a private copy, so a procedure may change or clear the current path
        // without disturbing it. The copy belongs to the loop and is freed at its end.
        PsPath* copy = PS_CopyPath(cur());
        if (!copy) return fail(PSE_VMERROR);
        PsObject index, path, cells[4];
        PS_MakeInteger(&index, 0);
        std::memset(&path, 0, sizeof path);
        path.type = PS_TPATH;
        PS_SetPtr(&path, copy);
        for (int i = 0; i < 4; ++i) cells[i] = *procs[i];
        // The state is six cells: the index at the bottom, the path above it, then the four
        // procedures. The depths read below and the final pop of six depend on this order.
        if (PS_ExecPush(&index) || PS_ExecPush(&path)) return 1;
        for (const PsObject& c : cells)
            if (PS_ExecPush(&c)) return 1;
        PS_Pop(4);
    }
    PsObject *index, *path, *move, *line, *curve;
    if (PS_ExecStackGet(&index, 5) || PS_ExecStackGet(&path, 4) || PS_ExecStackGet(&move, 3) ||
        PS_ExecStackGet(&line, 2) || PS_ExecStackGet(&curve, 1) || index->type != PS_TINT || path->type != PS_TPATH)
        return fail(PSE_UNREGISTERED);
    auto* p = static_cast<PsPath*>(PS_Ptr(path));
    const int32_t i = index->v.i;
    // The last call: it frees the copy and removes the whole state, so the interpreter carries on
    // with what followed pathforall.
    if (i >= p->pointCount) {
        PS_FreePath(p);
        return PS_ExecPop(6);
    }
    const PsPathPoint* q = PS_PathPointAt(p, i);
    // A curve consumes three points at once. With the index at 1 on a curve, points 1, 2 and 3 are
    // pushed and the index moves on to 4.
    const int32_t k = q->kind == 2 ? 3 : 1;
    const PsObject* proc = q->kind == 0 ? move : q->kind == 1 ? line : curve;
    for (int32_t j = 0; j < k && i + j < p->pointCount; ++j) {
        const PsPathPoint* r = PS_PathPointAt(p, i + j);
        if (pushUser(r->x, r->y) != 0) return 1;
    }
    // The index lives in the execution stack cell itself, so this write is what the next call
    // sees. It has to happen before the pushes below put other cells above it.
    index->v.i = i + k;
    PsObject cont;
    PS_MakeOperator(&cont, kPathForall);
    // Marks the pushed operator as a continuation, so that its handler skips the set-up and finds
    // its state on the execution stack.
    cont.attr |= PS_ARUN;
    // The procedure is copied because the pointer leads into the execution stack, which is about
    // to grow. It goes on top of the continuation and so runs before it.
    const PsObject call = *proc;
    if (PS_ExecPush(&cont)) return 1;
    return PS_ExecPush(&call);
}

// Compares the current path with the path of the state at index 1 of the current level's list, so
// that list needs at least two states.
int opIntersectingpaths(int) {
    PsList* l = PS_LevelGStates(PS_CurrentLevel());
    if (PS_ListCount(l) < 2) return fail(PSE_UNREGISTERED);
    auto* below = static_cast<PsGStateObject*>(PS_ListItemAt(l, 1));
    return PS_PushBoolean(PS_PathsIntersect(cur(), below->g.path));
}

// ---- rectangles ----

// Encoded user paths: each opcode byte with its operator and operand count; a byte above 32
// repeats the next opcode (byte - 32) times.
int opUappendencoded(int) {
    // The position in the table is the opcode. The handlers are the ones behind the ordinary
    // operators, so an encoded path follows the same checks and raises the same errors. Opcode 11
    // has no handler and is passed over.
    struct Op {
        int32_t operands;
        int (*handler)(int);
    };
    static const Op kOps[12] = {{4, opSetbbox}, {2, opMoveto}, {2, opRmoveto}, {2, opLineto}, {2, opRlineto},
                                {6, opCurveto}, {6, opRcurveto}, {5, opArc}, {5, opArcn}, {5, opArct},
                                {0, opClosepath}, {0, nullptr}};
    PsObject* top;
    if (PS_GetTypedOperand(M_ARRAY, &top, 0) != 0) return 1;
    if (top->length != 2) return fail(PSE_TYPECHECK);
    PsObject data, ops;
    PS_ArrayGet(top, 0, &data);
    PS_ArrayGet(top, 1, &ops);
    if (ops.type != PS_TSTRING) return fail(PSE_TYPECHECK);
    std::vector<float> v;
    // The numbers may come as an array or as an encoded number string; both are first gathered in
    // v, which the opcodes then use up from left to right.
    if (data.type == PS_TARRAY) {
        for (int32_t i = 0; i < data.length; ++i) {
            const PsObject* e = &PS_ArrayOf(&data)[i];
            if (e->type != PS_TINT && e->type != PS_TREAL) return fail(PSE_TYPECHECK);
            v.push_back(num(e));
        }
    } else if (data.type == PS_TSTRING) {
        if (!PS_DecodeNumberString(&data, v)) return fail(PSE_TYPECHECK);
    } else {
        return fail(PSE_TYPECHECK);
    }
    const auto* b = static_cast<const uint8_t*>(PS_Ptr(&ops));
    size_t at = 0;
    int32_t repeat = 1;
    for (int32_t i = 0; i < ops.length; ++i) {
        const uint8_t c = b[i];
        if (c > 32) {
            // The bytes 35 and 3 mean three linetos, as 35 - 32 = 3, and use six numbers. The
            // count applies to the next opcode and then falls back to 1. Bytes 12 to 32 are
            // neither a count nor an opcode and raise a typecheck.
            repeat = c - 32;
            continue;
        }
        if (c > 11) return fail(PSE_TYPECHECK);
        const Op& op = kOps[c];
        for (int32_t r = 0; r < repeat; ++r) {
            if (!op.handler) continue;
            // Too few numbers for the operator: the data does not fit its opcodes.
            if (at + size_t(op.operands) > v.size()) return fail(PSE_RANGECHECK);
            // The numbers go onto the operand stack above the user path, where the handler expects
            // them. It pops them again, so the user path is back on top for the final pop.
            for (int32_t k = 0; k < op.operands; ++k)
                if (PS_PushReal(v[at++]) != 0) return 1;
            // Points added by earlier opcodes stay in the current path when a later one fails.
            if (op.handler(0) != 0 || g_ps->error) return 1;
        }
        repeat = 1;
    }
    return PS_Pop(1);
}

// The outlines come through the PS_CharPath hook. While the hook is null, the operands are checked
// and popped and the path does not change.
int opCharpath(int) {
    PsObject *s, *b;
    if (PS_GetTypedOperands2(0x8, M_BOOL, &s, &b, 1) != 0) return 1;
    const PsObject text = *s;
    // The boolean does not change the outlines.
    if (PS_CharPath && PS_CharPath(&text) != 0) return 1;
    return PS_Pop(2);
}

// The rectangle operand (a number ending x y w h, an array or an encoded string of groups of
// four) appended to the emptied path through @drawrect; the operands used are popped.
int rectanglePath() {
    // The procedure is looked up before any operand is touched, so its absence leaves the stack
    // and the path unchanged.
    PsObject draw;
    if (PS_SystemDictGet("@drawrect", &draw) != 0) return fail(PSE_UNDEFINED);
    PsObject* top;
    if (PS_GetOperand(&top, 0) != 0) return 1;
    std::vector<float> v;
    int32_t used = 1;
    // A number on top means four separate operands, an array or string a single one. An array of 8
    // numbers gives two rectangles, an empty one gives none, and 6 numbers raise a rangecheck.
    if (top->type == PS_TINT || top->type == PS_TREAL) {
        float q[4];
        if (numbers(4, q) != 0) return 1;
        v.assign(q, q + 4);
        used = 4;
    } else if (top->type == PS_TARRAY) {
        if (top->length % 4 != 0) return fail(PSE_RANGECHECK);
        for (int32_t i = 0; i < top->length; ++i) {
            const PsObject* e = &PS_ArrayOf(top)[i];
            if (e->type != PS_TINT && e->type != PS_TREAL) return fail(PSE_TYPECHECK);
            v.push_back(num(e));
        }
    } else if (top->type == PS_TSTRING) {
        if (!PS_DecodeNumberString(top, v)) return fail(PSE_UNREGISTERED);
        if (v.size() % 4 != 0) return fail(PSE_RANGECHECK);
    } else {
        return fail(PSE_TYPECHECK);
    }
    // The numbers are already copied to v, so the operands can go. They must go before the loop,
    // as @drawrect takes its own four numbers from the same stack.
    PS_Pop(used);
    // The current path is lost here. Callers that must keep it, such as rectfill and rectstroke,
    // save the graphics state first.
    PS_ClearPath(cur());
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k)
            if (PS_PushReal(v[i + k]) != 0) return 1;
        PS_RunObject(&draw);
        if (g_ps->error) return 1;
    }
    return 0;
}

int opRectfill(int) {
    if (PS_GSave() != 0) return 1;
    const int r = rectanglePath() != 0 || PS_FillPath(0, cur()) != 0;
    // Runs after a failure as well, so that the gsave above is matched on both outcomes.
    PS_GRestore();
    return r;
}
int opRectstroke(int) {
    PsObject* top;
    PsMatrix m;
    bool withMatrix = false;
    // The optional matrix is told from a rectangle array by its shape: a matrix has six numbers,
    // while the rectangle array's length has to be a multiple of four.
    if (PS_GetOperand(&top, 0) == 0 && PS_IsMatrixArray(top, 0) && PS_ArrayToMatrix(top, &m) == 0) {
        withMatrix = true;
        PS_Pop(1);
    }
    if (PS_GSave() != 0) return 1;
    int r = rectanglePath();
    if (r == 0 && withMatrix) {
        // The matrix is applied once the rectangles are in the path, so it shapes the pen and not
        // the rectangles. The grestore below takes it off again.
        const PsMatrix c = PS_CTM();
        PsMatrix out;
        PS_ConcatMatrix(&m, &c, &out);
        std::memcpy(gs()->ctm, out.m, sizeof out.m);
    }
    if (r == 0) r = PS_StrokeCurrentPath();
    PS_GRestore();
    return r;
}
// There is no gsave around this one, because the new clip has to outlast the operator. The current
// path is emptied afterwards, even when clipping fails.
int opRectclip(int) {
    if (rectanglePath() != 0) return 1;
    const int r = PS_ClipToPath(0);
    PS_ClearPath(cur());
    return r;
}

// ---- clipping ----
int opClip(int) { return PS_ClipToPath(0); }
int opEoclip(int) { return PS_ClipToPath(1); }
int opClippath(int) { return PS_ClipPath(); }
int opInitclip(int) { return PS_InitClip(gs()); }

// ---- painting ----
int opFill(int) { return PS_FillPath(0, cur()); }
int opEofill(int) { return PS_FillPath(1, cur()); }
int opStroke(int) { return PS_StrokeCurrentPath(); }
// Values 0 and 1 of which select the fill rule for the test, and 2 tests against the stroke.
int inOp(int which) {
    float v[2];
    if (numbers(2, v) != 0) return 1;
    const PsMatrix m = PS_CTM();
    float x, y;
    // The point goes to device space, where the path's points are. The test then runs on a copy,
    // so the current path stays as it was.
    PS_Transform(&m, &x, v[0], v[1], &y, 0);
    PsPath* copy = PS_CopyPath(cur());
    if (!copy) return fail(PSE_VMERROR);
    const int r = which == 2 ? PS_PathStrokeContainsPoint(copy, x, y) : PS_PathContainsPoint(copy, which, x, y);
    PS_FreePath(copy);
    PS_Pop(2);
    return PS_PushBoolean(r);
}
int opXyineofill(int) { return inOp(1); }
int opXyinfill(int) { return inOp(0); }
int opXyinstroke(int) { return inOp(2); }

// ---- graphics state ----
int opGsave(int) { return PS_GSave(); }
int opGrestore(int) { return PS_GRestore(); }
int opGrestoreall(int) { return PS_GRestoreAll(); }
int opGstate(int) {
    PsGStateObject* o = PS_NewGStateObject(nullptr);
    if (!o) return fail(PSE_VMERROR);
    PsObject cell;
    PS_MakeGState(&cell, o);
    return PS_Push(&cell);
}
// The operand is filled from the current state and stays on the stack as the result. setgstate
// copies the other way and pops it.
int opCurrentgstate(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_GSTATE, &o, 0) != 0) return 1;
    return PS_CopyGState(PS_CurrentGStateObject(), static_cast<PsGStateObject*>(PS_Ptr(o)));
}
int opSetgstate(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_GSTATE, &o, 0) != 0) return 1;
    PS_CopyGState(static_cast<PsGStateObject*>(PS_Ptr(o)), PS_CurrentGStateObject());
    return PS_Pop(1);
}
int opNulldevice(int) {
    PsGState* g = gs();
    // The flag also makes a later initmatrix restore the identity matrix rather than the device's
    // default one.
    g->nullDevice = 1;
    const float id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(g->ctm, id, sizeof id);
    return 0;
}
int opSetlinewidth(int) {
    float v;
    if (numbers(1, &v) != 0) return 1;
    gs()->lineWidth = v;
    return PS_Pop(1);
}
int opCurrentlinewidth(int) { return PS_PushReal(gs()->lineWidth); }
int intParam(int32_t* field) {
    PsObject* o;
    if (PS_GetTypedOperand(M_INT, &o, 0) != 0) return 1;
    // Line caps and line joins both have the values 0, 1 and 2, so they can share this range.
    if (o->v.i < 0 || o->v.i > 2) return fail(PSE_RANGECHECK);
    *field = o->v.i;
    return PS_Pop(1);
}
int opSetlinecap(int) { return intParam(&gs()->lineCap); }
int opSetlinejoin(int) { return intParam(&gs()->lineJoin); }
int opCurrentlinecap(int) { return PS_PushInteger(gs()->lineCap); }
int opCurrentlinejoin(int) { return PS_PushInteger(gs()->lineJoin); }
int opSetmiterlimit(int) {
    float v;
    if (numbers(1, &v) != 0) return 1;
    // Written as a negated test so that a NaN, for which each comparison is false, is refused too.
    if (!(v >= 1)) return fail(PSE_RANGECHECK);
    gs()->miterLimit = v;
    return PS_Pop(1);
}
int opCurrentmiterlimit(int) { return PS_PushReal(gs()->miterLimit); }
int opSetflat(int) {
    float v;
    if (numbers(1, &v) != 0) return 1;
    // Values out of range are pulled in rather than refused: 0 becomes 0.2 and 500 becomes 100. A
    // NaN is replaced by 1, since it has no nearest limit.
    gs()->flatness = std::isnan(v) ? 1.0f : std::fmin(std::fmax(v, 0.2f), 100.0f);
    return PS_Pop(1);
}
int opCurrentflat(int) { return PS_PushReal(gs()->flatness); }
int opSetdash(int) {
    PsObject *a, *off;
    if (PS_GetTypedOperands2(M_ARRAY | M_PROC, M_NUM, &a, &off, 1) != 0) return 1;
    // Checked before the loop, because v has room for 16 lengths.
    if (a->length > 16) return fail(PSE_LIMITCHECK);
    float v[16];
    double sum = 0;
    for (int32_t i = 0; i < a->length; ++i) {
        const PsObject* e = &PS_ArrayOf(a)[i];
        if (e->type != PS_TINT && e->type != PS_TREAL) return fail(PSE_TYPECHECK);
        v[i] = num(e);
        if (!(v[i] >= 0)) return fail(PSE_RANGECHECK);
        sum += v[i];
    }
    // A pattern made of zeros would never advance along the line, so [0 0] is refused while [3 0]
    // passes. An empty array is valid and means a solid line. The state is written after all the
    // checks, so a refused pattern leaves the old one in force.
    if (a->length > 0 && !(sum > 0)) return fail(PSE_RANGECHECK);
    PsGState* g = gs();
    g->dashCount = a->length;
    std::memcpy(g->dashLengths, v, sizeof(float) * size_t(a->length));
    g->dashOffset = num(off);
    return PS_Pop(2);
}
int opCurrentdash(int) {
    PsGState* g = gs();
    // The bracket tokens build a new array from the numbers between them, so a program that
    // changes the result does not change the stored dash.
    if (PS_PushToken("[") != 0) return 1;
    for (int32_t i = 0; i < g->dashCount; ++i)
        if (PS_PushReal(g->dashLengths[i]) != 0) return 1;
    if (PS_PushToken("]") != 0) return 1;
    return PS_PushReal(g->dashOffset);
}
int opSetstrokeadjust(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_BOOL, &o, 0) != 0) return 1;
    gs()->strokeAdjust = o->v.i;
    return PS_Pop(1);
}
int opCurrentstrokeadjust(int) { return PS_PushBoolean(gs()->strokeAdjust); }
int opSetoverprint(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_BOOL, &o, 0) != 0) return 1;
    gs()->overprint = o->v.i;
    return PS_Pop(1);
}
int opCurrentoverprint(int) { return PS_PushBoolean(gs()->overprint); }
int opSetsmoothness(int) {
    float v;
    if (numbers(1, &v) != 0) return 1;
    if (!(v >= 0 && v <= 1)) return fail(PSE_RANGECHECK);
    gs()->smoothness = v;
    return PS_Pop(1);
}
int opCurrentsmoothness(int) { return PS_PushReal(gs()->smoothness); }

// ---- matrices ----
int matrixOperand(int32_t depth, PsObject** out) {
    PsObject* o;
    if (PS_GetTypedOperand(M_ARRAY, &o, depth) != 0) return 1;
    if (!PS_IsMatrixArray(o, 1)) return fail(PSE_RANGECHECK);
    *out = o;
    return 0;
}
void setCTM(const PsMatrix& m) { std::memcpy(gs()->ctm, m.m, sizeof m.m); }
int opMatrix(int) {
    PsObject a;
    if (PS_MakeArray(&a, 0, 6) != 0) return 1;
    const PsMatrix id = {{1, 0, 0, 1, 0, 0}};
    PS_MatrixToArray(&id, &a);
    return PS_Push(&a);
}
int opIdentmatrix(int) {
    PsObject* a;
    if (matrixOperand(0, &a) != 0) return 1;
    const PsMatrix id = {{1, 0, 0, 1, 0, 0}};
    return PS_MatrixToArray(&id, a);
}
int opCurrentmatrix(int) {
    PsObject* a;
    if (matrixOperand(0, &a) != 0) return 1;
    const PsMatrix m = PS_CTM();
    return PS_MatrixToArray(&m, a);
}
int opDefaultmatrix(int) {
    PsObject* a;
    if (matrixOperand(0, &a) != 0) return 1;
    const PsMatrix m = PS_DefaultMatrix();
    return PS_MatrixToArray(&m, a);
}
int opInitmatrix(int) {
    // On the null device the starting matrix is the identity, as set by nulldevice.
    setCTM(gs()->nullDevice ? PsMatrix{{1, 0, 0, 1, 0, 0}} : PS_DefaultMatrix());
    return 0;
}
int opSetmatrix(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_ARRAY, &a, 0) != 0) return 1;
    PsMatrix m;
    if (PS_ArrayToMatrix(a, &m) != 0) return 1;
    setCTM(m);
    return PS_Pop(1);
}
int opConcat(int) {
    PsObject* a;
    if (PS_GetTypedOperand(M_ARRAY, &a, 0) != 0) return 1;
    PsMatrix m;
    if (PS_ArrayToMatrix(a, &m) != 0) return 1;
    const PsMatrix c = PS_CTM();
    PsMatrix r;
    // The operand comes first and the CTM second, so points pass through the new matrix and then
    // the old one. With a CTM that scales by 2, concatenating a shift of 10 moves the origin by 20
    // device units.
    PS_ConcatMatrix(&m, &c, &r);
    setCTM(r);
    return PS_Pop(1);
}
int opConcatmatrix(int) {
    PsObject *a, *b, *c;
    if (PS_GetTypedOperands3(M_ARRAY, M_ARRAY, M_ARRAY, &a, &b, &c, 2) != 0) return 1;
    PsMatrix m1, m2, r;
    if (PS_ArrayToMatrix(a, &m1) != 0 || PS_ArrayToMatrix(b, &m2) != 0) return 1;
    if (!PS_IsMatrixArray(c, 1)) return fail(PSE_RANGECHECK);
    // Both factors have been read into locals by now, so the destination may be the same array as
    // either of them.
    PS_ConcatMatrix(&m1, &m2, &r);
    PS_MatrixToArray(&r, c);
    const PsObject out = *c;
    PS_Pop(3);
    return PS_Push(&out);
}
int opInvertmatrix(int) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(M_ARRAY, M_ARRAY, &a, &b, 1) != 0) return 1;
    PsMatrix m, r;
    if (PS_ArrayToMatrix(a, &m) != 0) return 1;
    if (!PS_IsMatrixArray(b, 1)) return fail(PSE_RANGECHECK);
    // A matrix without an inverse fails here, before the destination array has been written.
    if (PS_InvertMatrix(&m, &r) != 0) return 1;
    PS_MatrixToArray(&r, b);
    const PsObject out = *b;
    PS_Pop(2);
    return PS_Push(&out);
}
// translate, scale, rotate: on the CTM, or into a matrix operand.
int withMatrix(int32_t operands, void (*apply)(const float*, const PsMatrix&, PsMatrix*)) {
    PsObject* top;
    if (PS_GetOperand(&top, 0) != 0) return 1;
    if (top->type == PS_TARRAY) {
        if (!PS_IsMatrixArray(top, 1)) return fail(PSE_RANGECHECK);
        float v[2];
        for (int32_t i = 0; i < operands; ++i) {
            PsObject* o;
            // The matrix lies on top, so the numbers start one cell deeper than usual: for
            // translate, x is at depth 2 and y at depth 1.
            if (PS_GetTypedOperand(M_NUM, &o, operands - i) != 0) return 1;
            v[i] = num(o);
        }
        const PsMatrix id = {{1, 0, 0, 1, 0, 0}};
        PsMatrix r;
        // Starts from the identity, so the old contents of the matrix operand are replaced, not
        // multiplied. The CTM is not touched on this branch.
        apply(v, id, &r);
        PS_MatrixToArray(&r, top);
        const PsObject out = *top;
        PS_Pop(operands + 1);
        return PS_Push(&out);
    }
    float v[2];
    if (numbers(operands, v) != 0) return 1;
    PsMatrix r;
    apply(v, PS_CTM(), &r);
    setCTM(r);
    return PS_Pop(operands);
}
void applyTranslate(const float* v, const PsMatrix& m, PsMatrix* r) {
    // The elementary matrix is the first factor, so the shift is measured in the units of the
    // matrix it is applied to.
    const PsMatrix t = {{1, 0, 0, 1, v[0], v[1]}};
    PS_ConcatMatrix(&t, &m, r);
}
void applyScale(const float* v, const PsMatrix& m, PsMatrix* r) {
    const PsMatrix t = {{v[0], 0, 0, v[1], 0, 0}};
    PS_ConcatMatrix(&t, &m, r);
}
void applyRotate(const float* v, const PsMatrix& m, PsMatrix* r) { PS_RotateMatrix(&m, r, v[0]); }
int opTranslate(int) { return withMatrix(2, applyTranslate); }
int opScale(int) { return withMatrix(2, applyScale); }
int opRotate(int) { return withMatrix(1, applyRotate); }
// The first argument selects the inverse matrix; the second treats the operand as a distance,
// without the translation.
int opTransform(int) { return PS_TransformOperands(0, 0); }
int opItransform(int) { return PS_TransformOperands(1, 0); }
int opDtransform(int) { return PS_TransformOperands(0, 1); }
int opIdtransform(int) { return PS_TransformOperands(1, 1); }

const PsHandlerEntry kPath[] = {
    {5, opArc}, {6, opArcn}, {7, opArct}, {8, opArcto}, {20, opClip}, {21, opClippath}, {22, opClosepath},
    {40, opCurrentpoint}, {43, opCurveto}, {58, opEoclip}, {68, opFlattenpath}, {99, opLineto},
    {107, opMoveto}, {111, opNewpath}, {115, opPathbbox}, {116, opPathforall}, {122, opRcurveto},
    {133, opRlineto}, {134, opRmoveto}, {143, opSetbbox}, {168, opStrokepath}, {308, opInitclip},
    {332, opReversepath}, {515, opIntersectingpaths}, {127, opRectclip}, {511, opUappendencoded},
    {17, opCharpath},
};
const PsHandlerEntry kPaint[] = {
    {59, opEofill}, {66, opFill}, {167, opStroke}, {128, opRectfill}, {129, opRectstroke}, {296, PS_ErasePageOp}, {512, opXyineofill}, {513, opXyinfill}, {514, opXyinstroke},
};
const PsHandlerEntry kGState[] = {
    {34, opCurrentgstate}, {36, opCurrentlinecap}, {37, opCurrentlinejoin},
    {38, opCurrentlinewidth}, {77, opGrestore}, {78, opGsave}, {79, opGstate},
    {148, opSetdash}, {29, opCurrentdash}, {151, opSetgstate}, {153, opSetlinecap},
    {154, opSetlinejoin}, {155, opSetlinewidth}, {279, opCurrentflat},
    {282, opCurrentmiterlimit}, {286, opCurrentstrokeadjust}, {306, opGrestoreall}, {322, opNulldevice},
    {343, opSetflat}, {346, opSetmiterlimit}, {350, opSetstrokeadjust}, {433, opCurrentoverprint},
    {450, opSetoverprint}, {519, opSetsmoothness}, {520, opCurrentsmoothness},
};
const PsHandlerEntry kMatrix[] = {
    {23, opConcat}, {24, opConcatmatrix}, {39, opCurrentmatrix}, {55, opDtransform}, {81, opIdentmatrix},
    {83, opIdtransform}, {94, opInvertmatrix}, {95, opItransform}, {104, opMatrix}, {136, opRotate},
    {139, opScale}, {156, opSetmatrix}, {172, opTransform}, {173, opTranslate}, {289, opDefaultmatrix},
    {310, opInitmatrix},
};
}  // namespace

// The numbers of an encoded number string (header 149, representation, count), or false.
bool PS_DecodeNumberString(const PsObject* str, std::vector<float>& out) {
    const auto* b = static_cast<const uint8_t*>(PS_Ptr(str));
    const int32_t n = str->length;
    // The four header bytes are needed before anything else can be read. On failure nothing has
    // been added to out, and on success the numbers are appended to what it already holds.
    if (!b || n < 4 || b[0] != 149) return false;
    const int r = b[1];
    // A representation of 128 or more means low byte first, for the count as well as the numbers.
    // The remainder tells the number format.
    const bool little = r >= 128;
    const int kind = r & 127;
    auto u16 = [&](int32_t at) { return little ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 : uint32_t(b[at]) << 8 | b[at + 1]; };
    auto u32 = [&](int32_t at) {
        return little ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                      : uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    const int32_t count = int32_t(u16(2));
    // Kinds 0 to 31 are 32-bit fixed point, 32 to 47 are 16-bit fixed point, and 48 and 49 are
    // 32-bit floats. Other kinds get size 0 and are refused.
    const int32_t size = kind < 32 || kind == 48 || kind == 49 ? 4 : kind < 48 ? 2 : 0;
    // The string may be longer than its numbers need but not shorter: 3 numbers of 4 bytes need 12
    // bytes after the header.
    if (size == 0 || int64_t(count) * size > n - 4) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = 4 + i * size;
        // The kind is the number of fraction bits: with kind 16 the word 98304 gives 98304 / 65536
        // = 1.5. The signed cast keeps negative values, and the unsigned 1u keeps a shift by 31
        // valid.
        if (kind < 32) out.push_back(float(double(int32_t(u32(at))) / double(1u << kind)));
        else if (kind < 48) out.push_back(float(double(int16_t(u16(at))) / double(1u << (kind - 32))));
        else {
            const uint32_t w = u32(at);
            float f;
            // Copies the bit pattern into a float; a cast would convert the integer's value
            // instead.
            std::memcpy(&f, &w, sizeof f);
            out.push_back(f);
        }
    }
    return true;
}

int PS_RegisterPathOps() { return PS_RegisterFamily(PSF_PATH, kPath, int32_t(sizeof kPath / sizeof kPath[0])); }
int PS_RegisterPaintOps() {
    // The 8 spare entries are for the image operators, which are told how much room is left. A
    // longer image table needs a larger number here.
    PsHandlerEntry all[sizeof kPaint / sizeof kPaint[0] + 8];
    int32_t n = int32_t(sizeof kPaint / sizeof kPaint[0]);
    std::memcpy(all, kPaint, sizeof kPaint);
    n += PS_RegisterImageOps(all + n, int32_t(sizeof all / sizeof all[0]) - n);
    return PS_RegisterFamily(PSF_PAINT, all, n);
}
int PS_RegisterGStateOps() {
    // The colour and page operators share the 64 spare entries: colour may use up to all of them,
    // and the page operators are offered what remains.
    PsHandlerEntry all[sizeof kGState / sizeof kGState[0] + 64];
    int32_t n = int32_t(sizeof kGState / sizeof kGState[0]);
    std::memcpy(all, kGState, sizeof kGState);
    n += PS_RegisterColorOps(all + n, 64);
    n += PS_RegisterPageOps(all + n, int32_t(sizeof all / sizeof all[0]) - n);
    return PS_RegisterFamily(PSF_GSTATE, all, n);
}
int PS_RegisterMatrixOps() {
    return PS_RegisterFamily(PSF_MATRIX, kMatrix, int32_t(sizeof kMatrix / sizeof kMatrix[0]));
}
