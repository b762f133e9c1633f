# Finds what the Python module is built with: Python's development files and pybind11. The
# interpreter is Debian's (/usr/bin/python3), whose packages hold pybind11, pytest and numpy,
# unless Python3_EXECUTABLE names another. Sets found_variable in the caller's scope; with
# wanted ON, fails where something is missing.
macro(quorvane_find_python_module wanted found_variable)
  set(${found_variable} OFF)
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pybind11; print(pybind11.get_cmake_dir())"
                    OUTPUT_VARIABLE pybind11_folder OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    find_package(pybind11 CONFIG QUIET HINTS ${pybind11_folder})
  endif()
  if(Python3_FOUND AND pybind11_FOUND)
    set(${found_variable} ON)
  elseif("${wanted}" STREQUAL "ON")
    message(FATAL_ERROR "The Python module (QUORVANE_BUILD_PYTHON=ON) needs Python's development files and pybind11 "
                        "(Debian: python3-dev python3-pybind11)")
  endif()
endmacro()
