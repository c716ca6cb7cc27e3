// The geometry data blocks' release, kind by kind: each block with every array it owns.
#include "e3dmem.h"
#include "e3dobj.h"

namespace e3d {

namespace {

// Frees an array of separately allocated elements, then the array. Null elements are passed over
// by Free, so a half-filled array can be released too. It does not suit arrays of records held in
// place.
template <class T>
void FreeEach(T** array, uint32_t count) {
    if (!array) return;
    for (uint32_t i = 0; i < count; ++i) Free(array[i]);
    Free(array);
}

}  // namespace

// The cases free what hangs off the block, and most break to the one Free of the block at the end.
// The kind must be the one the block was built for, as it decides which type the pointer is read
// as.
void FreeGeometry(int32_t kind, void* data) {
    if (!data) return;
    switch (kind) {
    case 2: Free(static_cast<E3D_PolylineBlock*>(data)->points); break;
    case 3: {
        auto* b = static_cast<E3D_PolygonBlock*>(data);
        Free(b->points);
        Free(b->normals);
        break;
    }
    case 7: case 8: case 9: case 10: case 11: case 12: case 25: case 26: case 27: {
        auto* b = static_cast<E3D_StripBlock*>(data);
        Free(b->points);
        Free(b->normals);
        break;
    }
    case 13: Free(static_cast<E3D_TriMeshBlock*>(data)->items); break;
    case 15: {
        auto* b = static_cast<E3D_StlMeshBlock*>(data);
        FreeEach(b->vertices, b->vertexCount);
        FreeEach(b->normals, b->normalCount);
        // Both triangle arrays have one entry per triangle, hence the shared count.
        FreeEach(b->vertexTriangles, b->triangleCount);
        FreeEach(b->normalTriangles, b->triangleCount);
        break;
    }
    case 28: {
        auto* b = static_cast<E3D_QuadMeshBlock*>(data);
        FreeEach(b->items, b->count);
        break;
    }
    case 14:
    case 17:
    // Returns instead of breaking, as FreeShape has released the block itself and the Free at the
    // end would release it twice.
    case 42: FreeShape(kind, data); return;   // the groups' or the chain's blocks, the first one too
    case 16: case 18: case 19: case 20: case 21: FreeShape(kind, data); break;
    case 33: Free(static_cast<E3D_TextBlock*>(data)->text); break;
    case 36: {
        // The points are reached through the lines, so they must go before FreeEach releases
        // those.
        auto* b = static_cast<E3D_PolyPolylineBlock*>(data);
        if (b->lines) {
            // The point arrays were taken over from the caller: they go too.
            for (uint32_t i = 0; i < b->count; ++i)
                if (b->lines[i]) Free(b->lines[i]->points);
        }
        FreeEach(b->lines, b->count);
        break;
    }
    case 39: {
        auto* b = static_cast<E3D_PolyPolygonBlock*>(data);
        if (b->items) {
            for (uint32_t i = 0; i < b->count; ++i)
                if (b->items[i]) Free(b->items[i]->points), Free(b->items[i]->normals);
        }
        FreeEach(b->items, b->count);
        break;
    }
    case 40: {
        auto* b = static_cast<E3D_NurbsCurveBlock*>(data);
        Free(b->knots);
        Free(b->control);
        break;
    }
    case 41: {
        auto* b = static_cast<E3D_NurbsSurfaceBlock*>(data);
        Free(b->uKnots);
        Free(b->vKnots);
        Free(b->control);
        break;
    }
    case 43: {
        auto* b = static_cast<E3D_BodyBlock*>(data);
        // The groups are records in one array, not pointers, so only their triangles are freed one
        // by one.
        if (b->groups)
            for (uint32_t i = 0; i < b->count; ++i) Free(b->groups[i].triangles);
        Free(b->groups);
        break;
    }
    default: break;   // the blocks without arrays of their own
    }
    Free(data);
}

}  // namespace e3d
