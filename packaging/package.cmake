# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack --config build/CPackConfig.cmake` in a release build gives
# quorvath_<version>_amd64.deb. Its library dependencies are computed by dpkg-shlibdeps from the
# installed programs; the rest are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvath)
set(CPACK_PACKAGE_VENDOR "Quorvath developers")
set(CPACK_PACKAGE_CONTACT "Quorvath developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulation of how states form and fall apart on a hexagonal board")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvath simulates how states form, grow and fall apart on a board of 37 hexagonal cells. Every cell is a polity; each turn every capital weighs war, alliance or staying idle by expected logarithmic utility over a lottery of catastrophes. The window shows the board turn by turn; quorvath-batch plays the same model without a window, one world or a sweep over seeds and parameters, with results that are the same to the bit on every run.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# The window cannot start without a Qt platform plugin, which no library links to, and its
# layout is measured for the font of fonts-liberation.
if(QUORVATH_WINDOW)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
endif()
include(CPack)
