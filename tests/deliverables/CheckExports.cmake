cmake_minimum_required(VERSION 3.22)
# Fails unless LIBRARY defines exactly the three entry points of a Linux VST3 module in its
# dynamic symbol table.
execute_process(COMMAND "${NM}" -D --defined-only --format=just-symbols "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" symbols "${symbols}")
list(SORT symbols)
set(expected GetPluginFactory ModuleEntry ModuleExit)
if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "exported: ${symbols}\nexpected: ${expected}")
endif()
message(STATUS "exported: ${symbols}")
