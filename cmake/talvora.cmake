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

if(TALVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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

# talvora_test(<target> [DEPS ...] [SOURCES ...] [QT])
# One test program from every *_test.cpp of the current folder, discovered by CTest.
function(talvora_test name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${srcs} ${ARG_SOURCES} ${TALVORA_SANITIZER_DEFAULTS})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} talvora_test_support_qt GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} talvora_test_support GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE
    TALVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TALVORA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TALVORA_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/../shared/schemas/nfe-4.00")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "${TALVORA_TEST_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# talvora_fuzz(<target> <source> [DEPS ...] [SEEDS <files>...])
# With clang the target is a libFuzzer program; with any other compiler it links a
# small driver of ours that feeds seeded random and mutated inputs. Either way CTest
# runs it briefly; the clang build can run it for as long as wanted.
function(talvora_fuzz name source)
  cmake_parse_arguments(ARG "" "" "DEPS;SEEDS" ${ARGN})
  add_executable(${name} ${source} ${TALVORA_SANITIZER_DEFAULTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}.short_run COMMAND ${name} -runs=20000 -seed=1)
  else()
    target_link_libraries(${name} PRIVATE talvora_fuzz_driver)
    add_test(NAME ${name}.short_run COMMAND ${name} 20000 ${ARG_SEEDS})
  endif()
  set_tests_properties(${name}.short_run PROPERTIES ENVIRONMENT "${TALVORA_TEST_ENV}" TIMEOUT 300)
endfunction()

# talvora_bench(<target> <sources...> DEPS ...): a timing program under bench/.
function(talvora_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${TALVORA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
