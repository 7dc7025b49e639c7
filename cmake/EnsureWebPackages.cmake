# Installs the front end's npm packages when a checkout has none yet, so that a plain
# `cmake --build` works without a separate `npm ci`. Run as a script:
#   cmake -DNPM=<npm> -DWEB_DIR=<web folder> -P EnsureWebPackages.cmake
# npm writes node_modules/.package-lock.json only after a complete install.
if(EXISTS "${WEB_DIR}/node_modules/.package-lock.json")
  return()
endif()
message(STATUS "web/node_modules is missing: running npm ci in ${WEB_DIR}")
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY "${WEB_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${WEB_DIR} (${result}); run it there by hand to see why")
endif()
