// The OpenGL 1.x and GLU entries the 3D library draws with, taken from the current context of
// os/gl (never linked): a context without OpenGL has no table, and the drawing takes its no-GL
// branch. Tests replace entries to log or refuse calls.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

// One row per entry: return type, name without its gl prefix, argument types in their own
// parentheses, so that their commas stay inside one macro argument. X is a macro the user passes
// in, and the same row feeds both the fields of EgfGl and the lookups in egfgl.cpp: X(void, Begin,
// (GLenum)) declares void(*Begin)(GLenum) and looks up "glBegin". A new row needs the exact
// spelling and signature of the GL function, because the loader casts the address to that
// signature without a check. It also becomes required: one entry not found means no loaded table.
#define EGF_GL_ENTRIES(X)                                                                         \
    X(void, Begin, (GLenum))                                                                      \
    X(void, End, (void))                                                                          \
    X(void, Vertex3d, (GLdouble, GLdouble, GLdouble))                                             \
    X(void, Vertex3dv, (const GLdouble*))                                                         \
    X(void, Normal3d, (GLdouble, GLdouble, GLdouble))                                             \
    X(void, Normal3dv, (const GLdouble*))                                                         \
    X(void, Normal3f, (GLfloat, GLfloat, GLfloat))                                                \
    X(void, Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))                                        \
    X(void, PointSize, (GLfloat))                                                                 \
    X(void, LineWidth, (GLfloat))                                                                 \
    X(void, LineStipple, (GLint, GLushort))                                                       \
    X(void, Enable, (GLenum))                                                                     \
    X(void, Disable, (GLenum))                                                                    \
    X(GLboolean, IsEnabled, (GLenum))                                                             \
    X(void, Hint, (GLenum, GLenum))                                                               \
    X(void, BlendFunc, (GLenum, GLenum))                                                          \
    X(void, DepthMask, (GLboolean))                                                               \
    X(void, Materialfv, (GLenum, GLenum, const GLfloat*))                                         \
    X(void, Materialf, (GLenum, GLenum, GLfloat))                                                 \
    X(void, Lightfv, (GLenum, GLenum, const GLfloat*))                                            \
    X(void, LightModelfv, (GLenum, const GLfloat*))                                               \
    X(void, LightModeli, (GLenum, GLint))                                                         \
    X(void, ShadeModel, (GLenum))                                                                 \
    X(void, PolygonMode, (GLenum, GLenum))                                                        \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                     \
    X(void, ClearDepth, (GLdouble))                                                               \
    X(void, Clear, (GLbitfield))                                                                  \
    X(void, MatrixMode, (GLenum))                                                                 \
    X(void, LoadIdentity, (void))                                                                 \
    X(void, PushMatrix, (void))                                                                   \
    X(void, PopMatrix, (void))                                                                    \
    X(void, MultMatrixd, (const GLdouble*))                                                       \
    X(void, Translated, (GLdouble, GLdouble, GLdouble))                                           \
    X(void, Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                  \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                           \
    X(void, GetDoublev, (GLenum, GLdouble*))                                                      \
    X(void, GetFloatv, (GLenum, GLfloat*))                                                        \
    X(void, GetIntegerv, (GLenum, GLint*))                                                        \
    X(void, PushAttrib, (GLbitfield))                                                             \
    X(void, PopAttrib, (void))                                                                    \
    X(void, ClipPlane, (GLenum, const GLdouble*))                                                 \
    X(void, Flush, (void))                                                                        \
    X(void, Finish, (void))                                                                       \
    X(GLuint, GenLists, (GLsizei))                                                                \
    X(void, DeleteLists, (GLuint, GLsizei))                                                       \
    X(GLboolean, IsList, (GLuint))                                                                \
    X(void, NewList, (GLuint, GLenum))                                                            \
    X(void, EndList, (void))                                                                      \
    X(void, CallList, (GLuint))                                                                   \
    X(void, ListBase, (GLuint))                                                                   \
    X(void, LoadName, (GLuint))                                                                   \
    X(void, PushName, (GLuint))                                                                   \
    X(void, PopName, (void))                                                                      \
    X(void, InitNames, (void))                                                                    \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)) \
    X(const GLubyte*, GetString, (GLenum))                                                        \
    X(void, GetBooleanv, (GLenum, GLboolean*))                                                    \
    X(void, Bitmap, (GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*))       \
    X(void, RasterPos3d, (GLdouble, GLdouble, GLdouble))                                          \
    X(void, PixelStorei, (GLenum, GLint))                                                         \
    X(void, Rotated, (GLdouble, GLdouble, GLdouble, GLdouble))                                    \
    X(void, Color3f, (GLfloat, GLfloat, GLfloat))                                                 \
    X(void, SelectBuffer, (GLsizei, GLuint*))                                                     \
    X(GLint, RenderMode, (GLenum))

