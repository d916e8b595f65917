# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# A document as the packages install it, compressed as Debian compresses documentation (no name or
# time in the gzip header). With -DPROGRAMS=ON, the paths of the built programs (build/batch/...)
# become the installed programs' names, and a line under the title says so.
# cmake -DINPUT=file -DOUTPUT=file.gz -DGZIP=gzip [-DPROGRAMS=ON] -P installed_doc.cmake
file(READ "${INPUT}" text)
if(PROGRAMS)
  foreach(path build/batch/quorvath-batch build/plot/quorvath-plot build/app/quorvath)
    get_filename_component(program "${path}" NAME)
    string(REPLACE "${path}" "${program}" text "${text}")
  endforeach()
  # After the title, the first line that starts with "# ".
  string(FIND "${text}" "\n# " title)
  math(EXPR title "${title} + 1")
  string(SUBSTRING "${text}" ${title} -1 rest)
  string(FIND "${rest}" "\n" end)
  math(EXPR end "${title} + ${end} + 1")
  string(SUBSTRING "${text}" 0 ${end} head)
  string(SUBSTRING "${text}" ${end} -1 rest)
  set(text "${head}\nAs installed by the packages: the programs are on the PATH as `quorvath`, `quorvath-batch`
and `quorvath-plot`; the paths under `build/` that remain are those of a build from the sources.\n${rest}")
endif()
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${text}")
execute_process(COMMAND "${GZIP}" -9nf "${plain}" COMMAND_ERROR_IS_FATAL ANY)
