// The client's print and fax option values turned into the engine's codes, one value at a
// time; -1 for a value the table does not hold.
#pragma once

#include <cstdint>

namespace vx::api {

int32_t PrintPageRange(int32_t client);
int32_t PrintMode(int32_t client);
int32_t FaxResolution(int32_t client);
int32_t PrintScale(int32_t client);
int32_t PrintOrientation(int32_t client);
int32_t PrintType(int32_t client);
// The engine's scale and orientation codes back to the client's, -1 when not listed.
int32_t PrintScaleToClient(int32_t engine);
int32_t PrintOrientationToClient(int32_t engine);

} // namespace vx::api
