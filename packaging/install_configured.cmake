# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs when installing (cmake --install, make install with DESTDIR, CPack), the one moment the
# install prefix is known. Makes and installs the desktop entry and the manual page, which name
# the installed program by its full path: the menu then starts the game whatever the PATH
# (root's has no games folder, and neither has ~/.local/games).
#
# Set by the install rule: PARVEX_BINARY_DIR (a folder of the build to work in), the install
# folders PARVEX_BINDIR, PARVEX_DATADIR and PARVEX_MANDIR (under the prefix, or absolute),
# the templates PARVEX_DESKTOP_TEMPLATE and PARVEX_MANUAL_TEMPLATE, and PARVEX_APP_ID,
# PARVEX_VERSION and PARVEX_RELEASE_DATE.

foreach(folder BINDIR DATADIR MANDIR)
    cmake_path(ABSOLUTE_PATH PARVEX_${folder} BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
        OUTPUT_VARIABLE full_${folder})
    string(REGEX REPLACE "(.)/+$" "\\1" full_${folder} "${full_${folder}}") # no trailing /
endforeach()
set(program "${full_BINDIR}/parvex")

# Exec takes a command line: a path with anything but plain characters goes in double quotes,
# with ", `, $ and \ escaped, and the value as a whole escapes \ once more and % as %%.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
    set(PARVEX_EXEC "${program}")
else()
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    set(PARVEX_EXEC "\"${quoted}\"")
endif()

# In the manual a path is a quoted argument: \ is written \e, " as \(dq, and - as \- so that it
# stays a hyphen-minus.
function(parvex_roff_text text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "\"" "\\(dq" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
parvex_roff_text("${program}" PARVEX_PROGRAM_ROFF)
parvex_roff_text("${full_DATADIR}" PARVEX_DATADIR_ROFF)

# A folder of its own for each prefix, so that two installs at once do not share files.
string(MD5 prefix_hash "${CMAKE_INSTALL_PREFIX}")
set(work "${PARVEX_BINARY_DIR}/installing-${prefix_hash}")
file(REMOVE_RECURSE "${work}")
configure_file("${PARVEX_DESKTOP_TEMPLATE}" "${work}/${PARVEX_APP_ID}.desktop" @ONLY)
configure_file("${PARVEX_MANUAL_TEMPLATE}" "${work}/parvex.6" @ONLY)
# Compressed as Debian wants it: at the highest level, without name or time stamp.
execute_process(COMMAND gzip -9n "${work}/parvex.6" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the manual page: ${status}")
endif()

# file(INSTALL) adds DESTDIR, says what it installs and lists it in install_manifest.txt.
file(INSTALL "${work}/${PARVEX_APP_ID}.desktop" DESTINATION "${full_DATADIR}/applications")
file(INSTALL "${work}/parvex.6.gz" DESTINATION "${full_MANDIR}/man6")
file(REMOVE_RECURSE "${work}")
