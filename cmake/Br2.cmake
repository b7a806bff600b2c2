# Helpers shared by every folder's build.

set(BR2_MODULES "" CACHE INTERNAL "")

# Warnings for our own targets.
function(br2_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(BR2_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# br2_module(NAME DIR): the static library br2_NAME from every .cpp under DIR
# (sub-folders included), except DIR/main.cpp, which is a program's entry.
function(br2_module name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/main\\.cpp$")
  if(NOT BR2_SDL)
    list(FILTER srcs EXCLUDE REGEX "/platform/sdl/")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_library(br2_${name} STATIC ${srcs})
  target_include_directories(br2_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  br2_warnings(br2_${name})
  set(BR2_MODULES ${BR2_MODULES} br2_${name} CACHE INTERNAL "")
endfunction()

# br2_all: every module library, linked as one group so that a lower module's
# hooks and the start-up's calls upward resolve in any order.
function(br2_link_group)
  add_library(br2_all INTERFACE)
  target_include_directories(br2_all INTERFACE ${CMAKE_SOURCE_DIR})
  if(NOT BR2_MODULES)
    return()
  endif()
  string(JOIN "," mods ${BR2_MODULES})
  target_link_libraries(br2_all INTERFACE "$<LINK_GROUP:RESCAN,${mods}>")
endfunction()
