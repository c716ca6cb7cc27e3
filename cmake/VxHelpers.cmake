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
  # Every library of the engine folder carries the project version as a note, compiled once.
  if(NOT TARGET vx_version_note)
    add_library(vx_version_note OBJECT ${PROJECT_SOURCE_DIR}/cmake/vx_version_note.cpp)
    target_compile_definitions(vx_version_note PRIVATE VX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
      VX_VERSION_MINOR=${PROJECT_VERSION_MINOR} VX_VERSION_PATCH=${PROJECT_VERSION_PATCH}
      VX_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:vx_version_note>)
  vx_packed_relocations(${target})
  if(A_LIBS)
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vx_packed_relocations(<target>): a library of the engine folder is linked by GNU ld with its
# relative relocations packed (DT_RELR, which the loader reads as a bitmap) and its symbol hash
# table sized for few collisions. Every program start pays for the libraries it maps: lld's
# output of the core held over 8,000 relocation entries (195 KB read at each start), and its
# start-up code lay spread among the rest, where GNU ld keeps the start-up, hot and unlikely
# code apart. The sanitizer and fuzz builds keep lld: their starts are not measured.
function(vx_packed_relocations target)
  if(VX_SANITIZE OR VX_FUZZ)
    return()
  endif()
  if(NOT DEFINED CACHE{VX_HAVE_PACKED_RELOCATIONS})
    include(CheckLinkerFlag)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=bfd)
    check_linker_flag(CXX -Wl,-z,pack-relative-relocs VX_HAVE_PACKED_RELOCATIONS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
  if(VX_HAVE_PACKED_RELOCATIONS)
    target_link_options(${target} PRIVATE -fuse-ld=bfd -Wl,-z,pack-relative-relocs -Wl,-O1)
  endif()
endfunction()

# vx_hidden_visibility(<target>): export only what is marked for export (VX_EXPORT,
# OS_API_BEGIN ... OS_API_END); a function shared between files is declared in a header,
# every other one is file-local. -DVX_WARN_DECLARATIONS=ON finds the ones that are neither;
# it is off by default because the exported entries, bound by name, are declared for no
# caller and would each be flagged too.
option(VX_WARN_DECLARATIONS "Warn of functions neither declared in a header nor file-local" OFF)
function(vx_hidden_visibility target)
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(VX_WARN_DECLARATIONS)
    target_compile_options(${target} PRIVATE -Wmissing-declarations)
  endif()
endfunction()

# vx_c_exports_only(<target>): the library's dynamic symbols are its C names alone.
function(vx_c_exports_only target)
  target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/vx_c_exports.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/vx_c_exports.map)
endfunction()

# Which of test.sh's two builds runs a test program. A program that runs the same in both
# runs once, in the sanitizer build, which also sees its memory faults; the normal (users')
# build runs what only optimised code shows, and both run the main job and the presenter.
# VX_TESTS picks a build's share: "all" (the default: every program, as a developer expects),
# "users" or "sanitizer" (test.sh). A program left out of a build's share is still a target
# there (`ninja <program>`), just not built by default nor registered.
set(VX_TESTS all CACHE STRING "Test programs this build registers: all, users or sanitizer")
set_property(CACHE VX_TESTS PROPERTY STRINGS all users sanitizer)
# The users' build: the window tests (document windows, the edit tools and their dialogs),
# the comparisons with peers' files (recognition, Type 1 programs) and the renderer; the readers' fuzz
# targets run under the sanitizers.
# The renderer's tests measure resident memory, which the sanitizers' shadow distorts.
set(VX_TESTS_USERS_ONLY core_views_tests mark_tools_tests mark_tools_display_tests recognition_tests core_fonts_type1_tests
  dlg_display_tests
  core_raster_render_tests)
set(VX_TESTS_BOTH_BUILDS cvt_tests cadpp_tests vxhost_tests present_tests app_tests dgn_tests dgn8h_tests dgn8a_tests hpgl_tests txt_tests iges_tests cdr_tests mi_tests en3d_tests dsi_tests ppth_tests clientapi_tests ppta_tests)

