# Programs that load the built plug-in as a host loads it, through the VST3 SDK's own interface
# headers and the raw host in tests/deliverables, with nothing of JUCE on their side: the tests of
# both platforms, the MIDI benchmark and the state fuzzer.

# Gives a program the SDK's interface basics, the raw host with its interface ids, and the path of
# the plug-in binary to load, as the program will see that path when it runs.
function(quorvel_use_raw_vst3_host target plugin_path)
    set(sdk_dir "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    target_sources(${target} PRIVATE
        "${sdk_dir}/pluginterfaces/base/coreiids.cpp"
        "${sdk_dir}/pluginterfaces/base/funknown.cpp"
        "${PROJECT_SOURCE_DIR}/tests/deliverables/RawVst3Host.cpp")
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/deliverables")
    target_include_directories(${target} SYSTEM PRIVATE "${sdk_dir}")
    target_compile_definitions(${target} PRIVATE QUORVEL_VST3_BINARY="${plugin_path}")
    if(WIN32)
        # The SDK makes its ids through COM.
        target_link_libraries(${target} PRIVATE ole32)
    else()
        target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    endif()
    add_dependencies(${target} Quorvel_VST3)
endfunction()
