// The mesh builder's inner records: the weld index and the pools its records come from.
#pragma once

#include <cstdint>

#include "vx/en3d.h"

struct WeldVertex {
    double x, y, z;
    uint32_t number;
    WeldVertex* next;
};

struct WeldNode {
    WeldNode *left, *right, *parent;
    int32_t colour;   // 1 black, 0 red
    double key;       // x² + y² + z² of the first position stored in it
    WeldVertex *first, *last;
};

struct MeshEdgeNode {
    MeshEdge* edge;
    MeshEdgeNode* next;
    uint32_t owner;   // the waiting edge's triangle: its neighbour field is -1 once related
};

namespace mesh {

// Records handed out from blocks of the memory manager, freed all at once.
struct Pool {
    struct Block {
        Block* next;
        uint32_t used, capacity;
        alignas(8) unsigned char bytes[1];   // the memory manager's blocks are 8-byte aligned
    };
    Block* head = nullptr;
    uint32_t size = 0;   // one record's bytes
    void* Take(const char* module);
    // Room for n more records without another allocation; false when memory is short.
    bool Reserve(uint32_t n, const char* module);
    void Release();
    bool Grow(const char* module);
};

}  // namespace mesh

struct WeldIndex {
    WeldNode* root;
    uint32_t next;   // the count of distinct vertices so far
    MeshState* owner;
    mesh::Pool nodes, vertices;
};

// The session's pools of edges and list nodes live beside the public session record.
struct MeshSessionFull {
    MeshSession pub;
    mesh::Pool edges, listNodes;
    MeshEdgeNode* spareNodes;   // list nodes of paired edges, taken again first
    uint32_t triangleCapacity;
};

// Vertex lookup: the corner's vertex number, or -1 when memory is short.
int64_t meshindx_AddVertex(WeldIndex* index, const double* position);
WeldIndex* meshindx_Create(MeshState* owner);
void meshindx_Destroy(WeldIndex* index);
// Every stored position into its number's slot of xyz (three doubles per vertex).
void meshindx_Positions(const WeldIndex* index, double* xyz);

int32_t meshutil_AddEdge(MeshState* state, MeshTriangle* t, int32_t k);
int32_t meshutil_CalcVertexNormals(MeshState* state);
