# Warnings and sanitizer flags for the project's own targets only, so that
# third-party headers and generated code never break the build.
option(VELMORA_WERROR "Treat warnings as errors" OFF)

function(velmora_target_warnings target)
    # Designated initializers leave fields at their defaults on purpose.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    if(VELMORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A static library of this project: warnings on, include root of the tree.
function(velmora_library target)
    add_library(${target} STATIC ${ARGN})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    velmora_target_warnings(${target})
endfunction()

function(velmora_executable target)
    add_executable(${target} ${ARGN})
    velmora_target_warnings(${target})
endfunction()

# One GoogleTest executable per source folder, with the shared test main.
function(velmora_test target)
    add_executable(${target} ${ARGN})
    velmora_target_warnings(${target})
    target_link_libraries(${target} PRIVATE velmora_test_support)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

function(velmora_bench target)
    add_executable(${target} ${ARGN})
    velmora_target_warnings(${target})
    target_link_libraries(${target} PRIVATE benchmark::benchmark)
endfunction()

# Puts the version text into the ELF section ".fileversion" of an executable.
function(velmora_embed_file_version target version)
    set(VELMORA_FILE_VERSION "${version}")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_fileversion.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/fileversion.cpp.in" "${out}" @ONLY)
    target_sources(${target} PRIVATE "${out}")
endfunction()
