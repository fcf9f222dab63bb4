# Build helpers shared by every folder: one library target per folder, one
# test program per test folder, fuzz targets that also run briefly under CTest.

find_package(PkgConfig REQUIRED)

set(TALVORA_WARNINGS -Wall -Wextra)
if(TALVORA_WERROR)
  list(APPEND TALVORA_WARNINGS -Werror)
endif()

# Every test runs in São Paulo time (the test mains also set it, and the screen
# tests' main the offscreen platform); sanitizer defaults come from
# tests/support/sanitizer_defaults.cpp, built into every test program.
set(TALVORA_TEST_ENV "TZ=America/Sao_Paulo")
set(TALVORA_SANITIZER_DEFAULTS ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)

# The fuzz build (clang only) is the sanitized build with every target compiled for
# libFuzzer's coverage: the libraries under test report the paths an input takes,
# not only the harness, so the fuzzer can steer into them. scripts/fuzz.sh builds
# it in its own folder and runs the targets for as long as asked.
option(TALVORA_FUZZ "Instrument every target for libFuzzer (clang; implies TALVORA_SANITIZE)" OFF)
if(TALVORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TALVORA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  set(TALVORA_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TALVORA_SANITIZE)
  # The sanitized build is the test build. -O1 keeps the instrumented code quick
  # enough at run time and compiles in a fraction of -O2's time; -g1 keeps the line
  # tables the sanitizer reports need without full debug information, whose variable
  # tracking dominated the long test functions.
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_${lang}_FLAGS_DEBUG "-O0 -g1")
  endforeach()
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# mold links the large sanitized test programs several times faster than ld.bfd.
find_program(TALVORA_MOLD mold)
if(TALVORA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Unity builds compile several sources of a target as one translation unit: the
# heavy headers (the document tree, GoogleTest, Qt) are parsed once per batch
# instead of once per file. File-local names must therefore differ between the
# sources of one target.
option(TALVORA_UNITY "Compile each target in unity batches" ON)
if(TALVORA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# talvora_library(<target> [DEPS <targets and libraries>...] [EXCLUDE <file names>...])
# Compiles every .cpp of the current folder (not its subfolders).
function(talvora_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Each test program runs whole in a few processes (gtest shards) instead of one
# process per case: what a program's tests share (the embedded engine's start, a
# database made by the assistant, a PostgreSQL server, a QApplication) is paid
# once per shard. Run one case with `<program> --gtest_filter=Suite.Case`.
set(TALVORA_TEST_SHARDS 2 CACHE STRING "Processes each test program is split into under CTest")

# talvora_test(<target> [DEPS ...] [SOURCES ...] [QT] [SHARDS n])
# One test program from every *_test.cpp of the current folder, run by CTest.
function(talvora_test name)
  cmake_parse_arguments(ARG "QT" "SHARDS" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${srcs} ${ARG_SOURCES} ${TALVORA_SANITIZER_DEFAULTS})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  if(TALVORA_SANITIZE)
    # Test code is long straight-line assertions: optimising it costs most of the
    # build and buys nothing; the code under test keeps -O1.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} talvora_test_support_qt GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} talvora_test_support GTest::gtest GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE
    TALVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TALVORA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TALVORA_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/schemas/nfe-4.00")
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS ${TALVORA_TEST_SHARDS})
  endif()
  math(EXPR ultimo "${ARG_SHARDS} - 1")
  foreach(i RANGE ${ultimo})
    add_test(NAME ${name}.${i} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/executar_shard.sh $<TARGET_FILE:${name}>
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    # GTEST_BRIEF keeps a failing shard's output to its failures. The time-out only
    # catches a hang: a shard of a large program takes minutes on a busy machine, and
    # its runner may run it up to four times when the leak checker fails.
    set_tests_properties(${name}.${i} PROPERTIES ENVIRONMENT
      "${TALVORA_TEST_ENV};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i};GTEST_BRIEF=1" TIMEOUT 3600)
  endforeach()
endfunction()

# talvora_fuzz(<target> <source> [DEPS ...] [SEEDS <files>...] [RUNS n])
# With clang the target is a libFuzzer program; with any other compiler it links a
# small driver of ours that feeds seeded random and mutated inputs. Either way CTest
# runs it briefly: a fixed number of inputs (RUNS, 20,000 unless a target's inputs
# are costly) from the stored seeds, so a busy machine makes it slower, never
# different. The fuzz build (TALVORA_FUZZ) runs it for as long as wanted
# (scripts/fuzz.sh), from fuzz/<target>.txt in the build folder: the program's
# path on its first line, then its seeds.
function(talvora_fuzz name source)
  cmake_parse_arguments(ARG "" "RUNS" "DEPS;SEEDS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(${name} ${source} ${TALVORA_SANITIZER_DEFAULTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(seeds)
    if(ARG_SEEDS)
      list(JOIN ARG_SEEDS "," seeds)
      set(seeds -seed_inputs=${seeds})
    endif()
    add_test(NAME ${name}.short_run COMMAND ${name} -runs=${ARG_RUNS} -seed=1 ${seeds})
  else()
    target_link_libraries(${name} PRIVATE talvora_fuzz_driver)
    add_test(NAME ${name}.short_run COMMAND ${name} ${ARG_RUNS} ${ARG_SEEDS})
  endif()
  # The run count bounds the work; the time-out only catches a hang, at a limit no
  # loaded machine reaches with the sanitizers on.
  set_tests_properties(${name}.short_run PROPERTIES ENVIRONMENT "${TALVORA_TEST_ENV}" TIMEOUT 3600)
  if(TALVORA_FUZZ)
    list(JOIN ARG_SEEDS "\n" seed_lines)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/${name}.txt CONTENT "$<TARGET_FILE:${name}>\n${seed_lines}\n")
  endif()
endfunction()

# talvora_bench(<target> <sources...> DEPS ...): a timing program under bench/.
function(talvora_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# talvora_beside(<target> <source folder> <name>)
# Copies a folder of the project into <name> beside the target's program, again
# whenever one of its files changes.
function(talvora_beside target origem nome)
  file(GLOB_RECURSE arquivos CONFIGURE_DEPENDS ${origem}/*)
  set(destino ${CMAKE_CURRENT_BINARY_DIR}/${nome})
  add_custom_command(OUTPUT ${destino}/.copiados
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${destino}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${origem} ${destino}
    COMMAND ${CMAKE_COMMAND} -E touch ${destino}/.copiados
    DEPENDS ${arquivos}
    COMMENT "${nome} beside ${target}")
  add_custom_target(${target}_${nome} DEPENDS ${destino}/.copiados)
  add_dependencies(${target} ${target}_${nome})
endfunction()

# talvora_schemas(<target>)
# Puts the authority's schema package (schemas/nfe-4.00) in "Schemas" beside
# the target's program: where the program looks when the schema folder setting
# is empty.
function(talvora_schemas target)
  talvora_beside(${target} ${PROJECT_SOURCE_DIR}/schemas/nfe-4.00 Schemas)
endfunction()

# talvora_primeira_partida(<target>)
# Puts the first-start files (scripts/first-start: the states, the
# municipalities and the report layouts) in "PrimeiraPartida" beside the
# target's program: the program copies them into a Talvora folder that lacks
# them at its start.
function(talvora_primeira_partida target)
  talvora_beside(${target} ${PROJECT_SOURCE_DIR}/scripts/first-start PrimeiraPartida)
endfunction()
