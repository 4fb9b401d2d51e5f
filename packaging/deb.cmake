# The Debian package (make deb): the three programs, DEVICE.INI, the man pages and the bash
# completion of the batch options, built by CPack's DEB generator from the install rules. The
# package installs into /usr; `make deb` configures the build with that prefix, so that the
# program looks for its catalogue where the package puts it.
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 3.63)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolmak)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "TOLMAK developers <tolmak@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "device programmer for PIC microcontrollers on a printer port")
set(CPACK_PACKAGE_DESCRIPTION
  "TOLMAK programs, verifies, reads and erases Microchip PIC microcontrollers\n\
(PIC12C5xx, PIC16C6x/7x/8x, PIC16F8x, the flash parts PIC12F629/675/683,\n\
PIC16F627A/628A/648A, PIC16F630/676/684/688/690, PIC16F818/819, PIC16F87/88,\n\
PIC16F873A-877A, and others) through a simple programmer on a PC parallel\n\
port, reached through the Linux ppdev driver or by direct port I/O.\n\
It has a full-screen keyboard-driven text interface and a batch mode for\n\
scripts, and a simulated programmer for trying every command without hardware.\n\
The package also holds REORDER and VESTRA, two tools for Intel HEX files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends on the ncurses, libgpiod and C++ runtime packages the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Debian's own layout, added in the staging folder: man pages compressed, the copyright and a
# changelog under /usr/share/doc (the bash completion comes with the install rules).
set(CPACK_TOLMAK_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_layout.cmake)
include(CPack)
# cpack packages what was built (make deb builds the programs first) instead of building every
# target, the tests and benches among them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
