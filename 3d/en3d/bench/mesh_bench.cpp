// The mesh builder beside assimp's vertex joining and smooth normals (not a test): an STL of
// at least a million triangles, written by OpenCASCADE's occt-draw at bench time, welded with
// vertex normals through MESH_BeginSession ... MESH_RelateData, and the same triangles joined
// by aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals at a 45 degree smoothing
// angle, in process. Each side runs in a child of its own; its time covers the building alone
// and its peak is the resident memory it adds beyond what it held before building.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "motor_stl.h"
#include "vx/en3d.h"
#include "vx/rmm.h"


namespace {

std::vector<char> g_stl;   // the file's bytes, read before the children fork

uint32_t Count() {
    uint32_t n = 0;
    std::memcpy(&n, g_stl.data() + 80, 4);
    return n;
}

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Ours: the vertex count, or -1.
long Ours() {
    const uint32_t n = Count();
    MeshState* s = MESH_InitMeshState();
    if (!s || MESH_BeginSession(s) != 0) return -1;
    MESH_SetVertexNormalCalc(s, 1);
    MESH_SetWeldingCalc(s, 1);
    for (uint32_t i = 0; i < n; ++i) {
        float f[12];
        std::memcpy(f, g_stl.data() + 84 + size_t(i) * 50, sizeof f);
        const double c[9] = {f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]}, nn[3] = {f[0], f[1], f[2]};
        MESH_SubmitTriangleFaceNorm(s, c, nn);
    }
    uint32_t vc = 0, nc = 0, tc = 0;
    double *v = nullptr, *no = nullptr;
    uint32_t **vt = nullptr, **nt = nullptr;
    if (MESH_RelateData(s, &vc, &v, &nc, &no, &tc, &vt, &nt) != 0) return -1;
    RMM_Free(v), RMM_Free(no), MESH_FreeTrisArr(vt, tc), MESH_FreeTrisArr(nt, tc);
    MESH_EndSession(s);
    MESH_DestroyMeshState(s);
    return long(vc);
}

// assimp: the triangles as one mesh of unshared corners without normals, then the two steps.
struct AssimpSide {
    Assimp::Importer importer;
    aiScene* scene = nullptr;
    void Prepare() {
        const uint32_t n = Count();
        if (!importer.ReadFileFromMemory(g_stl.data(), g_stl.size(), 0, "stl")) return;
        scene = const_cast<aiScene*>(importer.GetScene());
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            delete[] scene->mMeshes[m]->mNormals;
            scene->mMeshes[m]->mNormals = nullptr;
        }
        (void)n;
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 45.0f);
    }
    long Run() {
        if (!scene || !importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals)) return -1;
        long v = 0;
        for (unsigned m = 0; m < importer.GetScene()->mNumMeshes; ++m) v += importer.GetScene()->mMeshes[m]->mNumVertices;
        return v;
    }
};

struct Side {
    double seconds = -1;
    long peakKb = 0;
    long vertices = 0;
};

Side RunSide(bool ours) {
    int fd[2];
    Side s;
    if (pipe(fd) != 0) return s;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        AssimpSide a;
        if (!ours) a.Prepare();
        const long before = StatusKb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const long v = ours ? Ours() : a.Run();
        Side r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.peakKb = StatusKb("VmHWM:") - before;
        r.vertices = v;
        if (v < 0 || write(fd[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    const bool got = pid > 0 && read(fd[0], &s, sizeof s) == ssize_t(sizeof s);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) s.seconds = -1;
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    g_stl = MotorStl("mesh_bench");
    if (g_stl.empty()) return 1;
    std::vector<double> ratios, ours, theirs;
    long oursKb = 0, theirsKb = 0, ov = 0, tv = 0;
    for (int i = 0; i < runs; ++i) {
        const Side a = RunSide(true), b = RunSide(false);
        if (a.seconds < 0 || b.seconds <= 0) {
            std::printf("a side failed\n");
            return 1;
        }
        ours.push_back(a.seconds), theirs.push_back(b.seconds), ratios.push_back(a.seconds / b.seconds);
        oursKb = std::max(oursKb, a.peakKb), theirsKb = std::max(theirsKb, b.peakKb);
        ov = a.vertices, tv = b.vertices;
    }
    std::printf("Motor-c, %u triangles: ours %.3f s (%ld KB, %ld vertices), assimp %.3f s (%ld KB, %ld vertices)\n", Count(),
                Median(ours), oursKb, ov, Median(theirs), theirsKb, tv);
    std::printf("time ours / assimp %.2f (%.2f-%.2f), peak memory ours / assimp %.2f\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                theirsKb ? double(oursKb) / double(theirsKb) : 0.0);
    std::printf("targets: time 1.25, peak memory 1.5\n");
    return 0;
}
