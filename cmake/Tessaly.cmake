# Helpers shared by the folder CMakeLists.

# tessaly_library(NAME DEPS...): a static library from every .cpp in the calling folder,
# linking publicly to DEPS. Sources are globbed so a new file needs no edit here.
# The project root is the include root: code includes "base/maths.h", "physics/phys2d.h".
function(tessaly_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tessaly_tests(FOLDER DEPS...): one GoogleTest executable test_FOLDER from every .cpp in
# the calling folder, registered with CTest. Tests run with the project root as working
# directory so they find scn/ and ../shared/testdata.
function(tessaly_tests folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${folder} ${srcs})
  target_link_libraries(test_${folder} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${folder} PRIVATE
    TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSALY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${folder}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${folder})
endfunction()

# tessaly_bench(NAME DEPS...): a Google Benchmark executable bench_NAME from every .cpp in
# the calling folder.
function(tessaly_bench name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${srcs})
  target_link_libraries(bench_${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_${name} PRIVATE TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# tessaly_fuzzers(DEPS...): one libFuzzer target per fuzz_NAME.cpp in the calling folder,
# named fuzz_NAME (TESSALY_FUZZ builds only). Seeds for it live in fuzz/seeds/NAME/.
function(tessaly_fuzzers)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${ARGN})
    target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()

# Adds tests/<folder> or bench/<folder> when it exists.
function(tessaly_optional_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
