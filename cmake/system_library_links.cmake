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

#
# The loader looks in a run-path folder's glibc-hwcaps subfolders (on x86-64: x86-64-v4, -v3, -v2, the levels the
# processor supports, highest first) and then in its legacy subfolders (tls, x86_64 and their combinations) before
# the folder itself, and the first library it looks for there pays for all of them: an open and a stat of each
# missing subfolder, 20 failed system calls here (~60 us on this machine) in every process. Each glibc-hwcaps
# level subfolder therefore holds the same links, and a link to the platform library (the first library every
# program of ours looks for), so that the first subfolder tried holds every library looked for there. A
# processor below x86-64-v2 (or another architecture) never looks in those subfolders and finds the libraries in
# the folder itself, as before. The links name the same files, so what is loaded does not change; only its path
# reads .../glibc-hwcaps/x86-64-vN/.

# tn47_link_system_libraries(DIR [PLATFORM_FILE]): links DIR/<name> to the compiler's file of each name, and the
# same in each of DIR's glibc-hwcaps level subfolders with PLATFORM_FILE (a file name in DIR) beside them (once
# configured; the platform library need not exist yet).
function(tn47_link_system_libraries dir)
  set(platform_file "${ARGN}")
  set(levels glibc-hwcaps/x86-64-v4 glibc-hwcaps/x86-64-v3 glibc-hwcaps/x86-64-v2)
  file(MAKE_DIRECTORY ${dir})
  foreach(level IN LISTS levels)
    file(MAKE_DIRECTORY ${dir}/${level})
    if(platform_file)
      file(CREATE_LINK "../../${platform_file}" "${dir}/${level}/${platform_file}" SYMBOLIC)
    endif()
  endforeach()
  foreach(name libc.so.6 libm.so.6 libgcc_s.so.1)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH "${path}" real)
      file(CREATE_LINK "${real}" "${dir}/${name}" SYMBOLIC)
      foreach(level IN LISTS levels)
        file(CREATE_LINK "${real}" "${dir}/${level}/${name}" SYMBOLIC)
      endforeach()
    endif()
  endforeach()
endfunction()
