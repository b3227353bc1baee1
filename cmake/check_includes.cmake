# Include guards, run as a script:
#   cmake -DSRC_DIR=<src> -DCHECK=layers [-DLAYER=<folder>] [-DSTAMP=<file>] -P check_includes.cmake
#   cmake -DSRC_DIR=<src> -DCHECK=toolkits -P check_includes.cmake
#
# `layers`: each folder of src/ (a room) may include only the rooms of its row in the
# table below: a graph, not a chain. The core's rooms stand in layers, each reaching
# those below it; lock, what decides a protected run, reaches only formats, platform
# and settings. The real host's rooms (src/qt and the folders in it) stand beside the
# core on its lowest rooms; its lock room never reaches its imaging or sound, so the
# guard, built from lock and the host's lock and forms rooms, holds no decoder.
# src/main.cpp and src/guard_main.cpp stand above them all; src/pam_helper_main.cpp,
# the login password's helper, stands alone and includes none of them. A quoted include is
# resolved as the compiler does (the including file's folder, then src/), an angled
# one only when it names a file of src/, so a stray <effects/effects.h> is caught too.
# `toolkits`: Qt, SDL and X11 headers belong to src/qt and the two main files alone;
# the core stays plain C++.
#
# Every offence is printed as src/FILE:LINE: so editors jump to it; the script then
# fails. (No semicolons in the messages: they would split CMake's lists.)
cmake_minimum_required(VERSION 3.25)
cmake_policy(VERSION 3.25)

set(ROOMS formats platform settings lock catalogue effects startup dialogs
  qt qt/lock qt/forms qt/imaging qt/sound qt/desktop qt/saver guard_main.cpp
  pam_helper_main.cpp)
set(MAY_formats    formats)
set(MAY_platform   formats platform)
set(MAY_settings   formats platform settings)
set(MAY_lock       formats platform settings lock)
set(MAY_catalogue  formats platform settings lock catalogue)
set(MAY_effects    formats platform settings lock catalogue effects)
set(MAY_startup    formats platform settings lock catalogue effects startup)
set(MAY_dialogs    formats platform settings lock catalogue effects startup dialogs)
set(MAY_qt         formats platform qt)
set(MAY_qt/lock    formats platform settings lock qt qt/lock)
set(MAY_qt/forms   formats platform qt qt/lock qt/forms)
set(MAY_qt/imaging formats platform qt qt/imaging)
set(MAY_qt/sound   formats platform qt qt/sound)
set(MAY_qt/desktop formats platform qt qt/lock qt/desktop)
set(MAY_qt/saver   formats platform settings lock
  qt qt/lock qt/forms qt/imaging qt/sound qt/desktop qt/saver)
# The guard's program: the rooms it is built from.
set(MAY_guard_main.cpp formats platform settings lock qt qt/lock qt/forms)
# The login password's helper: PAM and the C library, no file of src/ at all.
set(MAY_pam_helper_main.cpp "")
set(INCLUDE_RE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
set(TOOLKIT_RE "^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*|q[a-z0-9_]+\\.h|SDL[A-Za-z0-9_]*(/.*|\\.h)?|X11/.*|xcb/.*)$")

if(NOT SRC_DIR OR NOT CHECK)
  message(FATAL_ERROR "check_includes.cmake needs -DSRC_DIR=... and -DCHECK=layers|toolkits")
endif()
cmake_path(ABSOLUTE_PATH SRC_DIR NORMALIZE)
string(REGEX REPLACE "/$" "" SRC_DIR "${SRC_DIR}")

# The room a path relative to src/ belongs to: its folder (qt/lock for
# qt/lock/x11_lock_screen.h, qt for qt/qt_pump.h), or the file itself at the top.
function(layer_of rel out_name)
  get_filename_component(dir "${rel}" DIRECTORY)
  if(dir STREQUAL "")
    set(dir "${rel}")
  endif()
  set(${out_name} "${dir}" PARENT_SCOPE)
endfunction()

# Where an include names a file of src/: its path relative to src/, or "" when it names
# none (a system header, or a quoted name found nowhere: then OUT_MISSING is set).
function(resolve file kind inc out_rel out_missing)
  get_filename_component(dir "${file}" DIRECTORY)
  set(found "")
  if(kind STREQUAL "\"" AND EXISTS "${dir}/${inc}" AND NOT IS_DIRECTORY "${dir}/${inc}")
    set(found "${dir}/${inc}")
  elseif(EXISTS "${SRC_DIR}/${inc}" AND NOT IS_DIRECTORY "${SRC_DIR}/${inc}")
    set(found "${SRC_DIR}/${inc}")
  endif()
  set(${out_missing} FALSE PARENT_SCOPE)
  if(found STREQUAL "")
    if(kind STREQUAL "\"")
      set(${out_missing} TRUE PARENT_SCOPE)
    endif()
    set(${out_rel} "" PARENT_SCOPE)
    return()
  endif()
  cmake_path(NORMAL_PATH found)
  file(RELATIVE_PATH rel "${SRC_DIR}" "${found}")
  set(${out_rel} "${rel}" PARENT_SCOPE)
endfunction()

# Runs the macro CHECKER for every include of every file in FILES, with frel (the file,
# relative to src/), line, kind (< or "), inc (the name), rel and missing (from
# resolve) set; CHECKER appends to PROBLEMS.
function(each_include files checker)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH frel "${SRC_DIR}" "${f}")
    file(STRINGS "${f}" lines)
    set(line 0)
    foreach(text IN LISTS lines)
      math(EXPR line "${line} + 1")
      if(text MATCHES "${INCLUDE_RE}")
        set(kind "${CMAKE_MATCH_1}")
        set(inc "${CMAKE_MATCH_2}")
        resolve("${f}" "${kind}" "${inc}" rel missing)
        cmake_language(CALL ${checker})
      endif()
    endforeach()
  endforeach()
  set(PROBLEMS "${PROBLEMS}" PARENT_SCOPE)
