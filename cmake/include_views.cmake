# Each layer of the tool compiles against a view of src/ that holds only
# what the layer may include: links, made when the build is configured, to
# whole directories or to single headers of the layers below it. An include
# against the design then fails to build, instead of building and going
# unseen. (Plain include directories cannot do this: src/platform holds the
# public headers beside the private folders of each system.)
#
#   kestrova_include_view(TARGET ITEM...)   ITEM: a path under src/, or
#                                           platform-public: the headers
#                                           directly in src/platform
function(kestrova_include_view target)
  set(view ${CMAKE_BINARY_DIR}/include-views/${target})
  file(REMOVE_RECURSE ${view})
  set(items)
  foreach(item IN LISTS ARGN)
    if(item STREQUAL platform-public)
      file(GLOB public RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/platform/*.h)
      list(APPEND items ${public})
    else()
      list(APPEND items ${item})
    endif()
  endforeach()
  foreach(item IN LISTS items)
    get_filename_component(parent ${view}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${item} ${view}/${item} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
  # What the rule's check needs to name the rule for any include the view
  # lacks: the view, what it was made of, and the sources it serves.
  # One line each, the lists' items apart by "|".
  string(REPLACE ";" "|" made_of "${ARGN}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/include-rules/${target}.txt CONTENT
    "${view}\n${made_of}\n$<JOIN:$<TARGET_PROPERTY:${target},SOURCES>,|>\n")
  # A quoted include is looked for beside the including file before the
  # view, so a path that climbs out of its folder would reach any layer:
  # such paths fail the build (cmake/check_includes.cmake).
  add_dependencies(${target} kestrova_include_rules)
endfunction()

# The rule for every file under src/, checked before any layer builds.
file(GLOB_RECURSE kestrova_checked_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/include-rules.stamp
  COMMAND ${CMAKE_COMMAND} "-DFILES=${kestrova_checked_sources}"
    -DRULES=${CMAKE_BINARY_DIR}/include-rules -DROOT=${PROJECT_SOURCE_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/include-rules.stamp
  DEPENDS ${kestrova_checked_sources} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
  COMMENT "Checking the layers' include rule"
  VERBATIM)
add_custom_target(kestrova_include_rules DEPENDS ${CMAKE_BINARY_DIR}/include-rules.stamp)
