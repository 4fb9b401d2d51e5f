# Writes the build's version source: `git describe` of SOURCE_DIR when it is a git work tree,
# else FALLBACK (the project version), and the project version itself. The file is replaced only when its text changes, so an
# unchanged HEAD recompiles nothing. Run as: cmake -DSOURCE_DIR= -DOUTPUT= -DFALLBACK= -P this
set(version "${FALLBACK}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --tags --always --dirty
    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described)
    set(version "${described}")
  endif()
endif()
string(REPLACE "\\" "\\\\" version "${version}")
string(REPLACE "\"" "\\\"" version "${version}")
set(text "// Generated at build time; do not edit.\n#include \"shell_core/build_version.h\"\n\nnamespace tolmak {\n\nconst char* buildVersion() {\n    return \"${version}\";\n}\n\nconst char* programVersion() {\n    return \"${FALLBACK}\";\n}\n\n}  // namespace tolmak\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
