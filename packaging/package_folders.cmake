# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs in CPack after it has installed into its staging folder and before it makes the package.
# Installing creates the folders above the files with the umask of the one who builds (CMake
# 3.25 does not apply CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS to them); in a package every
# folder must be 0755, whoever built it.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
        file(CHMOD "${folder}" PERMISSIONS
            OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
