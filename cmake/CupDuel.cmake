# Helpers shared by every module folder.
#
#   cupduel_module(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#     One static library per module. The repository root is the include root, so headers are
#     included as "engine/core/game_object.h".
#   cupduel_test(<target> SOURCES ... DEPS ...)
#     One GoogleTest binary per module, registered with CTest.
#   cupduel_bench(<target> SOURCES ... DEPS ...)

set(CUPDUEL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
# GCC 12 warns falsely about overlapping copies inside std::string once it optimises (its bug
# 105329); every Release build of ours tripped it. Unoptimised builds keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND CUPDUEL_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
# CI builds with warnings as errors, so a new warning fails the build.
option(CUPDUEL_WERROR "Treat compiler warnings as errors" OFF)
if(CUPDUEL_WERROR)
  list(APPEND CUPDUEL_WARNINGS -Werror)
endif()

function(cupduel_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${CUPDUEL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(cupduel_test target)
  if(NOT CUPDUEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${CUPDUEL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE CUPDUEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

function(cupduel_bench target)
  if(NOT CUPDUEL_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${CUPDUEL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
