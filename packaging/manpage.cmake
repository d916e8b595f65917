# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# One manual page from a program's --help, compressed as Debian installs it, dated by the source's
# commit (EPOCH_FILE) rather than the day of the build, and the gzip header without a name or time,
# so that two builds of one commit give the same page.
# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... [-DINCLUDE=file.h2m] -DEPOCH_FILE=...
#       -DOUTPUT=page.1 -DGZIP=... -P manpage.cmake
file(STRINGS "${EPOCH_FILE}" epoch LIMIT_COUNT 1)
if(epoch MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
set(include_args "")
if(INCLUDE)
  set(include_args --include "${INCLUDE}")
endif()
execute_process(
  COMMAND "${HELP2MAN}" --no-info --locale=C.UTF-8 "--version-string=${VERSION}" "--name=${NAME}"
          ${include_args} "--output=${OUTPUT}" "${PROGRAM}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
