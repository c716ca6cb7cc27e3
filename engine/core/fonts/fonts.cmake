# The font library's tests against FreeType, and its outline benchmark.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(FNT_FREETYPE QUIET IMPORTED_TARGET freetype2)
endif()
if(FNT_FREETYPE_FOUND AND TARGET core_fonts_type1_tests)
  target_link_libraries(core_fonts_type1_tests PRIVATE PkgConfig::FNT_FREETYPE)
  target_compile_definitions(core_fonts_type1_tests PRIVATE VX_HAVE_FREETYPE=1)
endif()
# Outlines transformed, flattened and filled beside FreeType's mono rendering (not a test):
# build-*/engine/fnt_outline_bench.
if(FNT_FREETYPE_FOUND)
  add_executable(fnt_outline_bench ${CMAKE_CURRENT_LIST_DIR}/bench/fnt_outline_bench.cpp)
  vx_core_internals(fnt_outline_bench)
  target_link_libraries(fnt_outline_bench PRIVATE PkgConfig::FNT_FREETYPE)
endif()
if(FNT_FREETYPE_FOUND AND TARGET core_fonts_tests)
  target_link_libraries(core_fonts_tests PRIVATE PkgConfig::FNT_FREETYPE)
  target_compile_definitions(core_fonts_tests PRIVATE VX_HAVE_FREETYPE=1)
endif()
# Widths and MERs of 10^5 strings beside FreeType's advances (not a test): build-*/engine/fnt_width_bench.
if(FNT_FREETYPE_FOUND)
  add_executable(fnt_width_bench ${CMAKE_CURRENT_LIST_DIR}/bench/fnt_width_bench.cpp)
  vx_core_internals(fnt_width_bench)
  target_link_libraries(fnt_width_bench PRIVATE PkgConfig::FNT_FREETYPE)
endif()
if(FNT_FREETYPE_FOUND AND TARGET core_fonts_readers_tests)
  target_link_libraries(core_fonts_readers_tests PRIVATE PkgConfig::FNT_FREETYPE)
  target_compile_definitions(core_fonts_readers_tests PRIVATE VX_HAVE_FREETYPE=1)
endif()
# TrueType outlines read from memory beside FreeType's unscaled load (not a test):
# build-*/engine/fnt_truetype_bench.
if(FNT_FREETYPE_FOUND)
  add_executable(fnt_truetype_bench ${CMAKE_CURRENT_LIST_DIR}/bench/fnt_truetype_bench.cpp)
  vx_core_internals(fnt_truetype_bench)
  target_link_libraries(fnt_truetype_bench PRIVATE PkgConfig::FNT_FREETYPE)
endif()
# Type 1 programs parsed into faces beside FreeType's memory faces (not a test):
# build-*/engine/fnt_type1_bench.
if(FNT_FREETYPE_FOUND)
  add_executable(fnt_type1_bench ${CMAKE_CURRENT_LIST_DIR}/bench/fnt_type1_bench.cpp)
  vx_core_internals(fnt_type1_bench)
  target_link_libraries(fnt_type1_bench PRIVATE PkgConfig::FNT_FREETYPE)
endif()
# A page of Type 1 glyphs rendered by the engine beside FreeType mono (not a test):
# build-*/engine/fnt_type1_render_bench.
find_package(benchmark QUIET)
if(FNT_FREETYPE_FOUND AND benchmark_FOUND)
  add_executable(fnt_type1_render_bench ${CMAKE_CURRENT_LIST_DIR}/bench/fnt_type1_render_bench.cpp)
  vx_core_internals(fnt_type1_render_bench)
  target_link_libraries(fnt_type1_render_bench PRIVATE PkgConfig::FNT_FREETYPE benchmark::benchmark)
endif()
