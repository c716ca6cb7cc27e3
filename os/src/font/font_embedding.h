// The module table seeds "t2embed.dll" from the font module.
#pragma once

namespace os::font::internal {
void SeedEmbeddingModule();
} // namespace os::font::internal
