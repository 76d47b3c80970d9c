# Runs at install time (deliverables/CMakeLists.txt includes it from install(CODE), which sets the
# variables below): installs the desktop entry with the installed program's full path on its Exec
# line. Desktops search PATH for a bare program name, and a prefix's bin folder often is not on it
# (~/.local/bin on a fresh account, anything under /opt).
#   QUORVEL_ENTRY_TEMPLATE  the configured entry, with @QUORVEL_EXEC@ where the program goes
#   QUORVEL_PROGRAM         the program's full path in the install prefix, without DESTDIR
#   QUORVEL_ENTRY_DIR       the folder of the installed entry, without DESTDIR
#   QUORVEL_STAGING_DIR     a folder of the build tree for the finished entry

# The Exec value is a command line: a path with a character that the format reserves (a space,
# a quote, $ and the like) is quoted, with ", `, $ and \ escaped inside the quotes. The value is
# also a string whose own escaping doubles each backslash, and a literal % is written %%. A line
# break cannot be written at all.
if(QUORVEL_PROGRAM MATCHES "[\n\r]")
    message(FATAL_ERROR "desktop entry: the program's path '${QUORVEL_PROGRAM}' holds a line break")
endif()
set(exec "${QUORVEL_PROGRAM}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")

file(READ "${QUORVEL_ENTRY_TEMPLATE}" entry)
string(REPLACE "@QUORVEL_EXEC@" "${exec}" entry "${entry}")
file(WRITE "${QUORVEL_STAGING_DIR}/quorvel.desktop" "${entry}")
file(INSTALL "${QUORVEL_STAGING_DIR}/quorvel.desktop" DESTINATION "${QUORVEL_ENTRY_DIR}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
