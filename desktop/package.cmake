# `cpack -G DEB` in a build tree makes vizo-setup_<version>_<arch>.deb from
# the install rules of this folder. Its library dependencies are what
# dpkg-shlibdeps finds the installed programs linked to. The menu, icon and
# MIME caches are refreshed by the triggers that shared-mime-info,
# desktop-file-utils and hicolor-icon-theme hold on those folders, so the
# package has no maintainer scripts.

set(VIZO_PACKAGE_MAINTAINER "VIZO set-up maintainers <maintainers@users.noreply.c-seed-caad446d.example>"
    CACHE STRING "Maintainer field of the .deb (Name <address>)")

# Debian wants both in /usr/share/doc/<package>/, the changelog compressed to
# the utmost and without a time stamp (a rebuild gives the same bytes). Its
# newest entry is the project's version.
if(NOT VIZO_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "desktop/changelog's newest entry is ${VIZO_RELEASE_VERSION}, the project ${PROJECT_VERSION}")
endif()
find_program(VIZO_GZIP gzip REQUIRED)
execute_process(COMMAND ${VIZO_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${vizo_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VIZO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VIZO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set-up tool for VIZO powered subwoofers")
set(CPACK_PACKAGE_DESCRIPTION [[
VIZO Set-up finds a Korrivan Quellstone VIZO powered subwoofer (QS-KA+ to
QS-KD+) on a serial port, reads its settings and edits the Setup column and
the five listening presets with their eight-band EQ. It runs the unit's
Manual, Auto EQ and Self EQ modes with the measured response on screen,
writes the settings back, and saves and loads preset files (.qsp).

The package also holds vizo, which does the same jobs from a shell, and
vizo-sim, a virtual subwoofer on a pseudo-terminal.]])
# The generator stages the install under /usr with DESTDIR set, so the
# install leaves the desktop caches alone.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian wants them whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Its dependencies are the libraries the programs link: the window's icon is
# PNGs that Qt reads itself, with no plugin.

include(CPack)
