# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Run by cpack once the components are installed into its staging folders and before they are
# packed (CPACK_PRE_BUILD_SCRIPTS): each package gets its lintian overrides, which belong to the
# package alone and not to an installation by `cmake --install`.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(override "${CPACK_QUORVATH_LINTIAN_DIR}/${package}")
  if(EXISTS "${override}")
    # Under the packages' prefix, /usr; file(COPY), not file(INSTALL), which would add the DESTDIR
    # of cpack's last installation.
    file(COPY "${override}" DESTINATION "${CPACK_TEMPORARY_DIRECTORY}/${component}/usr/share/lintian/overrides"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
