// The matrix objects: made, set, multiplied, turned, inverted and applied to points.
#include "gdiplus_internal.h"

namespace os::gdiplus {

// ---- matrices ----
Status GdipCreateMatrix(GpMatrix** matrix) { return GdipCreateMatrix2(1, 0, 0, 1, 0, 0, matrix); }
Status GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix) {
    if (!matrix) return InvalidParameter;
    *matrix = Make<GpMatrix>();
    // By now the caller's pointer has been overwritten, so it holds null when OutOfMemory is
    // returned.
    if (!*matrix) return OutOfMemory;
    lib::cairo_matrix_init(&(*matrix)->m, m11, m12, m21, m22, dx, dy);
    return Ok;
}
Status GdipCloneMatrix(const GpMatrix* matrix, GpMatrix** clone) {
    if (!matrix || !clone) return InvalidParameter;
    *clone = Make<GpMatrix>(*matrix);
    return *clone ? Ok : OutOfMemory;
}
Status GdipDeleteMatrix(GpMatrix* matrix) {
    if (!matrix) return InvalidParameter;
    Drop(matrix);
    return Ok;
}
Status GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
    if (!matrix) return InvalidParameter;
    lib::cairo_matrix_init(&matrix->m, m11, m12, m21, m22, dx, dy);
    return Ok;
}
Status GdipGetMatrixElements(const GpMatrix* matrix, REAL* six) {
    if (!matrix || !six) return InvalidParameter;
    const cairo_matrix_t& m = matrix->m;
    // The yx entry comes before xy: these are the m11, m12, m21, m22, dx, dy of cairo_matrix_init,
    // so six values read here can be passed back to GdipSetMatrixElements unchanged.
    REAL v[6] = {REAL(m.xx), REAL(m.yx), REAL(m.xy), REAL(m.yy), REAL(m.x0), REAL(m.y0)};
    std::copy(v, v + 6, six);
    return Ok;
}
VX_GDIP_TRANSFORM_ENTRIES(GpMatrix, MatrixOf, GdipMultiplyMatrix, GdipTranslateMatrix, GdipScaleMatrix,
                          GdipRotateMatrix)
Status GdipInvertMatrix(GpMatrix* matrix) {
    if (!matrix) return InvalidParameter;
    // The inversion runs on a copy because it fails for a singular matrix, such as one with a
    // scale of 0; the caller's matrix then keeps its old value.
    cairo_matrix_t m = matrix->m;
    if (lib::cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return InvalidParameter;
    matrix->m = m;
    return Ok;
}
Status GdipTransformMatrixPoints(const GpMatrix* matrix, PointF* points, int count) {
    if (!matrix || !points || count <= 0) return InvalidParameter;
    for (int i = 0; i < count; ++i) {
        // cairo transforms a pair of doubles in place, so each point is widened, mapped and
        // narrowed back into the same array slot.
        double x = points[i].X, y = points[i].Y;
        lib::cairo_matrix_transform_point(&matrix->m, &x, &y);
        points[i] = {REAL(x), REAL(y)};
    }
    return Ok;
}

} // namespace os::gdiplus
