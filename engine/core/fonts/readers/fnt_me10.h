// ME10 stroke fonts: what the reader tells of a record beyond the reader operations.
#pragma once

namespace vx::fnt {

// Whether the font's "O" is drawn with closed strokes (its glyphs are filled when drawn).
bool Me10IsOutlineFont(const void* record);

} // namespace vx::fnt
