// The resource store's pictures carry the images of the icons they were loaded from.
#pragma once

#include "os/icon.h"

namespace os::icon::detail {

void Attach(Handle picture, Image image);
void Detach(Handle picture);

} // namespace os::icon::detail
