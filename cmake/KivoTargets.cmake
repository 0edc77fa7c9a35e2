# Sources that only one platform builds: "*_posix.cpp" everywhere but Windows,
# "*_win32.cpp" only on Windows.
function(kivo_platform_filter var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX ".*_posix\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX ".*_win32\\.cpp$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# kivo_library(<name> DEPS <libs...> [EXCLUDE <files...>]): a static library from
# every *.cpp of the current folder but the EXCLUDEd ones and those of the other
# platform (an interface library while the folder has no sources yet).
function(kivo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*_main\\.cpp$")
  kivo_platform_filter(sources)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kivo_tests(<name> DEPS <libs...> [SOURCES <files...>]): one GoogleTest program from
# every *_test.cpp of the current folder (or from the SOURCES given); each test is
# registered with CTest. A cross build cannot list the tests of a program it cannot
# run, so there the program is registered as one test.
function(kivo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kivo_test_support kivo_test_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT 300)
  endif()
endfunction()
