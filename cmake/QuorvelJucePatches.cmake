# Faults in Debian's JUCE that reach our users are fixed by patches of our own. Each configure
# copies the affected JUCE files from the installed modules into the build tree, applies every
# patch in cmake/juce-patches/ to the copy in the order of their names (each builds on those
# before it, hence the number in front), and points JUCE's targets at the patched files. The
# installed JUCE stays untouched, and a patch that no longer applies stops the configure.
#
# A module whose own compile unit includes a patched file is copied whole: its .cpp includes its
# parts by relative paths, which then all resolve inside the copy.
#
# The copy is made in a staging folder first; files whose content did not change keep their
# time stamps in the folder the build uses, so a reconfigure does not recompile the wrappers.

set(QUORVEL_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/juce-patches")

function(quorvel_apply_juce_patches)
    find_program(QUORVEL_PATCH_PROGRAM patch)
    if(NOT QUORVEL_PATCH_PROGRAM)
        message(FATAL_ERROR "JUCE patches: the 'patch' program is needed to patch JUCE's plug-in wrappers")
    endif()

    set(pristine "${JUCE_MODULES_DIR}")
    set(staging "${PROJECT_BINARY_DIR}/juce-patched-staging")
    set(patched "${PROJECT_BINARY_DIR}/juce-patched")

    # The files the patches change, as paths below the modules folder. The patched files
    # include their neighbours through the module include path, so only these are copied.
    set(copied_files
        juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
        juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        juce_audio_processors/format_types/juce_VST3Common.h
        juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h)
    # The modules copied whole: the Linux run loop and the X11 window system.
    set(copied_modules
        juce_events
        juce_gui_basics)

    file(REMOVE_RECURSE "${staging}")
    foreach(relative IN LISTS copied_files)
        get_filename_component(folder "${staging}/${relative}" DIRECTORY)
        file(COPY "${pristine}/${relative}" DESTINATION "${folder}")
    endforeach()
    foreach(module IN LISTS copied_modules)
        file(COPY "${pristine}/${module}" DESTINATION "${staging}")
    endforeach()

    file(GLOB patches "${QUORVEL_JUCE_PATCH_DIR}/*.patch")
    list(SORT patches)
    foreach(patch_file IN LISTS patches)
        execute_process(
            COMMAND "${QUORVEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -p1 -d "${staging}" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "JUCE patches: ${patch_file} no longer applies to the JUCE in "
                                "${pristine} (JUCE ${JUCE_VERSION}). Update the patch for this "
                                "JUCE version.\n${output}")
        endif()
        message(STATUS "JUCE patches: applied ${patch_file}")
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    file(GLOB_RECURSE staged RELATIVE "${staging}" "${staging}/*")
    foreach(relative IN LISTS staged)
        get_filename_component(folder "${patched}/${relative}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${staging}/${relative}" "${patched}/${relative}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${staging}")

    # The VST3 wrapper is compiled from the copy.
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set(wrapper_source juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
    list(FIND sources "${pristine}/${wrapper_source}" wrapper_index)
    if(wrapper_index LESS 0)
        message(FATAL_ERROR "JUCE patches: JUCE's VST3 target does not compile ${wrapper_source}")
    endif()
    list(REMOVE_AT sources ${wrapper_index})
    list(INSERT sources ${wrapper_index} "${patched}/${wrapper_source}")
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${sources}")
    message(STATUS "JUCE patches: the VST3 wrapper is built from ${patched}")

    # So are the copied modules, wherever a target compiles them.
    foreach(module IN LISTS copied_modules)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${pristine}/${module}/" "${patched}/${module}/")
        if(NOT "${patched}/${module}/${module}.cpp" IN_LIST sources)
            message(FATAL_ERROR "JUCE patches: JUCE's ${module} target does not compile ${module}.cpp")
        endif()
        set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
        message(STATUS "JUCE patches: ${module} is built from ${patched}/${module}")
    endforeach()

    # The standalone program's own application includes the standalone window's header; its
    # target puts this folder first on its include path.
    set(QUORVEL_JUCE_PATCHED_DIR "${patched}" PARENT_SCOPE)
endfunction()
