# Each layer of the tool compiles against a view of src/ that holds only
# what the layer may include: links, made when the build is configured, to
# whole directories or to single headers of the layers below it. An include
# against the design then fails to build, instead of building and going
# unseen.
#
#   kestrova_include_view(TARGET ITEM...)   ITEM: a path under src/
function(kestrova_include_view target)
  set(view ${CMAKE_BINARY_DIR}/include-views/${target})
  file(REMOVE_RECURSE ${view})
  foreach(item IN LISTS ARGN)
    get_filename_component(parent ${view}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${item} ${view}/${item} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()
