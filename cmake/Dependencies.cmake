# Every dependency comes from Debian's packages (tools/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(glm REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED) # the saved board is compressed
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# The image and font decoders, as sandpaper_stb. The fuzz build compiles them from Debian's headers
# with its instrumentation and sanitizers, so the fuzzers see inside them; every other build links
# Debian's library.
if(SANDPAPER_FUZZ)
    add_library(sandpaper_stb STATIC ${PROJECT_SOURCE_DIR}/fuzz/StbImplementation.cpp)
    target_include_directories(sandpaper_stb SYSTEM PUBLIC ${STB_INCLUDE_DIRS})
else()
    add_library(sandpaper_stb INTERFACE)
    target_link_libraries(sandpaper_stb INTERFACE PkgConfig::STB)
endif()