option(VX_TEST_PCH "Precompile GoogleTest and the common standard headers once for every test program" ON)
set(VX_STD_PCH_HEADERS)
foreach(h algorithm cmath cstdint cstdio cstdlib cstring functional map memory string vector)
  list(APPEND VX_STD_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
endforeach()
set(VX_TEST_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>" ${VX_STD_PCH_HEADERS})
foreach(h filesystem fstream random set sstream)
  list(APPEND VX_TEST_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
endforeach()

# vx_use_pch(<target> <headers>...): a precompiled header kept in the compiler cache.
function(vx_use_pch target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without a time stamp in it, the header's users stay in the compiler cache.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# vx_test_flags(<target>): how a test program's own files compile.
function(vx_test_flags target)
  # Under the sanitizers a test's time goes into the libraries, which test.sh builds at -O1
  # there; the test files themselves compile faster unoptimised.
  if(VX_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  elseif(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    # The normal build's libraries stay fully optimised, what it runs the tests for; a test's
    # own code is mostly calls into them and compiles a third faster unoptimised than at -O1
    # (GoogleTest's cases are many small functions that GCC's optimiser walks for nothing).
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # A test program is no fuzzer: coverage counters in its own code would feed nothing and
  # cost a quarter of its compile. The libraries it links keep theirs.
  if(VX_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# vx_test_pch_owner(): one precompiled GoogleTest and standard-header set that every test
# program reuses (VX_TEST_PCH): it is built once per build instead of once per program. Called
# from the top-level CMakeLists once GoogleTest is found; the owner carries no definitions,
# so each program's own (the folders it reads) neither clash with it nor reach it.
function(vx_test_pch_owner)
  if(NOT VX_TEST_PCH)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/vx_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
  add_executable(vx_test_pch EXCLUDE_FROM_ALL ${src})
  set_target_properties(vx_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(vx_test_pch PRIVATE GTest::gtest Threads::Threads)
  # The programs that link Qt compile position-independent code, as Qt asks; a precompiled
  # header serves only compiles of the same kind, so every test program does.
  target_compile_options(vx_test_pch PRIVATE -fPIC)
  vx_test_flags(vx_test_pch)
  vx_use_pch(vx_test_pch ${VX_TEST_PCH_HEADERS})
endfunction()

# vx_fuzz_pch_owner(): the standard headers precompiled once for every fuzz harness, compiled
# as a harness is (unoptimised, with the fuzzer's instrumentation, position-independent as the
# harnesses that link Qt must be): they were half of each harness's compile.
function(vx_fuzz_pch_owner)
  if(TARGET vx_fuzz_pch OR NOT VX_TEST_PCH)
    return()
  endif()
  # Objects of their own, never linked: libFuzzer brings its own main.
  set(src ${CMAKE_BINARY_DIR}/vx_fuzz_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "extern int vx_fuzz_pch_owner;\n")
  add_library(vx_fuzz_pch OBJECT EXCLUDE_FROM_ALL ${src})
  target_compile_options(vx_fuzz_pch PRIVATE -fsanitize=fuzzer -O0 -fPIC)
  vx_use_pch(vx_fuzz_pch ${VX_STD_PCH_HEADERS})
endfunction()

# vx_reuse_test_pch(<target>): a program compiled as a test is (vx_test_flags) takes the
# tests' precompiled headers (VX_TEST_PCH).
function(vx_reuse_test_pch target)
  if(NOT VX_TEST_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM vx_test_pch)
  target_compile_options(${target} PRIVATE -fPIC)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# vx_cpp_count(<target> <types> <out>): how many C++ files a target of one of the types (a
# regex alternation of target types) compiles; 0 for a target of another type.
function(vx_cpp_count target types out)
  set(n 0)
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(${types})$")
    get_target_property(srcs ${target} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    list(LENGTH srcs n)
  endif()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# vx_library_pch(<target>): the standard headers precompiled for a library of at least
# VX_PCH_MIN_SOURCES C++ files; fewer files would not repay the header's own compile.
option(VX_LIBRARY_PCH "Precompile the common standard headers per library of many files" ON)
set(VX_PCH_MIN_SOURCES 8)
function(vx_library_pch target)
  if(NOT VX_LIBRARY_PCH)
    return()
  endif()
  get_target_property(pch ${target} PRECOMPILE_HEADERS)
  get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(pch OR reuse)
    return()
  endif()
  vx_cpp_count(${target} "STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY" n)
  if(n LESS VX_PCH_MIN_SOURCES)
    return()
  endif()
  # One header per set of the options a header must share with its users (the library's own
  # and its visibility), built once instead of once per library: each took as long as a few
  # of the library's files. Position-independent, as the plug-ins are, so that the static
  # libraries of the same options take it too.
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options)
  endif()
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
  string(MD5 key "${options}|${visibility}|${inlines}")
  string(SUBSTRING ${key} 0 10 key)
  set(owner vx_lib_pch_${key})
  if(NOT TARGET ${owner})
    set(src ${CMAKE_BINARY_DIR}/${owner}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "extern int vx_lib_pch_owner;\n")
    add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${src})
    set_target_properties(${owner} PROPERTIES COMPILE_OPTIONS "${options}")
    if(visibility)
      set_target_properties(${owner} PROPERTIES CXX_VISIBILITY_PRESET ${visibility})
    endif()
    if(inlines)
      set_target_properties(${owner} PROPERTIES VISIBILITY_INLINES_HIDDEN ${inlines})
    endif()
    target_compile_options(${owner} PRIVATE -fPIC)
    vx_use_pch(${owner} ${VX_STD_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  target_compile_options(${target} PRIVATE -fPIC)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# vx_dir_objects_order(<target>): a test program's folder object libraries (vx_tests under
# VX_UNITY) compile after everything the program links, whose generated headers they may read;
# called once every target is defined, when the program's libraries are all known.
function(vx_dir_objects_order target)
  get_target_property(objects ${target} VX_DIR_OBJECTS)
  if(NOT objects)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(l ${libs})
    if(TARGET ${l} AND NOT l IN_LIST objects)
      get_target_property(imported ${l} IMPORTED)
      if(NOT imported)
        foreach(o ${objects})
          add_dependencies(${o} ${l})
        endforeach()
      endif()
    endif()
  endforeach()
endfunction()

# vx_unity(<target>): with VX_UNITY, a library's or test program's C++ files compile in
# batches of VX_UNITY_BATCH, each batch one translation unit: the headers its files share are
# parsed once a batch instead of once a file, a large share of a cold build's time. test.sh
# builds so; a developer's build (the default) compiles each file alone, so a file that leans
# on an include of its batch-mates is still found there.
option(VX_UNITY "Compile the libraries' and test programs' files in batches (test.sh, run.sh)" OFF)
set(VX_UNITY_BATCH 8 CACHE STRING "C++ files a batch of VX_UNITY holds")
# The largest libraries' batches are twice as long: their files share the most headers, and
# on few cores the build is busy throughout, so a longer batch delays nothing. Test programs
# keep batches of eight (their files' helpers clash more often).
set(VX_UNITY_BATCH_LARGE 16 CACHE STRING "C++ files a batch holds in a target of VX_UNITY_LARGE files or more")
set(VX_UNITY_LARGE 64 CACHE STRING "C++ files from which a target's batches hold VX_UNITY_BATCH_LARGE")
function(vx_unity target)
  if(NOT VX_UNITY)
    return()
  endif()
  vx_cpp_count(${target} "STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE" n)
  if(n LESS 3)
    return()
  endif()
  set(batch ${VX_UNITY_BATCH})
  get_target_property(type ${target} TYPE)
  if(n GREATER_EQUAL VX_UNITY_LARGE AND NOT type STREQUAL "EXECUTABLE")
    set(batch ${VX_UNITY_BATCH_LARGE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # GCC takes a batched file for a header and warns of its own types that hold a file-local
  # type; the file compiled alone (a plain configure) keeps the warning where it means something.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  # Files that clash with a batch-mate compile alone (cmake/vx_unity_alone.txt), or in a batch
  # of their own that was found to compile (cmake/vx_unity_groups.txt).
  get_target_property(all ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(grouped OFF)
  foreach(f ${all})
    if(NOT IS_ABSOLUTE ${f})
      set(f ${dir}/${f})
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(rel IN_LIST VX_UNITY_ALONE)
      if("${target} ${rel}" IN_LIST VX_UNITY_GROUPED)
        set(grouped ON)
      else()
        set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
  if(grouped)
    set_target_properties(${target} PROPERTIES VX_UNITY_GROUPED ON)
  endif()
endfunction()

# vx_unity_groups(<target>): the batches of cmake/vx_unity_groups.txt, once vx_unity has seen
# every target (another target of the folder may have set a file to compile alone). A target
# with such batches names every batch itself: the others as CMake would make them (in order,
# VX_UNITY_BATCH files each, C and C++ apart), the listed ones by their number. A file's batch
# is a property of its folder: a target that shares a file with one already so named keeps
# CMake's batches, and its listed files compile alone.
function(vx_unity_groups target)
  get_target_property(grouped ${target} VX_UNITY_GROUPED)
  if(NOT grouped)
    return()
  endif()
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(all ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  get_property(claimed GLOBAL PROPERTY vx_unity_claimed)
  set(files)
  set(shared OFF)
  foreach(f ${all})
    if(NOT IS_ABSOLUTE ${f})
      set(f ${dir}/${f})
    endif()
    if(f MATCHES "\\.(c|cpp|cc|cxx)$")
      list(APPEND files ${f})
      if(f IN_LIST claimed)
        set(shared ON)
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  if(shared)
    foreach(f ${files})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      if(rel IN_LIST VX_UNITY_ALONE)
        set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY vx_unity_claimed ${files})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(n_c 0)
  set(n_cxx 0)
  foreach(f ${files})
    set(lang cxx)
    if(f MATCHES "\\.c$")
      set(lang c)
    endif()
    # CMake batches no file of options of its own either.
    set(own OFF)
    foreach(p SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(v ${f} TARGET_DIRECTORY ${target} ${p})
      if(v)
        set(own ON)
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(rel IN_LIST VX_UNITY_ALONE)
      list(FIND VX_UNITY_GROUPED "${target} ${rel}" i)
      if(i LESS 0)
        continue()
      endif()
      math(EXPR i "${i} + 1")
      list(GET VX_UNITY_GROUPED ${i} g)
      set(g ${target}_a${g})
    else()
      math(EXPR k "${n_${lang}} / ${batch}")
      math(EXPR n_${lang} "${n_${lang}} + 1")
      set(g ${target}_${lang}${k})
    endif()
    set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${g})
  endforeach()
endfunction()
if(VX_UNITY)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/vx_unity_alone.txt VX_UNITY_ALONE REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/vx_unity_alone.txt)
  # "<target> <file> <batch>" a line: the entries alternate "<target> <file>" and "<batch>".
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/vx_unity_groups.txt lines REGEX "^[^#]")
  set(VX_UNITY_GROUPED)
  foreach(l ${lines})
    string(REGEX MATCH "^([^ ]+ [^ ]+) ([0-9]+)$" m "${l}")
    list(APPEND VX_UNITY_GROUPED "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/vx_unity_groups.txt)
endif()

# Every test runs through this launcher in a home of its own under the build's testtmp: the
# settings, caches and data a test writes through $HOME or the XDG folders never reach the
# user's. gtest_discover_tests starts each case through the target's CROSSCOMPILING_EMULATOR.
set(VX_TEST_HOME ${CMAKE_BINARY_DIR}/vx_test_home)
# LibreOffice, which many tests start, comes through os/testsupport/soffice_seeded.sh: a profile
# it makes is told its version first, so the start skips LibreOffice's own graphics self-tests.
find_program(VX_SOFFICE soffice)
set(VX_TEST_BIN ${CMAKE_BINARY_DIR}/testbin)
file(REMOVE ${VX_TEST_BIN}/soffice)
if(VX_SOFFICE)
  get_filename_component(vx_soffice_real ${VX_SOFFICE} REALPATH)
  get_filename_component(vx_soffice_dir ${vx_soffice_real} DIRECTORY)
  get_filename_component(VX_SOFFICE_REGISTRY ${vx_soffice_dir}/../share/registry/main.xcd ABSOLUTE)
  configure_file(${PROJECT_SOURCE_DIR}/os/testsupport/soffice_seeded.sh ${VX_TEST_BIN}/soffice @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
file(CONFIGURE OUTPUT ${VX_TEST_HOME} @ONLY CONTENT [=[#!/bin/sh
# Generated by cmake/VxHelpers.cmake: runs a test program in a fresh home folder.
base="@CMAKE_BINARY_DIR@/testtmp/home"
mkdir -p "$base" && home=$(mktemp -d "$base/XXXXXX") || exit 1
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
# GoogleTest's own temporary files go under the build tree too (a discovered test's list-valued
# environment keeps only its first entry).
export TEST_TMPDIR="${TEST_TMPDIR:-@CMAKE_BINARY_DIR@/testtmp}"
# LibreOffice through the tests' own start (os/testsupport/soffice_seeded.sh), while it is there.
if [ -x "@VX_TEST_BIN@/soffice" ] && [ -x "@VX_SOFFICE@" ]; then
  export PATH="@VX_TEST_BIN@:$PATH"
fi
exec "$@"
]=])
file(CHMOD ${VX_TEST_HOME} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

# VX_TEST_BUSY: the ctest jobs a test that keeps a processor busy holds; a test of a WAITS
# program (vx_tests), which mostly waits for a display or a server, holds one. test.sh sets 2
# and runs twice its JOBS: busy tests still take a processor each, and a waiting one fills in
# beside them instead of holding a processor idle.
set(VX_TEST_BUSY 1 CACHE STRING "ctest jobs a test that keeps a processor busy holds (test.sh: 2)")

# VX_TEST_SHARD: 0 registers every case as its own test (a process each); N registers each
# program's cases in shards of about N (test.sh's sanitizer build, where starting a program is
# the dearest part of most cases).
set(VX_TEST_SHARD 0 CACHE STRING "Cases per CTest entry (0: one entry per case)")

function(vx_tests_registered name out)
  set(r ON)
  if(VX_TESTS STREQUAL "users")
    if(NOT name IN_LIST VX_TESTS_USERS_ONLY AND NOT name IN_LIST VX_TESTS_BOTH_BUILDS)
      set(r OFF)
    endif()
  elseif(VX_TESTS STREQUAL "sanitizer")
    if(name IN_LIST VX_TESTS_USERS_ONLY)
      set(r OFF)
    endif()
  elseif(NOT VX_TESTS STREQUAL "all")
    message(FATAL_ERROR "VX_TESTS is all, users or sanitizer, not ${VX_TESTS}")
  endif()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

# vx_tests(<name> LIBS <libs...>): one GoogleTest program from every tests/*.cpp beside the
# calling CMakeLists, registered with CTest when this build's share (VX_TESTS) holds it.
# DIRS <dirs...> builds the program from several modules' tests/ folders instead; each file's
# VX_TEST_SOURCE_DIR is then its own folder, where its data files lie.
# SLOW marks a program whose cases take seconds each (windows on a display, a server or a
# peer in each): ctest starts its shards first, so that on few jobs no long shard is left
# running alone at the end of the run, and they hold a third as many cases.
# WAITS marks a program whose cases mostly wait (for windows on a display, a server or a
# timer): in the normal build its tests hold one ctest job where a busy one holds
# VX_TEST_BUSY. Under the sanitizers the same windows keep a processor busy half the time
# (a quarter in the normal build): there they count as busy, so that four of them never
# share two processors.
# USERS_CASES <GoogleTest patterns...>: of a program both builds run (VX_TESTS_BOTH_BUILDS), the
# cases the sanitizer build leaves to the users' build, where they catch the same faults (a
# peer's slow comparison, the same code walked again beside another window manager).
function(vx_tests name)
  cmake_parse_arguments(A "SLOW;WAITS" "DIR" "DIRS;LIBS;USERS_CASES" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  set(dir_objects)
  if(A_DIRS)
    set(srcs)
    foreach(d ${A_DIRS})
      file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
      if(NOT s)
        continue()
      endif()
      if(VX_UNITY)
        # A file with a definition of its own is never batched: under VX_UNITY each folder's
        # files compile in an object library of their own, where the folder is the library's
        # definition, with the program's folders, definitions and options otherwise.
        list(LENGTH dir_objects k)
        set(o ${name}_dir${k})
        add_library(${o} OBJECT ${s})
        set_target_properties(${o} PROPERTIES
          INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>"
          COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>;VX_TEST_SOURCE_DIR=\"${d}\""
          COMPILE_OPTIONS "$<TARGET_PROPERTY:${name},COMPILE_OPTIONS>")
        if(VX_TEST_PCH)
          target_precompile_headers(${o} REUSE_FROM vx_test_pch)
        endif()
        target_link_libraries(${o} PRIVATE ${A_LIBS} GTest::gtest)
        list(APPEND dir_objects ${o})
        list(APPEND srcs $<TARGET_OBJECTS:${o}>)
      else()
        set_property(SOURCE ${s} APPEND PROPERTY COMPILE_DEFINITIONS VX_TEST_SOURCE_DIR="${d}")
        list(APPEND srcs ${s})
      endif()
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    VX_DIR_OBJECTS "${dir_objects}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT A_DIRS)
    target_compile_definitions(${name} PRIVATE VX_TEST_SOURCE_DIR="${A_DIR}")
  endif()
  target_compile_definitions(${name} PRIVATE VX_ENGINE_DIR="${VX_ENGINE_DIR}"
    VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The helpers every layer's tests share (temporary folders, processor time), below the engine.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/os/testsupport)
  vx_test_flags(${name})
  # GoogleTest's assertions are if-else statements: one as the body of an unbraced if runs as
  # it reads, which the dangling-else warning cannot see.
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  # GoogleTest and the standard headers the tests share are a third of each test file's
  # compile: parse them once per build.
  vx_reuse_test_pch(${name})
  vx_tests_registered(${name} registered)
  if(NOT registered)
    set_target_properties(${name} ${dir_objects} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  # Every temporary folder of a run goes under the build tree (GoogleTest's own through
  # TEST_TMPDIR), which test.sh empties before each run.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testtmp)
  set(env "VX_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;TEST_TMPDIR=${CMAKE_BINARY_DIR}/testtmp")
  set(jobs ${VX_TEST_BUSY})
  if(A_WAITS AND NOT VX_SANITIZE)
    set(jobs 1)
  endif()
  if(VX_TEST_SHARD GREATER 0)
    # The cases in shards (cmake/VxTestShards.cmake), listed once the program is built.
    set(list ${CMAKE_CURRENT_BINARY_DIR}/${name}_shards.cmake)
    string(REPLACE ";" "|" env_arg "${env}")
    # Below the fuzz targets' cost (vx_fuzzers), above every other entry's.
    set(cost 0)
    set(shard ${VX_TEST_SHARD})
    if(A_SLOW)
      set(cost 500)
      # A start is small beside such cases; on many jobs a shard of 25 of them ended the
      # sanitizer run alone, a minute after the rest.
      math(EXPR shard "(${VX_TEST_SHARD} + 2) / 3")
    endif()
    set(filter "")
    if(A_USERS_CASES AND VX_TESTS STREQUAL "sanitizer")
      if(NOT name IN_LIST VX_TESTS_BOTH_BUILDS)
        message(FATAL_ERROR "${name}: USERS_CASES only for a program both builds run (VX_TESTS_BOTH_BUILDS)")
      endif()
      string(REPLACE ";" ":" filter "-${A_USERS_CASES}")
    endif()
    add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${list}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DLAUNCHER=${VX_TEST_HOME} -DFILTER=${filter}
        -DRUNNER=${PROJECT_SOURCE_DIR}/cmake/vx_run_shard.py
        -DNAME=${name} -DSHARD=${shard} -DCOST=${cost} -DJOBS=${jobs} -DOUT=${list} "-DENV=${env_arg}"
        -P ${PROJECT_SOURCE_DIR}/cmake/VxTestShards.cmake VERBATIM)
    set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(WRITE ${include} "if(EXISTS [=[${list}]=])\n  include([=[${list}]=])\nelse()\n"
      "  add_test([=[${name}_NOT_BUILT]=] [=[${name}_NOT_BUILT]=])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    return()
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${VX_TEST_HOME})
  # The discovered tests' properties arrive as one flat list: the list-valued ENVIRONMENT last.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES PROCESSORS ${jobs} ENVIRONMENT "${env}")
endfunction()

# vx_fuzzers([PREFIX <p>] [PROGRAM <name>] [SOURCES <files...>] [EXTRA <files...>]
#            [LIBS <libs...>] [CORPUS <dirs...>] [MAX_LEN <n>] [TIMEOUT <s>] [INTERNALS]):
# one libFuzzer harness per source (default fuzz/*.cpp), registered with CTest as <p><file name>
# (default prefix fuzz_) and run for a bounded count and time (VX_FUZZ_RUNS inputs or
# VX_FUZZ_SECONDS, whichever ends first), with <CORPUS>/<file name>/ and the caller's ${fuzz_seeds_<file name>} folders as seeds when present; ${fuzz_runs_<file name>}
# lowers the count for a harness whose every run is slow. EXTRA sources are built
# into every program; INTERNALS links the core's objects (vx_core_internals).
# With PROGRAM the harnesses share one program, which runs the harness named by the link it is
# started through: programs carrying the core's objects are tens of megabytes each.
function(vx_fuzzers)
  cmake_parse_arguments(A "INTERNALS" "PREFIX;PROGRAM;MAX_LEN;TIMEOUT" "SOURCES;EXTRA;LIBS;CORPUS" ${ARGN})
  if(NOT VX_FUZZ)
    return()
  endif()
  if(NOT A_PREFIX)
    set(A_PREFIX fuzz_)
  endif()
  if("SOURCES" IN_LIST A_KEYWORDS_MISSING_VALUES)
    return()
  elseif(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  endif()
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
  endif()
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 65536)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 10)
  endif()
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  # A harness only hands the input to the code under test, which keeps its optimisation: the
  # harness's own file compiles unoptimised, as a test's does, a fifth faster.
  set_property(SOURCE ${A_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -O0)
  # Scanner enumeration reaches SANE: an empty backend list keeps the machine's devices (slow
  # to probe, and leaking at their exit) out of the runs.
  file(WRITE ${fuzz_dir}/sane-none/dll.conf "")
  set(programs)
  if(A_PROGRAM)
    set(decls)
    set(rows)
    foreach(src ${A_SOURCES})
      get_filename_component(n ${src} NAME_WE)
      string(MAKE_C_IDENTIFIER ${n} id)
      set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS "LLVMFuzzerTestOneInput=vx_fuzz_one_${id}")
      string(APPEND decls "int vx_fuzz_one_${id}(const uint8_t* data, size_t size);\n")
      string(APPEND rows "    {\"${A_PREFIX}${n}\", vx_fuzz_one_${id}},\n")
    endforeach()
    set(dispatch ${CMAKE_CURRENT_BINARY_DIR}/${A_PROGRAM}_dispatch.cpp)
    file(CONFIGURE OUTPUT ${dispatch} @ONLY CONTENT [=[
// Generated by vx_fuzzers(): the harness to run is the name the program was started through.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
@decls@}

namespace {
struct Harness {
    const char* name;
    int (*one)(const uint8_t*, size_t);
};
const Harness harnesses[] = {
@rows@};
const Harness* chosen = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    const char* self = std::strrchr((*argv)[0], '/');
    self = self ? self + 1 : (*argv)[0];
    for (const Harness& h : harnesses)
        if (std::strcmp(h.name, self) == 0) chosen = &h;
    if (!chosen) {
        std::fprintf(stderr, "%s: start this program as one of:", self);
        for (const Harness& h : harnesses) std::fprintf(stderr, " %s", h.name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return chosen->one(data, size);
}
]=])
    add_executable(${A_PROGRAM} ${dispatch} ${A_SOURCES} ${A_EXTRA})
    list(APPEND programs ${A_PROGRAM})
  endif()
  # The EXTRA sources of several harnesses compile once, with the first harness's folders and
  # definitions (read when the build is generated, so settings made after this call count).
  set(extra ${A_EXTRA})
  set(extra_objects)
  list(LENGTH A_SOURCES nsources)
  if(A_EXTRA AND NOT A_PROGRAM AND NOT A_INTERNALS AND nsources GREATER 1)
    list(GET A_SOURCES 0 first)
    get_filename_component(first ${first} NAME_WE)
    set(first ${A_PREFIX}${first})
    set(extra_objects ${A_PREFIX}extra_objects)
    add_library(${extra_objects} OBJECT ${A_EXTRA})
    target_link_libraries(${extra_objects} PRIVATE ${A_LIBS})
    target_compile_options(${extra_objects} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${extra_objects} PROPERTIES
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${first},INCLUDE_DIRECTORIES>"
      COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${first},COMPILE_DEFINITIONS>")
    set(extra)
  endif()
  foreach(src ${A_SOURCES})
    get_filename_component(n ${src} NAME_WE)
    set(t ${A_PREFIX}${n})
    if(A_PROGRAM)
      add_custom_command(TARGET ${A_PROGRAM} POST_BUILD
        COMMAND ln -sfn $<TARGET_FILE_NAME:${A_PROGRAM}> ${fuzz_dir}/${t} VERBATIM)
      set_property(GLOBAL PROPERTY vx_fuzz_program_${t} ${A_PROGRAM})
    else()
      add_executable(${t} ${src} ${extra})
      list(APPEND programs ${t})
      set_property(GLOBAL PROPERTY vx_fuzz_program_${t} ${t})
    endif()
    # libFuzzer writes new inputs into its first folder: keep that one in the build tree.
    string(REGEX REPLACE "^fuzz_" "" w ${t})
    set(work ${fuzz_dir}/work_${w})
    file(MAKE_DIRECTORY ${work} ${CMAKE_BINARY_DIR}/testtmp)
    set(seeds)
    set(corpora)
    foreach(c ${A_CORPUS})
      list(APPEND corpora ${c}/${n})
    endforeach()
    foreach(dir ${corpora} ${fuzz_seeds_${n}})
      if(EXISTS ${dir})
        list(APPEND seeds ${dir})
      endif()
    endforeach()
    set(runs ${VX_FUZZ_RUNS})
    if(fuzz_runs_${n} AND fuzz_runs_${n} LESS runs)
      set(runs ${fuzz_runs_${n}})
    endif()
    # The time limit is the fuzz pass's budget shared out (top-level CMakeLists.txt).
    add_test(NAME ${t} COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/vx_run_fuzz.py
      $<TARGET_PROPERTY:vx_fuzz_budget,VX_FUZZ_EACH> ${VX_TEST_HOME} ${fuzz_dir}/${t} -runs=${runs}
      -max_total_time=$<TARGET_PROPERTY:vx_fuzz_budget,VX_FUZZ_WHOLE>
      -seed=${VX_FUZZ_SEED} -max_len=${A_MAX_LEN} -timeout=${A_TIMEOUT} -rss_limit_mb=2048 ${work} ${seeds})
    # A fuzz run is among the longest tests: a high cost starts it early under ctest -j even
    # before ctest has timings of its own.
    # The suppressions name faults inside the system's own libraries only (the file says which).
    set_property(GLOBAL APPEND PROPERTY vx_fuzz_tests ${t})
    set_tests_properties(${t} PROPERTIES LABELS fuzz TIMEOUT 300 COST 1000 PROCESSORS ${VX_TEST_BUSY}
      ENVIRONMENT "VX_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;TMPDIR=${CMAKE_BINARY_DIR}/testtmp;SANE_CONFIG_DIR=${fuzz_dir}/sane-none;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/asan_suppressions.txt")
  endforeach()
  vx_fuzz_keep_loaded_objects()
  if(VX_TEST_PCH)
    vx_fuzz_pch_owner()
    # The precompiled headers serve the unoptimised harness files alone: the optimised ones
    # beside them compile as they are, each alone (a batch is a source of its own, which
    # would take the headers).
    set(own ${extra})
    if(A_PROGRAM)
      list(APPEND own ${dispatch})
    endif()
    if(own)
      set_source_files_properties(${own} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  foreach(p ${programs})
    set_target_properties(${p} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${fuzz_dir})
    target_compile_options(${p} PRIVATE -fsanitize=fuzzer)
    if(VX_TEST_PCH)
      target_precompile_headers(${p} REUSE_FROM vx_fuzz_pch)
      target_compile_options(${p} PRIVATE -fPIC "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    target_link_options(${p} PRIVATE -fsanitize=fuzzer -Wl,--export-dynamic-symbol=dlclose)
    target_link_libraries(${p} PRIVATE vx_fuzz_keep_loaded ${extra_objects} ${A_LIBS})
    target_include_directories(${p} PRIVATE ${PROJECT_SOURCE_DIR}/os/testsupport)
    # The engine's helpers are above the os/ layer: its own targets do without them.
    if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/os(/|$)")
      target_include_directories(${p} PRIVATE ${PROJECT_SOURCE_DIR}/engine/core/testsupport)
    endif()
    if(A_INTERNALS)
      vx_core_internals(${p})
    endif()
  endforeach()
endfunction()

# vx_fuzz_keep_loaded_objects(): the fuzz programs' shared library keeper, compiled once.
function(vx_fuzz_keep_loaded_objects)
  if(TARGET vx_fuzz_keep_loaded)
    return()
  endif()
  set(src ${PROJECT_SOURCE_DIR}/engine/core/testsupport/fuzz_keep_loaded.cpp)
  add_library(vx_fuzz_keep_loaded OBJECT ${src})
  target_compile_options(vx_fuzz_keep_loaded PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(vx_fuzz_keep_loaded PRIVATE "VX_FUZZ_KEEP_DIR=\"${CMAKE_BINARY_DIR}\"")
endfunction()

# vx_fuzz_program_of(<harness test name> <out var>): the program that runs a harness, for
# settings that only some harnesses need; empty when the harness is not built.
function(vx_fuzz_program_of t out)
  get_property(p GLOBAL PROPERTY vx_fuzz_program_${t})
  set(${out} ${p} PARENT_SCOPE)
endfunction()

# vx_idlgen(<library> <table>): the type library of a table (<lib>.idl.tsv) as C++ written by
# tools/idlgen into the build tree (<lib>.h, <lib>.cpp), compiled once into the object
# library <library>, which its users link (its header's folder comes with it). Further arguments
# are the tables it takes enumerations from ('uses' rows).
function(vx_idlgen library table)
  get_filename_component(name ${table} NAME)
  string(REGEX REPLACE "\\.idl\\.tsv$" "" base ${name})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/idlgen)
  add_custom_command(OUTPUT ${out}/${base}.h ${out}/${base}.cpp
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/idlgen/idlgen.py ${table} ${out}
    DEPENDS ${table} ${ARGN} ${PROJECT_SOURCE_DIR}/tools/idlgen/idlgen.py
    COMMENT "idlgen ${name}" VERBATIM)
  add_library(${library} OBJECT ${out}/${base}.h ${out}/${base}.cpp)
  set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${library} PUBLIC ${out})
  target_link_libraries(${library} PUBLIC vxos)
endfunction()

# vx_no_stray_sources(<dirs...>): these folders hold module folders only; a source, test or fuzz
# target left directly in one (or in its old tests/, bench/ or fuzz/) would silently not build.
function(vx_no_stray_sources)
  foreach(d ${ARGN})
    file(GLOB stray CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c ${d}/*.h ${d}/*.inc
      ${d}/tests/*.cpp ${d}/tests/*.h ${d}/bench/*.cpp ${d}/fuzz/*.cpp ${d}/fuzz/*.h)
    if(stray)
      message(FATAL_ERROR "Files outside a module folder of ${d} (move them into the module's folder): ${stray}")
    endif()
  endforeach()
endfunction()
