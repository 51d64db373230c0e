# The Node.js that builds and tests the page. Where the system has none of 20.19 or newer,
# scripts/setup installs one into build-node/; then every step that runs node or npm (Debian's npm
# starts whichever node comes first on PATH) has it first on its PATH.
set(OSTREL_NODE_BIN ${CMAKE_SOURCE_DIR}/build-node/node_modules/.bin)
if(EXISTS ${OSTREL_NODE_BIN}/node)
  set(OSTREL_NODE ${OSTREL_NODE_BIN}/node)
  # For `cmake -E env` before a command, and a test's ENVIRONMENT_MODIFICATION.
  set(OSTREL_NODE_ENV "PATH=${OSTREL_NODE_BIN}:$ENV{PATH}")
  set(OSTREL_NODE_TEST_ENV "PATH=path_list_prepend:${OSTREL_NODE_BIN}")
else()
  find_program(OSTREL_NODE node)
  set(OSTREL_NODE_ENV)
  set(OSTREL_NODE_TEST_ENV)
endif()
