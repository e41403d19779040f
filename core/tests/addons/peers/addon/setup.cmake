# Installs the add-on peer's npm packages from its lock file, once per build folder.
if(EXISTS ${PEER_DIR}/node_modules/stremio-addon-sdk/package.json AND
   ${PEER_DIR}/node_modules/.package-lock.json IS_NEWER_THAN ${PEER_DIR}/package-lock.json)
  return()
endif()
if(NOT NPM)
  message(FATAL_ERROR "npm is not installed (scripts/install-deps.sh installs it)")
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${PEER_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm ci failed for the add-on peer (${rc})")
endif()
