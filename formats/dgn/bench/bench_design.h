// The design both DGN benchmarks run on: n elements (lines, 20-vertex line strings, shapes,
// texts) written by `ogr2ogr -f DGN` from a GeoJSON source that Python makes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dgnbench {

inline const char kMakeSource[] = R"(
import json, sys
n = int(sys.argv[1])
feats = []
for i in range(n):
    x, y = (i % 300) * 10.0, (i // 300) * 10.0
    k = i % 4
    if k == 0:
        g = {"type": "LineString", "coordinates": [[x, y], [x + 8, y + 3]]}
    elif k == 1:
        g = {"type": "LineString", "coordinates": [[x + j * 0.4, y + (j % 3)] for j in range(20)]}
    elif k == 2:
        g = {"type": "Polygon", "coordinates": [[[x, y], [x + 4, y], [x + 4, y + 3], [x, y + 3], [x, y]]]}
    else:
        g = {"type": "Point", "coordinates": [x, y + 6]}
    feats.append({"type": "Feature", "geometry": g, "properties": {"s": 'LABEL(t:"T%d",s:1g)' % i}})
json.dump({"type": "FeatureCollection", "features": feats}, open(sys.argv[2], "w"))
)";

// The source and the design in `dir`; false when they could not be written.
inline bool MakeDesign(const std::string& dir, int n, std::string* source, std::string* design) {
    *source = dir + "/source.geojson";
    *design = dir + "/design.dgn";
    std::ofstream(dir + "/make.py") << kMakeSource;
    const std::string make = "/usr/bin/python3 " + dir + "/make.py " + std::to_string(n) + " " + *source;
    const std::string convert = "ogr2ogr -f DGN " + *design + " " + *source +
                                " -sql 'SELECT *, s AS OGR_STYLE FROM source' >/dev/null 2>&1";
    if (system(make.c_str()) != 0) return false;
    // ogr2ogr complains that the DGN layer takes no attribute fields: the design is what counts.
    const int converted = system(convert.c_str());
    (void)converted;
    return std::filesystem::exists(*design);
}

}  // namespace dgnbench
