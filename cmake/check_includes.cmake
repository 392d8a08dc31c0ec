# The include rule, checked for every file under src/ before any layer
# builds, so that each refusal names the rule:
#   - no path that climbs out of its folder (a ".." part) or names a header
#     absolutely: such a path is found beside the including file, or
#     anywhere, and would bypass the include view of its layer;
#   - a header by its path under src/ must be in the view of each layer that
#     compiles the file (cmake/include_views.cmake), or beside the file.
#   cmake -DFILES=a.cpp;b.h... -DRULES=DIR -DROOT=SOURCE_DIR -P check_includes.cmake
# DIR holds one file per layer: its view, what the view was made of, and the
# sources it compiles.

# The layers that compile each source, by its absolute path.
file(GLOB rule_files ${RULES}/*.txt)
foreach(rule_file IN LISTS rule_files)
  get_filename_component(layer ${rule_file} NAME_WE)
  file(STRINGS ${rule_file} rule)
  list(LENGTH rule count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "${rule_file}: not a view, its items and its sources")
  endif()
  list(GET rule 0 view)
  list(GET rule 1 items)
  list(GET rule 2 sources)
  string(REPLACE "|" ";" items "${items}")
  string(REPLACE "|" ";" sources "${sources}")
  set(view_of_${layer} ${view})
  set(items_of_${layer} "${items}")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${ROOT}/${source})
    endif()
    string(MAKE_C_IDENTIFIER "${source}" key)
    list(APPEND layers_of_${key} ${layer})
    get_filename_component(folder ${source} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_key)
    list(APPEND layers_in_${folder_key} ${layer})
  endforeach()
endforeach()

# The layers a file is compiled in: a source's own; a header's, through the
# source of the same name beside it, or else every layer with a source in
# its folder.
function(layers_of file result)
  string(MAKE_C_IDENTIFIER "${file}" key)
  set(found ${layers_of_${key}})
  if(NOT found AND file MATCHES "\\.h$")
    string(REGEX REPLACE "\\.h$" ".cpp" source "${file}")
    string(MAKE_C_IDENTIFIER "${source}" key)
    set(found ${layers_of_${key}})
    if(NOT found)
      get_filename_component(folder ${file} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" folder_key)
      set(found ${layers_in_${folder_key}})
    endif()
  endif()
  list(REMOVE_DUPLICATES found)
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(folder ${file} DIRECTORY)
  layers_of(${file} layers)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1" form "${line}")
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" path "${line}")
    if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/" OR path MATCHES "^[A-Za-z]:")
      string(APPEND failures "${file}: #include \"${path}\" climbs out of its folder\n")
      continue()
    endif()
    # A system header, or one beside the file, is no other layer's.
    if(NOT form STREQUAL "\"" OR EXISTS ${folder}/${path})
      continue()
    endif()
    foreach(layer IN LISTS layers)
      if(NOT EXISTS ${view_of_${layer}}/${path})
        string(REPLACE ";" " " allowed "${items_of_${layer}}")
        string(APPEND failures "${file}: #include \"${path}\" is not among the headers "
          "the ${layer} layer may include (${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  # As they are, one a line (an error message would be wrapped).
  message(NOTICE "${failures}")
  message(FATAL_ERROR "the layers' include rule: include a header by its path under src/, or "
    "beside its file, and only from the layers below (cmake/include_views.cmake)")
endif()
