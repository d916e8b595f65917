# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The Debian packages: `cpack --config build/CPackConfig.cmake` in a release build gives
# quorvath-batch_<version>_<arch>.deb (the batch tool alone: libc and libstdc++, no Qt) and, with
# the window, quorvath_<version>_<arch>.deb (the window and quorvath-plot), which depends on
# quorvath-batch of the same version; with the Python module, python3-quorvath_<version>_<arch>.deb.
# Library dependencies are computed by dpkg-shlibdeps from the installed programs; the rest are
# named here.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUORVATH_COMPONENTS})
set(CPACK_PACKAGE_NAME quorvath)
set(CPACK_PACKAGE_VENDOR "The Quorvath developers")
set(CPACK_PACKAGE_CONTACT "${QUORVATH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE quorvath)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# The sources' commit time for every date in the packages, and the lintian overrides.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_project.cmake)
set(CPACK_QUORVATH_EPOCH_FILE ${QUORVATH_EPOCH_FILE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/cpack_pre_build.cmake)
set(CPACK_QUORVATH_LINTIAN_DIR ${CMAKE_BINARY_DIR}/packaging/lintian)

# Descriptions: a summary line, then the long description wrapped below 80 columns.
set(QUORVATH_ABOUT
"Quorvath simulates how states form, grow and fall apart on a board of 37
hexagonal cells. Every cell is a polity; each turn every capital weighs war,
alliance or staying idle by expected logarithmic utility over a lottery of
catastrophes, and the chosen actions redraw the political map.")

set(CPACK_DEBIAN_BATCH_PACKAGE_NAME quorvath-batch)
set(CPACK_COMPONENT_BATCH_DESCRIPTION
"simulation of how states form and fall apart, without a window
${QUORVATH_ABOUT}
.
This package holds quorvath-batch, which plays the model without a window:
single worlds with their statistics and traces, and sweeps over seeds and
parameters on every CPU, split into shards for many machines and merged
again, with results that are the same to the bit on every run. It needs no
graphical libraries, so a cluster node can install it alone.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME quorvath)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
"simulation of how states form and fall apart on a hexagonal board
${QUORVATH_ABOUT}
.
This package holds the window, which shows the board turn by turn with the
parameters, the cells' data and charts of the statistics, and quorvath-plot,
which draws charts of sweeps and statistics files as PNG and SVG.")
# The window cannot start without a Qt platform plugin, which no library links to; its layout is
# measured for the font of fonts-liberation; Qt's own dialogs speak Russian with its translations.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, qt6-translations-l10n")
# "Экспорт анимации…" runs ffmpeg, found at run time.
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "ffmpeg")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quorvath)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"simulation of how states form and fall apart, from Python
${QUORVATH_ABOUT}
.
This package holds the Python module quorvath: the same engine as
quorvath-batch, at its full speed, with worlds, sweeps and designs returned as
pandas DataFrames, and sensitivity analysis.")
# The extension is built for Debian's Python 3.11; the module converts at the edge with numpy and
# pandas and shows progress with tqdm.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11~), python3 (<< 3.12), python3-numpy, python3-pandas, python3-tqdm")
# The board's pictures (World.board) are drawn in the window's font.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-scipy, python3-matplotlib, fonts-liberation")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
# Bytecode compiled on install and removed on removal, as dh_python3 has it.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/python3-quorvath/postinst ${CMAKE_SOURCE_DIR}/packaging/python3-quorvath/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
cpack_add_component(batch DISPLAY_NAME "Batch tool")
if(window IN_LIST QUORVATH_COMPONENTS)
  cpack_add_component(window DISPLAY_NAME "Window and plotter" DEPENDS batch)
endif()
if(python IN_LIST QUORVATH_COMPONENTS)
  cpack_add_component(python DISPLAY_NAME "Python module")
endif()
