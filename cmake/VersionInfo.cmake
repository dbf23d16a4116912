# Writes the program's version text, with the commit it was built from when the source is a git
# checkout (and "-modified" when tracked files differ from it). Run at every build with
# -DVERSION=<x.y.z> -DSOURCE_DIR=<project> -DOUTPUT=<file.cpp>; the file is rewritten only when
# its text changes, so an unchanged checkout relinks nothing.
set(text "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found ERROR_QUIET)
  if(found EQUAL 0 AND commit)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes RESULT_VARIABLE listed ERROR_QUIET)
    if(listed EQUAL 0 AND changes)
      string(APPEND commit "-modified")
    endif()
    set(text "${VERSION} (commit ${commit})")
  endif()
endif()
set(content "// Generated at build time by cmake/VersionInfo.cmake.\n#include \"app/Version.h\"\n\n"
            "const char* ProgramVersion() { return \"${text}\"; }\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