endfunction()

# A file of LAYER includes only the folders in its list `allowed`.
macro(check_layer)
  if(missing)
    list(APPEND PROBLEMS "src/${frel}:${line}: includes \"${inc}\", which is no file of src/")
  elseif(rel MATCHES "^\\.\\./")
    list(APPEND PROBLEMS "src/${frel}:${line}: includes \"${inc}\" from outside src/, \
but ${layer} may include only ${allowed_text}")
  elseif(NOT rel STREQUAL "")
    layer_of("${rel}" name)
    if(NOT name IN_LIST allowed)
      list(APPEND PROBLEMS "src/${frel}:${line}: includes \"${inc}\" (${name}), \
but ${layer} may include only ${allowed_text}")
    endif()
  endif()
endmacro()

# No toolkit header outside the Qt host and the two programs' main files; a quoted name of our own (say
# "quota.h") is none.
macro(check_toolkit)
  if(frel MATCHES "^qt/" OR frel MATCHES "^(guard_)?main\\.cpp$")
  elseif((rel STREQUAL "" OR rel MATCHES "^\\.\\./") AND inc MATCHES "${TOOLKIT_RE}")
    list(APPEND PROBLEMS "src/${frel}:${line}: includes <${inc}>, \
but Qt, SDL and X11 belong to src/qt and src/main.cpp alone")
  endif()
endmacro()

set(PROBLEMS "")
if(CHECK STREQUAL "layers")
  if(LAYER)
    set(layers "${LAYER}")
  else()
    set(layers ${ROOMS})
    # A folder nobody placed in the table is an offence too: it would be checked by nothing.
    file(GLOB_RECURSE all_files RELATIVE "${SRC_DIR}" "${SRC_DIR}/*.cpp" "${SRC_DIR}/*.h")
    foreach(f IN LISTS all_files)
      layer_of("${f}" room)
      if(NOT room IN_LIST ROOMS AND NOT room STREQUAL "main.cpp")
        list(APPEND PROBLEMS "src/${f}:1: stands in ${room}, which the include table does not know")
      endif()
    endforeach()
  endif()
  foreach(layer IN LISTS layers)
    if(NOT layer IN_LIST ROOMS)
      message(FATAL_ERROR "check_includes.cmake: ${layer} is no room (${ROOMS})")
    endif()
    set(allowed ${MAY_${layer}})
    list(JOIN allowed ", " allowed_text)
    if(layer MATCHES "\\.cpp$")
      set(files "${SRC_DIR}/${layer}")
    else()
      file(GLOB files "${SRC_DIR}/${layer}/*.cpp" "${SRC_DIR}/${layer}/*.h")
    endif()
    list(SORT files)
    each_include("${files}" check_layer)
  endforeach()
elseif(CHECK STREQUAL "toolkits")
  file(GLOB_RECURSE files "${SRC_DIR}/*.cpp" "${SRC_DIR}/*.h")
  list(SORT files)
  each_include("${files}" check_toolkit)
else()
  message(FATAL_ERROR "check_includes.cmake: CHECK is layers or toolkits, not ${CHECK}")
endif()

if(PROBLEMS)
  list(LENGTH PROBLEMS count)
  list(JOIN PROBLEMS "\n" text)
  message("${text}")
  if(CHECK STREQUAL "layers")
    message(FATAL_ERROR "${count} include(s) against the include table")
  else()
    message(FATAL_ERROR "${count} toolkit include(s) in the core")
  endif()
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
