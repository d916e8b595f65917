# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Read by cpack before it builds the packages (CPACK_PROJECT_CONFIG_FILE): the packages' files,
# their tar and ar members and the gzip headers take the time of the sources' commit, which the
# build wrote (version/revision.cmake), so that two builds of one commit give the same packages.
# A SOURCE_DATE_EPOCH given to cpack wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "${CPACK_QUORVATH_EPOCH_FILE}")
  file(STRINGS "${CPACK_QUORVATH_EPOCH_FILE}" epoch LIMIT_COUNT 1)
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
