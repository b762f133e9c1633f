# Installs the build into a fresh prefix, then configures, builds and runs a separate consumer
# project against it, and runs the installed tool.
# Usage: cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DEXAMPLE_MESH=... -P install_and_consume.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(mesh ${WORK_DIR}/mesh)
file(MAKE_DIRECTORY ${mesh})
file(COPY_FILE ${EXAMPLE_MESH} ${mesh}/output.obj)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}\n${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n  expected: [${expected}]\n  found:    [${actual}]")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/quorvane.h include/quorvane/split.h include/quorvane/version.h bin/quorvane
                  share/man/man1/quorvane.1 share/bash-completion/completions/quorvane)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer ${mesh}/)
expect("the consumer's output" "${output}"
       "Opening file:${mesh}/output.obj\nwriting: ${mesh}/tile_1001.obj\nwriting: ${mesh}/tile_1011.obj\nwriting: ${mesh}/tile_1002.obj\nwriting: ${mesh}/tile_1012.obj\nwriting: ${mesh}/tile_1003.obj\nwriting: ${mesh}/tile_1013.obj\n\ncleaned: Head_Detail_2\n")

run(${WORK_DIR}/consumer/consumer_cpp ${mesh}/output.obj ${mesh}/)
expect("the C++ consumer's output" "${output}"
       "version 1.0\n${mesh}/output.1001.obj\n${mesh}/output.1011.obj\n${mesh}/output.1002.obj\n${mesh}/output.1012.obj\n${mesh}/output.1003.obj\n${mesh}/output.1013.obj\n")

run(${prefix}/bin/quorvane version)
expect("the installed tool's version" "${output}" "quorvane 1.0\n")
# The man page holds the commands and their options, from the tool's help.
file(READ ${prefix}/share/man/man1/quorvane.1 manual)
foreach(part "COMMAND SPLIT" "COMMAND CHECK" "--content" "--threads" "--offset" "--dry-run" "--picture" "<name>.<UDIM>.obj")
  string(FIND "${manual}" "${part}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the man page does not mention ${part}")
  endif()
endforeach()
# The completion offers split's options.
run(bash -c "source ${prefix}/share/bash-completion/completions/quorvane && COMP_WORDS=(quorvane split --of) COMP_CWORD=2 && _quorvane && echo \"\${COMPREPLY[*]}\"")
expect("the completion of 'quorvane split --of'" "${output}" "--offset\n")
message(STATUS "installed into ${prefix}; the consumer built, linked and ran")
