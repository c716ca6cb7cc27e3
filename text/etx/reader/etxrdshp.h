// The shape reader (frame type 13): a \shp or \shpgrp group's properties, each a \sp group
// of a \sn name and a \sv value, collected into a shape description that becomes a shape
// object at the group's end; nested shapes of a group, \shptxt content and the pictures of
// picture frames and picture fills. It also reads \picprop inside a picture.
//
// Ownership: the frame holds one reference of its container and owns its description and
// the containers it made until the shape takes them.
#pragma once

#include "etxoshp.h"
#include "etxsrc.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kFrameShape = 13;
// A value's text beyond this is dropped: a hostile file cannot grow one without bound.
inline constexpr int32_t kShapeValueMax = 1 << 20;

// A shape frame over the container; word id \shpgrp makes a group. pictureProperties reads
// \picprop. parent is the enclosing group's description (NULL at the top), nesting its depth
// of groups. NULL when memory fails.
EtxReaderFrame* EtxOpenShape(EtxObject* container, int32_t word, int32_t pictureProperties,
                             const ShapeDescription* parent, int32_t nesting);

FrameRoutine EtxShapeFrameRoutine(int32_t type);
FrameCleanup EtxShapeFrameCleanup(int32_t type);

// A value's text stored into the description by the property's type (exposed for tests):
// 0, or -1 when the value is refused and the property left as it was.
int32_t EtxShapeStoreValue(ShapeDescription* d, int32_t property, const char* text, int32_t length);

}  // namespace etx
