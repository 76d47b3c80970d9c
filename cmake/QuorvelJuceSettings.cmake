# How the project compiles JUCE, in one INTERFACE target: the plug-in's shared code links it
# publicly (so the tests that link the shared code see the same settings), and the test programs
# that compile JUCE's modules themselves link it too. JUCE's headers declare different classes
# under different settings, so every file that includes them must see the same list.

add_library(quorvel_juce_settings INTERFACE)
target_compile_definitions(quorvel_juce_settings INTERFACE
    # Debian's JUCE ships without the web browser's, curl's, FLAC's, Ogg's and VST2's headers.
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    # Modal loops stay available as they were in the framework version the editor was designed
    # for: the product itself only uses asynchronous menus, but the tests pump the message loop
    # with them.
    JUCE_MODAL_LOOPS_PERMITTED=1)
target_link_libraries(quorvel_juce_settings INTERFACE juce::juce_recommended_config_flags)

# GCC 12 reports false dangling pointers in JUCE's ListenerList wherever its code is compiled.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(quorvel_juce_settings INTERFACE -Wno-dangling-pointer)
endif()
