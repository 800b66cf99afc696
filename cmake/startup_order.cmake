# Start-up code placed together in each image.
#
# A code page is read in from the file on its first touch, a fault mapping the aligned 64 KB block around it:
# the functions a print runs at start-up, scattered over an image's .text, cost one fault per block they touch.
# Optimised builds compile every function into a section of its own (-ffunction-sections), and an image with a
# recorded order (tools/startup_order/<file>.order, written by record_startup_order.py from a run) is linked
# with a script that puts the static initialisers and then the listed functions at the start of .text. The
# script only adds to the linker's default one (INSERT), so everything else keeps its place, and a listed name
# that is no longer built matches nothing: a stale list costs speed, never a build.

option(TN47_STARTUP_ORDER "Place the code a print runs at start-up together in each image (GNU ld)" ON)
set(TN47_STARTUP_ORDER_DIR ${PROJECT_SOURCE_DIR}/tools/startup_order)

if(TN47_STARTUP_ORDER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TN47_FUZZ)
  set(TN47_STARTUP_ORDER_ACTIVE ON)
  # Debug builds keep one .text per object (their layout does not matter, and their compile cache stays).
  set(TN47_FUNCTION_SECTIONS $<$<NOT:$<CONFIG:Debug>>:-ffunction-sections>)
  add_compile_options(${TN47_FUNCTION_SECTIONS})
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
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
