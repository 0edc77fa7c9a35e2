# The header-only libraries the command-line programs use: CLI11 for their command
# lines, nlohmann-json for their JSON. Found by their CMake packages (Debian's
# libcli11-dev, nlohmann-json3-dev), else by their headers alone (a cross build whose
# search root hides the host's CMake packages).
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
