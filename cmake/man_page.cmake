# Makes the tool's man page with help2man from its own help: the overview, then each command's
# help in a section of its own.
# Usage: cmake -DTOOL=... -DHELP2MAN=... -DOUTPUT=... -P man_page.cmake
set(include ${OUTPUT}.h2m)
file(WRITE ${include} "")
foreach(command split tiles check clean-name version)
  execute_process(COMMAND ${TOOL} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${command} --help failed")
  endif()
  # roff: backslashes doubled, and a line that starts with a dot or an apostrophe kept as text.
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(TOUPPER "${command}" title)
  file(APPEND ${include} "[COMMAND ${title}]\n.nf\n${help}.fi\n\n")
endforeach()
execute_process(COMMAND ${HELP2MAN} --no-info "--name=UV tiles of Wavefront OBJ meshes, and names made safe for files"
                        --include=${include} --output=${OUTPUT} ${TOOL}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${errors}")
endif()
