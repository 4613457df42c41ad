# The layering check: after every target is defined, writes what each library links (directly and
# transitively) and the sources of the window's Qt-free rules to layering/links.txt in the build
# folder, and registers the test that checks them and the includes of the sources
# (tests/layering/check_layering.cmake has the rules).

# korvex_link_closure(OUT TARGET): every target and library TARGET links, transitively.
function(korvex_link_closure out target)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      get_target_property(direct ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(direct ${current} LINK_LIBRARIES)
    endif()
    if(NOT direct)
      continue()
    endif()
    foreach(dep IN LISTS direct)
      # A static library's private dependencies reach its users as $<LINK_ONLY:dep>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(dep MATCHES "^\\$<" OR dep IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${dep})
      list(APPEND queue ${dep})
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# korvex_collect_libraries(OUT DIR): the project's library targets defined under DIR.
function(korvex_collect_libraries out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^(korvex|tervik)_")
      list(APPEND found ${target})
    endif()
  endforeach()
  foreach(subdir IN LISTS subdirs)
    korvex_collect_libraries(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(korvex_layering_check)
  korvex_collect_libraries(libraries ${PROJECT_SOURCE_DIR})
  list(SORT libraries)
  set(text "")
  foreach(library IN LISTS libraries)
    get_target_property(direct ${library} LINK_LIBRARIES)
    if(NOT direct)
      set(direct "")
    endif()
    korvex_link_closure(closure ${library})
    string(APPEND text "direct ${library} ${direct}\nclosure ${library} ${closure}\n")
  endforeach()
  if(TARGET korvex_ui_logic)
    get_target_property(sources korvex_ui_logic SOURCES)
    string(APPEND text "sources korvex_ui_logic internal/ui ${sources}\n")
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/layering/links.txt "${text}")

  if(BUILD_TESTING)
    add_test(NAME layering
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DLINKS=${PROJECT_BINARY_DIR}/layering/links.txt
              -P ${PROJECT_SOURCE_DIR}/tests/layering/check_layering.cmake)
    # The check itself, on a small tree that breaks each rule once.
    set(fixture ${PROJECT_SOURCE_DIR}/tests/layering/broken)
    foreach(rule IN ITEMS
        "tervik/base/clock.h includes internal/"
        "internal/source/view.cpp includes Qt"
        "korvex_ui_logic source internal/ui/rules.cpp includes Qt"
        "korvex_ui_logic links Qt6::Widgets"
        "korvex_digest links tervik_transport"
        "korvex_dataset links OpenSSL::SSL")
      string(REGEX REPLACE "[^A-Za-z0-9]+" "_" name "${rule}")
      add_test(NAME layering_catches_${name}
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixture} -DLINKS=${fixture}/links.txt
                -P ${PROJECT_SOURCE_DIR}/tests/layering/check_layering.cmake)
      string(REPLACE "." "\\." pattern "${rule}")
      string(REPLACE "+" "\\+" pattern "${pattern}")
      set_tests_properties(layering_catches_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}")
    endforeach()
  endif()
endfunction()
