# Checks the layering of the code base; run by CTest as
#   cmake -DSOURCE_DIR=<tree> -DLINKS=<build>/layering/links.txt -P check_layering.cmake
# LINKS is written by cmake/layering.cmake. Fails, naming each offence, when
#   - a file under tervik/ includes application code (internal/);
#   - product code (tervik/, internal/, cmd/) includes Qt outside internal/ui, internal/graphics and
#     cmd/korvex;
#   - the window's Qt-free rules (korvex_ui_logic) include or link Qt;
#   - the digest or dataset library reaches the transport or TLS code.

cmake_minimum_required(VERSION 3.25)

set(includePattern "^[ \t]*#[ \t]*include[ \t]*")
set(qtInclude "${includePattern}<Qt?[A-Z][A-Za-z]*(/|>)")
set(offences)

# korvex_includes(OUT FILE PATTERN): whether FILE (relative to SOURCE_DIR) has a line matching
# PATTERN.
function(korvex_includes out file pattern)
  file(STRINGS "${SOURCE_DIR}/${file}" hits REGEX "${pattern}")
  if(hits)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE library RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/tervik/*.h" "${SOURCE_DIR}/tervik/*.cpp")
foreach(file IN LISTS library)
  korvex_includes(found "${file}" "${includePattern}[<\"]internal/")
  if(found)
    list(APPEND offences "${file} includes internal/")
  endif()
endforeach()

file(GLOB_RECURSE product RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/tervik/*.h" "${SOURCE_DIR}/tervik/*.cpp"
  "${SOURCE_DIR}/internal/*.h" "${SOURCE_DIR}/internal/*.cpp"
  "${SOURCE_DIR}/cmd/*.h" "${SOURCE_DIR}/cmd/*.cpp")
foreach(file IN LISTS product)
  if(file MATCHES "^(internal/ui|internal/graphics|cmd/korvex)/")
    continue()
  endif()
  korvex_includes(found "${file}" "${qtInclude}")
  if(found)
    list(APPEND offences "${file} includes Qt")
  endif()
endforeach()

file(STRINGS "${LINKS}" lines)
set(closures)
foreach(line IN LISTS lines)
  if(line MATCHES "^closure ([^ ]+) ?(.*)$")
    set(closure_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    list(APPEND closures ${CMAKE_MATCH_1})
  elseif(line MATCHES "^sources korvex_ui_logic ([^ ]+) (.*)$")
    set(folder "${CMAKE_MATCH_1}")
    foreach(source IN LISTS CMAKE_MATCH_2)
      # The source and the header beside it.
      string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
      foreach(file IN ITEMS "${folder}/${source}" "${folder}/${header}")
        if(EXISTS "${SOURCE_DIR}/${file}")
          korvex_includes(found "${file}" "${qtInclude}")
          if(found)
            list(APPEND offences "korvex_ui_logic source ${file} includes Qt")
          endif()
        endif()
      endforeach()
    endforeach()
  endif()
endforeach()

foreach(dep IN LISTS closure_korvex_ui_logic)
  if(dep MATCHES "^Qt[0-9]*::")
    list(APPEND offences "korvex_ui_logic links ${dep}")
  endif()
endforeach()
foreach(library IN ITEMS korvex_digest korvex_dataset)
  if(NOT library IN_LIST closures)
    list(APPEND offences "${library} is not in ${LINKS}")
  endif()
  foreach(dep IN LISTS closure_${library})
    if(dep MATCHES "^(tervik_transport|tervik_corrsource|OpenSSL::SSL|PkgConfig::LIBSERIALPORT)$")
      list(APPEND offences "${library} links ${dep}")
    endif()
  endforeach()
endforeach()

if(offences)
  foreach(offence IN LISTS offences)
    message("layering: ${offence}")
  endforeach()
  list(LENGTH offences count)
  message(FATAL_ERROR "layering: ${count} offence(s)")
endif()
message("layering: no offence")