// The same row format for GLU, kept apart because the lookup prefix is "glu" and the fields go
// into the nested glu struct. The entries count towards completeness like those above, so a
// library without the NURBS calls gives no table even to code that draws plain lines. Objects come
// in pairs of calls: NewTess with DeleteTess, NewQuadric with DeleteQuadric, NewNurbsRenderer with
// DeleteNurbsRenderer. Tessellation has a fixed order, TessBeginPolygon, TessBeginContour,
// TessVertex, TessEndContour, TessEndPolygon, and the vertex data must stay valid until
// TessEndPolygon, since GLU keeps the pointers until then.
#define EGF_GLU_ENTRIES(X)                                                                        \
    X(void, LookAt, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)) \
    X(void, Perspective, (GLdouble, GLdouble, GLdouble, GLdouble))                                \
    X(void, PickMatrix, (GLdouble, GLdouble, GLdouble, GLdouble, GLint*))                         \
    X(GLUtesselator*, NewTess, (void))                                                            \
    X(void, DeleteTess, (GLUtesselator*))                                                         \
    X(void, TessProperty, (GLUtesselator*, GLenum, GLdouble))                                     \
    X(void, TessCallback, (GLUtesselator*, GLenum, _GLUfuncptr))                                  \
    X(void, TessBeginPolygon, (GLUtesselator*, GLvoid*))                                          \
    X(void, TessBeginContour, (GLUtesselator*))                                                   \
    X(void, TessVertex, (GLUtesselator*, GLdouble*, GLvoid*))                                     \
    X(void, TessEndContour, (GLUtesselator*))                                                     \
    X(void, TessEndPolygon, (GLUtesselator*))                                                     \
    X(const GLubyte*, ErrorString, (GLenum))                                                      \
    X(GLUquadric*, NewQuadric, (void))                                                            \
    X(void, DeleteQuadric, (GLUquadric*))                                                         \
    X(void, QuadricDrawStyle, (GLUquadric*, GLenum))                                              \
    X(void, QuadricNormals, (GLUquadric*, GLenum))                                                \
    X(void, QuadricTexture, (GLUquadric*, GLboolean))                                             \
    X(void, QuadricOrientation, (GLUquadric*, GLenum))                                            \
    X(void, Sphere, (GLUquadric*, GLdouble, GLint, GLint))                                        \
    X(void, Cylinder, (GLUquadric*, GLdouble, GLdouble, GLdouble, GLint, GLint))                  \
    X(void, Disk, (GLUquadric*, GLdouble, GLdouble, GLint, GLint))                                \
    X(GLUnurbs*, NewNurbsRenderer, (void))                                                        \
    X(void, DeleteNurbsRenderer, (GLUnurbs*))                                                     \
    X(void, NurbsProperty, (GLUnurbs*, GLenum, GLfloat))                                          \
    X(void, NurbsCallback, (GLUnurbs*, GLenum, _GLUfuncptr))                                      \
    X(void, BeginCurve, (GLUnurbs*))                                                              \
    X(void, NurbsCurve, (GLUnurbs*, GLint, GLfloat*, GLint, GLfloat*, GLint, GLenum))             \
    X(void, EndCurve, (GLUnurbs*))                                                                \
    X(void, BeginSurface, (GLUnurbs*))                                                            \
    X(void, NurbsSurface, (GLUnurbs*, GLint, GLfloat*, GLint, GLfloat*, GLint, GLint, GLfloat*, GLint, GLint, GLenum)) \
    X(void, EndSurface, (GLUnurbs*))

// A table of plain function pointers, filled by Load in egfgl.cpp and used as gl->Enable(...) or
// gl->glu.LookAt(...). egfgl_Table hands out a pointer to one static object or to the test table,
// so callers don't free it. The functions in egfvport.cpp that draw fetch it afresh and test for
// null, since the answer changes with the current context. The fields have no initialisers: a
// local test table starts with indeterminate pointers unless it is value-initialised, and it needs
// the entries that the code under test calls.
struct EgfGl {
// Turns a row into a pointer field. The parentheses around *name are needed: without them void
// *Begin (GLenum) would declare a member function that returns void*. args brings its own
// parentheses, so X(const GLubyte*, GetString, (GLenum)) gives const GLubyte*(*GetString)(GLenum).
#define EGF_GL_FIELD(ret, name, args) ret(*name) args;
    // The fields follow the list, so a row added there appears here with no second edit. In the
    // loaded table they are non-null, because Load must find them all before egfgl_Table returns
    // it; callers can then test the table once and call entries directly. A test table is returned
    // as it is, with no such check on its entries.
    EGF_GL_ENTRIES(EGF_GL_FIELD)
#undef EGF_GL_FIELD
    struct {
// Defined afresh for the nested list and removed after it, so the helper doesn't reach files that
// include this header. A row with a pointer result works the same way: X(GLUtesselator*, NewTess,
// (void)) becomes GLUtesselator*(*NewTess)(void).
#define EGF_GL_FIELD(ret, name, args) ret(*name) args;
        // These names live in the scope of the inner struct, so a GLU entry could share its short
        // name with a GL entry without a clash. The loader's second expansion writes through
        // g_loaded.glu to match; a row moved between the lists would change both its lookup prefix
        // and the way callers reach it.
        EGF_GLU_ENTRIES(EGF_GL_FIELD)
#undef EGF_GL_FIELD
    } glu;
};

// The table of the current context: loaded at the first call in a context, null when no
// context is current or an entry is missing.
EgfGl* egfgl_Table();
// Tests: a table of their own (null: the loaded one again).
void egfgl_SetTableForTests(EgfGl* table);
