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

# Warnings for the project's own code (JUCE's sources are compiled without them).
function(quorvel_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion
                                                 -Wno-sign-conversion)
    endif()
endfunction()
