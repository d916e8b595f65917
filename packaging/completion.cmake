# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Bash completion of one program, made from its --help so that it offers the options the program
# has: option names after "-", file names after an option whose value is a FILE, folders after a
# DIR, and for the words that are not options file names where the program reads files there
# (POSITIONAL "files"), after --merge (POSITIONAL "merge") or nothing (POSITIONAL "none").
# cmake -DPROGRAM=path -DNAME=program -DPOSITIONAL=... -DOUTPUT=file -P completion.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(options "")
set(file_options "")
set(dir_options "")
set(value_options "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  (--[a-z0-9-]+)( ([A-Z][A-Z/]*))?")
    set(option "${CMAKE_MATCH_1}")
    list(APPEND options "${option}")
    if(CMAKE_MATCH_3 STREQUAL "FILE")
      list(APPEND file_options "${option}")
    elseif(CMAKE_MATCH_3 STREQUAL "DIR")
      list(APPEND dir_options "${option}")
    elseif(NOT CMAKE_MATCH_3 STREQUAL "")
      list(APPEND value_options "${option}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${NAME} --help lists no option")
endif()
# Patterns of a case statement; one that matches nothing where a kind has no option.
foreach(kind options file_options dir_options value_options)
  if(${kind})
    list(JOIN ${kind} "|" ${kind}_pattern)
  else()
    set(${kind}_pattern "--no-such-option-")
  endif()
endforeach()
list(JOIN options " " words)
string(MAKE_C_IDENTIFIER "_${NAME}" function)
if(POSITIONAL STREQUAL "files")
  set(positional "_filedir")
elseif(POSITIONAL STREQUAL "merge")
  set(positional "[[ \" \${words[*]} \" == *\" --merge \"* ]] && _filedir")
else()
  set(positional ":")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [=[
# bash completion for @NAME@, made from its --help by packaging/completion.cmake -*- shell-script -*-
@function@()
{
    local cur prev words cword split
    _init_completion -s || return
    case $prev in
        @file_options_pattern@) _filedir; return ;;
        @dir_options_pattern@) _filedir -d; return ;;
        @value_options_pattern@) return ;;
    esac
    $split && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '@words@' -- "$cur"))
        return
    fi
    @positional@
} &&
    complete -F @function@ @NAME@
]=] @ONLY)
