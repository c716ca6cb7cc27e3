// FreeType, opened at its first call (lazy_library.h): linked, it and the PNG, Brotli and zlib
// libraries it brings were loaded and bound at every start of every program.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include "lazy_library.h"

namespace os::ftlib {
OS_LAZY_ENTRY("libfreetype.so.6", FT_Activate_Size)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Done_Face)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Done_Size)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Get_Advance)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Get_Char_Index)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Get_Font_Format)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Get_Kerning)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Get_Sfnt_Table)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Init_FreeType)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Load_Glyph)
OS_LAZY_ENTRY("libfreetype.so.6", FT_New_Face)
OS_LAZY_ENTRY("libfreetype.so.6", FT_New_Memory_Face)
OS_LAZY_ENTRY("libfreetype.so.6", FT_New_Size)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Outline_Decompose)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Outline_Embolden)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Outline_Get_CBox)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Outline_Render)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Outline_Transform)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Outline_Translate)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Render_Glyph)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Select_Charmap)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Set_Charmap)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Set_Pixel_Sizes)
OS_LAZY_ENTRY("libfreetype.so.6", FT_Set_Transform)
} // namespace os::ftlib
