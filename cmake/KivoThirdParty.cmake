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

# Native builds: the library's CMake package, else its header found on the usual paths.
function(kivo_header_package target package version header)
  find_package(${package} ${version} CONFIG QUIET)
  if(TARGET ${target})
    return()
  endif()
  find_path(kivo_${package}_include ${header})
  if(NOT kivo_${package}_include)
    message(FATAL_ERROR "${header} not found: run bash tools/setup.sh")
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${kivo_${package}_include})
endfunction()

kivo_header_package(CLI11::CLI11 CLI11 "" CLI/CLI.hpp)
kivo_header_package(nlohmann_json::nlohmann_json nlohmann_json 3 nlohmann/json.hpp)
