# Fails when a file includes a header by a path that climbs out of its
# folder (a ".." part) or names it absolutely: such a path is found beside
# the including file, or anywhere, and would bypass the include view of its
# layer (cmake/include_views.cmake).
#   cmake -DFILES=a.cpp;b.h... -P check_includes.cmake
set(failures "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" path "${line}")
    if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/" OR path MATCHES "^[A-Za-z]:")
      string(APPEND failures "${file}: #include \"${path}\" climbs out of its folder\n")
    endif()
  endforeach()
endforeach()
if(failures)
  # As they are, one a line (an error message would be wrapped).
  message(NOTICE "${failures}")
  message(FATAL_ERROR "include a header by its path under src/, or beside its file")
endif()
