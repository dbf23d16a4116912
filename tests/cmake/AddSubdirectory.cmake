# Pulls the project into a wrapper build with add_subdirectory and builds one small library of
# it there. Paths taken from the top of the outer build instead of the project's own would find
# no sources or headers. Run with -DSOURCE=<project> -DWORK=<scratch folder>.
if(NOT SOURCE OR NOT WORK)
  message(FATAL_ERROR "SOURCE and WORK are required")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/wrapper")
file(WRITE "${WORK}/wrapper/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(Wrapper LANGUAGES CXX)
add_subdirectory(\"${SOURCE}\" ugl)
")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -G Ninja -S "${WORK}/wrapper" -B "${WORK}/build"
          -DCMAKE_BUILD_TYPE=Debug
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the wrapper project does not configure")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target platform_rtl
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "platform_rtl does not build inside the wrapper project")
endif()
file(REMOVE_RECURSE "${WORK}")
