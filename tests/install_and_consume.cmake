# Installs the build into a fresh prefix, then configures, builds and runs a separate consumer
# project against it, and runs the installed tool. With WITHOUT_FORMATS=ON it first makes a build
# of its own of SOURCE_DIR, the libraries alone without the formats, and installs that.
# Usage: cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DEXAMPLE_MESH=... -DNM=...
#              [-DWITHOUT_FORMATS=ON -DSOURCE_DIR=... -DGENERATOR=... -DCXX_COMPILER=...] -P install_and_consume.cmake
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

set(formats ON)
set(tool ON)
if(WITHOUT_FORMATS)
  set(formats OFF)
  set(tool OFF)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_BUILD_TOOL=OFF -DQUORVANE_BUILD_FORMATS=OFF)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 4)
  set(BUILD_DIR ${WORK_DIR}/build)
endif()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(installed include/quorvane.h include/quorvane/split.h include/quorvane/version.h)
set(absent)
if(formats)
  list(APPEND installed include/quorvane/asset.h include/quorvane/asset_options.h)
else()
  list(APPEND absent include/quorvane/asset.h include/quorvane/asset_options.h)
endif()
if(tool)
  list(APPEND installed bin/quorvane share/man/man1/quorvane.1 share/bash-completion/completions/quorvane)
endif()
foreach(file IN LISTS installed)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file IN LISTS absent)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "installed without the formats: ${file}")
  endif()
endforeach()

# The installed C++ library holds the C++ API alone, none of the host's exports.
file(GLOB_RECURSE archive ${prefix}/*/libquorvane_core.a)
if(NOT archive)
  message(FATAL_ERROR "not installed: libquorvane_core.a")
endif()
run(${CMAKE_COMMAND} -DNM=${NM} -DARCHIVE=${archive} -P ${CMAKE_CURRENT_LIST_DIR}/../cmake/check_core_archive.cmake)

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
    -DEXPECT_FORMATS=${formats})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
# The C program, whatever the order of the libraries on its link line, calls the exports of the
# shared library: it defines none of them itself.
foreach(program consumer consumer_core_first)
  run(${NM} --defined-only ${WORK_DIR}/consumer/${program})
  if(output MATCHES "(^|\n)[0-9a-fA-F]* *[A-Za-z] (Version|cleanLayerName|createDatFile|processUvTiles)\n")
    message(FATAL_ERROR "${program} holds the export ${CMAKE_MATCH_2} itself, not from the shared library")
  endif()
  run(${NM} -D --undefined-only ${WORK_DIR}/consumer/${program})
  if(NOT output MATCHES "(^|\n) *U processUvTiles\n")
    message(FATAL_ERROR "${program} does not call processUvTiles from the shared library:\n${output}")
  endif()
  run(${WORK_DIR}/consumer/${program} ${mesh}/)
  expect("the output of ${program}" "${output}"
         "Opening file:${mesh}/output.obj\nwriting: ${mesh}/tile_1001.obj\nwriting: ${mesh}/tile_1011.obj\nwriting: ${mesh}/tile_1002.obj\nwriting: ${mesh}/tile_1012.obj\nwriting: ${mesh}/tile_1003.obj\nwriting: ${mesh}/tile_1013.obj\n\ncleaned: Head_Detail_2\n")
endforeach()

run(${WORK_DIR}/consumer/consumer_cpp ${mesh}/output.obj ${mesh}/)
expect("the C++ consumer's output" "${output}"
       "version 1.0\n${mesh}/output.1001.obj\n${mesh}/output.1011.obj\n${mesh}/output.1002.obj\n${mesh}/output.1012.obj\n${mesh}/output.1003.obj\n${mesh}/output.1013.obj\n")

if(formats)
  run(${WORK_DIR}/consumer/consumer_asset ${mesh}/output.obj ${mesh}/)
  expect("the formats consumer's output" "${output}"
         "${mesh}/output.glb\npart output_1001\npart output_1011\npart output_1002\npart output_1012\npart output_1003\npart output_1013\n")
elseif(EXISTS ${WORK_DIR}/consumer/consumer_asset)
  message(FATAL_ERROR "the consumer built its formats program against a package without them")
endif()

if(NOT tool)
  message(STATUS "installed into ${prefix} (without the formats and the tool); the consumer built, linked and ran")
  return()
endif()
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
