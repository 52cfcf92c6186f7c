# Shared settings for every target of ours: warnings, sanitizers, include root.

if(SANDPAPER_SANITIZE)
    list(JOIN SANDPAPER_SANITIZE "," _sanitizers)
    add_compile_options(-fsanitize=${_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${_sanitizers})
endif()

# Applies our warning set and include root to one of our own targets (never to third-party code).
function(sandpaper_target target)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        return()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wold-style-cast -Woverloaded-virtual
                                             -Wmissing-declarations)
    if(SANDPAPER_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # The same bits on every machine from the same build: a fused multiply-add rounds once where
    # two operations round twice, and whether the compiler fuses depends on the target.
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
    if(SANDPAPER_ASSERTS OR CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_definitions(${target} PUBLIC SANDPAPER_ASSERTS=1)
    endif()
endfunction()

# Declares a library of ours from its sources: sandpaper_library(name SOURCES ... LINKS ...).
function(sandpaper_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    sandpaper_target(${name})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# Declares one GoogleTest binary registered with CTest: sandpaper_test(name SOURCES ... LINKS ...).
function(sandpaper_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    sandpaper_target(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} own_data_folders GTest::gtest GTest::gmock
                                          GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        SANDPAPER_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        SANDPAPER_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SANDPAPER_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()

# Declares one Google Benchmark binary (kept out of CTest).
function(sandpaper_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    sandpaper_target(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
endfunction()

include(GoogleTest)
