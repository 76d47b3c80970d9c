# Compiler settings shared by every target of the project.

# The engine's arithmetic is defined in single precision with a fixed order of operations.
# Fused multiply-adds or value-changing optimisations would change its output between machines
# and optimisation levels, so contraction stays off and fast-math is never used.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffp-contract=off -fno-fast-math)
endif()

find_program(QUORVEL_CCACHE ccache)
if(QUORVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${QUORVEL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QUORVEL_CCACHE}")
endif()

# The repository's root: the project's own sources are the ones below it (and outside the build
# tree). Also right when another project, such as the Windows tree's Linux reference, includes
# this file.
get_filename_component(QUORVEL_REPOSITORY_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(QUORVEL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

# Gives the project's warnings to the target's own C++ sources: the ones in the repository and
# outside the build tree. JUCE's module sources, the VST3 SDK's and GoogleTest's, compiled in some
# of the same targets, lie outside the repository; the patched JUCE copy and generated code lie in
# the build tree. The options go on the source files rather than the target because the plug-in's
# shared-code target compiles both kinds. Calling it again for a target changes nothing.
function(quorvel_warnings target)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    get_target_property(target_folder ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|c)$")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${target_folder}")
        cmake_path(IS_PREFIX QUORVEL_REPOSITORY_ROOT "${path}" NORMALIZE in_repository)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build_tree)
        if(NOT in_repository OR in_build_tree)
            continue()
        endif()
        # A file that several targets of one folder compile gets the options once.
        get_source_file_property(options "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(NOT "-Wall" IN_LIST options)
            set_property(SOURCE "${path}" TARGET_DIRECTORY ${target}
                         APPEND PROPERTY COMPILE_OPTIONS ${QUORVEL_WARNING_FLAGS})
        endif()
    endforeach()
endfunction()

# Applies quorvel_warnings to every target defined in `directory` and the folders below it. The
# top-level project calls it once, after all targets exist, so that no source is left out.
function(quorvel_warnings_for_all_targets directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        quorvel_warnings(${target})
    endforeach()

    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        quorvel_warnings_for_all_targets("${subdirectory}")
    endforeach()
endfunction()
