# The C library and its companions linked into the platform library's folder.
#
# The loader looks for each library a program needs in the folders the program names (its run path: the
# build's lib folder, where libplatform.so is) before the system's library cache. The C library, libm and
# libgcc_s, which every image of ours needs, are not in that folder: each cost a failed open there, and then
# the loader opened, mapped and read /etc/ld.so.cache, and unmapped it once the start-up libraries were
# loaded. That unmapping flushes the TLB page by page for every page the reading mapped (11 here), and on
# this machine a TLB flush is a hypervisor call (~40-60 us a page). Links in the folder to the files the
# compiler links against (the ones the cache names on this system) let the loader find all of them there,
# without the cache. A library the compiler cannot name is left to the cache.

# tn47_link_system_libraries(DIR): links DIR/<name> to the compiler's file of each name (once configured).
function(tn47_link_system_libraries dir)
  file(MAKE_DIRECTORY ${dir})
  foreach(name libc.so.6 libm.so.6 libgcc_s.so.1)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH "${path}" real)
      file(CREATE_LINK "${real}" "${dir}/${name}" SYMBOLIC)
    endif()
  endforeach()
endfunction()
