# The header-only libraries the command-line programs use: CLI11 for their command
# lines, nlohmann-json for their JSON, from Debian's libcli11-dev and nlohmann-json3-dev.
#
# A native build takes them through their CMake packages. A cross build (MinGW-w64)
# uses the same headers, but their folder (/usr/include) also holds the host's C
# library, which the cross compiler must never see: their two folders are copied
# into the build tree and included from there.
function(kivo_header_library target header)
  find_path(kivo_host_dir ${header} PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT kivo_host_dir)
    message(FATAL_ERROR "${header} not found: run bash tools/setup.sh")
  endif()
  string(REGEX REPLACE "/.*" "" top ${header})
  set(copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${kivo_host_dir}/${top} DESTINATION ${copy})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${copy})
  unset(kivo_host_dir CACHE)
endfunction()

if(CMAKE_CROSSCOMPILING)
  kivo_header_library(CLI11::CLI11 CLI/CLI.hpp)
  kivo_header_library(nlohmann_json::nlohmann_json nlohmann/json.hpp)
  return()
endif()

find_package(CLI11 CONFIG QUIET)
if(NOT TARGET CLI11::CLI11)
  find_path(KIVO_CLI11_INCLUDE_DIR CLI/CLI.hpp)
  if(NOT KIVO_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 not found: install libcli11-dev (bash tools/setup.sh)")
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 INTERFACE ${KIVO_CLI11_INCLUDE_DIR})
endif()

find_package(nlohmann_json 3 CONFIG QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(KIVO_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp)
  if(NOT KIVO_NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann-json not found: install nlohmann-json3-dev (bash tools/setup.sh)")
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KIVO_NLOHMANN_JSON_INCLUDE_DIR})
endif()
