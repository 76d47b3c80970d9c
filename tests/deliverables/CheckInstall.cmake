cmake_minimum_required(VERSION 3.22)
# Installs the build tree BUILD_DIR into a fresh prefix PREFIX and checks the layout that Linux
# desktops and VST3 hosts expect: the program, the VST3 bundle, the desktop entry and its icons.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()

set(missing)
foreach(path IN ITEMS
        bin/Quorvel
        lib/vst3/Quorvel.vst3/Contents/x86_64-linux/Quorvel.so
        share/applications/quorvel.desktop
        share/icons/hicolor/16x16/apps/quorvel.png
        share/icons/hicolor/32x32/apps/quorvel.png
        share/icons/hicolor/48x48/apps/quorvel.png
        share/icons/hicolor/256x256/apps/quorvel.png)
    if(NOT EXISTS "${PREFIX}/${path}")
        list(APPEND missing "${path}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "not installed: ${missing}")
endif()

# Each icon is the size its folder says: the PNG header holds width and height big-endian.
foreach(size IN ITEMS 16 32 48 256)
    file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/quorvel.png" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "icon of ${size}x${size} is ${width}x${height}")
    endif()
endforeach()

set(desktop_entry "${PREFIX}/share/applications/quorvel.desktop")
if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate is missing (package desktop-file-utils, scripts/install-deps)")
endif()
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop_entry}"
                RESULT_VARIABLE result OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
if(NOT result EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${complaints}")
endif()

# Icon names the theme icon installed above, which desktops find in the prefix's hicolor theme.
file(STRINGS "${desktop_entry}" entry)
foreach(line IN ITEMS "[Desktop Entry]" "Type=Application" "Name=Quorvel" "Icon=quorvel" "StartupWMClass=Quorvel")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "desktop entry lacks '${line}'")
    endif()
endforeach()

# Exec names the installed program by its full path, which a desktop starts whatever PATH holds.
# The prefix has a space, so the path must be quoted.
list(FILTER entry INCLUDE REGEX "^Exec=")
string(REGEX REPLACE "^Exec=" "" exec "${entry}")
if(NOT exec STREQUAL "\"${PREFIX}/bin/Quorvel\"")
    message(FATAL_ERROR "desktop entry starts '${exec}', not the installed program \"${PREFIX}/bin/Quorvel\"")
endif()
execute_process(COMMAND test -x "${PREFIX}/bin/Quorvel" RESULT_VARIABLE not_executable)
if(not_executable)
    message(FATAL_ERROR "the desktop entry's program ${PREFIX}/bin/Quorvel is not executable")
endif()

file(REMOVE_RECURSE "${PREFIX}")
