include(GoogleTest)

# vx_library(<target> SHARED|PLUGIN OUTPUT <file name without .so> SOURCES_GLOB <dirs...>)
# Engine libraries and plug-ins carry no "lib" prefix: the core binds plug-ins by the file
# names of its library table.
function(vx_library target kind)
  cmake_parse_arguments(A "" "OUTPUT" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(kind STREQUAL "PLUGIN")
    add_library(${target} MODULE ${srcs})
  else()
    add_library(${target} SHARED ${srcs})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${A_OUTPUT})
  if(A_LIBS)
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vx_hidden_visibility(<target>): export only what is marked for export (VX_EXPORT,
# OS_API_BEGIN ... OS_API_END); a function shared between files is declared in a header,
# every other one is file-local.
function(vx_hidden_visibility target)
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE -Wmissing-declarations)
endfunction()

# vx_tests(<name> LIBS <libs...>): one GoogleTest program from every tests/*.cpp beside the
# calling CMakeLists, registered with CTest.
function(vx_tests name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VX_TEST_SOURCE_DIR="${A_DIR}" VX_ENGINE_DIR="${VX_ENGINE_DIR}"
    VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VX_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()

# vx_fuzzers(LIBS <libs...>): one libFuzzer program per fuzz/*.cpp, run under CTest for a
# bounded count, with fuzz/corpus/<name>/ as seeds when present.
function(vx_fuzzers)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  if(NOT VX_FUZZ)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    set(t fuzz_${n})
    add_executable(${t} ${src})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(${t} PRIVATE -fsanitize=fuzzer)
    target_link_options(${t} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${t} PRIVATE ${A_LIBS})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${n})
    set(args -runs=${VX_FUZZ_RUNS} -max_len=65536 -timeout=10 -rss_limit_mb=2048)
    # libFuzzer writes new inputs into its first folder: keep that one in the build tree.
    set(work ${CMAKE_BINARY_DIR}/fuzz/work_${n})
    file(MAKE_DIRECTORY ${work})
    if(EXISTS ${corpus})
      add_test(NAME ${t} COMMAND ${t} ${args} ${work} ${corpus})
    else()
      add_test(NAME ${t} COMMAND ${t} ${args} ${work})
    endif()
    set_tests_properties(${t} PROPERTIES LABELS fuzz TIMEOUT 300)
  endforeach()
endfunction()
