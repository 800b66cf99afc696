# Start-up code placed together in each image.
#
# A code page is read in from the file on its first touch, a fault mapping the aligned 64 KB block around it:
# the functions a print runs at start-up, scattered over an image's .text, cost one fault per block they touch.
# Optimised builds compile every function into a section of its own (-ffunction-sections), and an image with a
# recorded order (tools/startup_order/<file>.order, written by record_startup_order.py from a run) is linked
# with a script that puts the static initialisers and then the listed functions at the start of .text. The
# script only adds to the linker's default one (INSERT), so everything else keeps its place, and a listed name
# that is no longer built matches nothing: a stale list costs speed, never a build. An image may also have a
# list of the object files whose read-only data a print reads (<file>.rodata, written by
# record_startup_rodata.py): their sections are placed at the start of .rodata.

option(TN47_STARTUP_ORDER "Place the code a print runs at start-up together in each image (GNU ld)" ON)
set(TN47_STARTUP_ORDER_DIR ${PROJECT_SOURCE_DIR}/tools/startup_order)

if(TN47_STARTUP_ORDER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TN47_FUZZ)
  set(TN47_STARTUP_ORDER_ACTIVE ON)
  # Debug builds keep one .text per object (their layout does not matter, and their compile cache stays).
  set(TN47_FUNCTION_SECTIONS $<$<NOT:$<CONFIG:Debug>>:-ffunction-sections>)
  add_compile_options(${TN47_FUNCTION_SECTIONS})
  # With a section per function the linker can leave out what nothing reaches: the C++ runtime's members the
  # platform library carries whole but uses in part, and the common library's code a given image never calls.
  # Their relocated tables then take no room in the pages the loader writes at every start (10-12 page faults
  # fewer in a 1-page print), and the code the print runs lies closer together.
  # Libraries only: a program linked this way may lose its own copy of a runtime data object that the platform
  # library's runtime expects to find in the program (a test program's streams then free the platform's
  # locale), and programs gain little from it.
  set(library "$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>")
  add_link_options("$<$<AND:$<NOT:$<CONFIG:Debug>>,${library}>:-Wl,--gc-sections>")
else()
  set(TN47_STARTUP_ORDER_ACTIVE OFF)
  set(TN47_FUNCTION_SECTIONS "")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/startup_order_script.cmake)

# tn47_startup_order(TARGET FILE_NAME): links TARGET (whose file is FILE_NAME) with its recorded order, if any.
function(tn47_startup_order target file_name)
  set(order_file ${TN47_STARTUP_ORDER_DIR}/${file_name}.order)
  if(NOT TN47_STARTUP_ORDER_ACTIVE OR NOT EXISTS ${order_file})
    return()
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${order_file})
  set(script ${CMAKE_BINARY_DIR}/startup_order/${file_name}.ld)
  tn47_startup_order_script(${order_file} ${script})
  # Segments aligned to 64 KB (the loader then maps the image at a 64 KB boundary): the blocks a fault maps
  # are the image's own 64 KB blocks, so the start-up group spans as few as its size allows, in every run.
  target_link_options(${target} PRIVATE -Wl,-T,${script} -Wl,-z,max-page-size=0x10000)
  # The link map tells record_startup_rodata.py which object file each piece of .rodata came from.
  target_link_options(${target} PRIVATE -Wl,-Map,${CMAKE_BINARY_DIR}/startup_order/${file_name}.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  # The object files whose read-only data a print reads (tools/startup_order/<file>.rodata), if recorded.
  set(rodata_list ${TN47_STARTUP_ORDER_DIR}/${file_name}.rodata)
  if(EXISTS ${rodata_list})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rodata_list})
    set(rodata_script ${CMAKE_BINARY_DIR}/startup_order/${file_name}.rodata.ld)
    tn47_startup_rodata_script(${rodata_list} ${rodata_script})
    target_link_options(${target} PRIVATE -Wl,-T,${rodata_script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${rodata_script})
  endif()
  if(file_name IN_LIST TN47_RELRO_APART_IMAGES)
    tn47_relro_apart(${target})
  endif()
endfunction()

# The relocated data of a large image kept apart from the pages the loader reads first.
#
# Loading an image, the loader reads its dynamic section (and then, for lazy binding, the head of .got.plt)
# before it relocates anything. That read faults in a page of the writable data segment, and the kernel maps
# the image's other cached pages of the same 64 KB window with it, read-only, since they are private copies not
# yet made. The loader then writes every page that holds a relocated pointer (virtual tables, type descriptions,
# the GOT, initialiser lists): each of those pages already mapped read-only takes a copy-on-write fault that
# must also flush the page's old translation from the TLB, where a page not mapped yet takes a plain fault. At
# the end of relocation the loader write-protects the range (RELRO): the kernel flushes each page of the changed
# range one by one up to 33 pages, and the whole TLB beyond. On a machine whose TLB flushes are hypervisor calls
# (this one's: ~40-60 us a page, ~100-170 us a whole flush) a page flush costs as much as a fault.
#
# tn47_relro_apart(TARGET) links TARGET with cmake/relro_apart.ld: the dynamic section moves to the page that
# ends the protected range (with the head of .got.plt), in a segment of its own at least 0x21000 bytes past
# the relocated tables, and .data starts a segment of its own 128 KB further on. The loader's first reads then
# map that one page, the tables' pages are first touched by the writes that relocate them, and the protected
# range spans more than 33 pages, so it is flushed as a whole once. Costs: two more mappings per image, up to
# 64 KB of file padding before the second segment, and the gap between the first two segments (address space,
# inside the protected range, mapped read-only over the file and never touched).
# Only for the platform library, which the loader maps and relocates before the program starts, while the
# process has little mapped: there a whole flush costs two or three page flushes. The driver libraries, loaded
# later into a process with many mappings, gained nothing measurable this way (TRAXQELU, TRAXQELD and TRAXQELG
# linked so: 0.1-0.15 ms slower to load in one series of paired runs, even in others; each also takes a few
# more faults and two more mappings), so they keep the linker's layout. Never for a program: the
# kernel maps a program's segments and leaves the gap unmapped, where the loader's write-protection of the whole
# range then fails (a library's gap lies inside the loader's reservation of the image's address range).
set(TN47_RELRO_APART_IMAGES libplatform.so)
function(tn47_relro_apart target)
  set(script ${PROJECT_SOURCE_DIR}/cmake/relro_apart.ld)
  target_link_options(${target} PRIVATE -Wl,-T,${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
