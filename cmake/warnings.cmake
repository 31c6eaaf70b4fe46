# The warnings every target of the project is built with, as an interface target each one links,
# so that they reach the project's own code and nothing else (no imported or third-party target).
# The flags are GCC's and Clang's, which every build of the project uses (MinGW's GCC included).
option(PEMBERIX_WERROR "Make compiler warnings errors (the tests and sanitize presets turn it on)" OFF)

add_library(locate_warnings INTERFACE)
# C++ and Objective-C++ only: the build also assembles a data file, where they mean nothing.
set(compiledLanguages "$<COMPILE_LANGUAGE:CXX,OBJCXX>")
target_compile_options(locate_warnings INTERFACE
  "$<${compiledLanguages}:-Wall;-Wextra;-Wpedantic>"
  "$<$<AND:$<BOOL:${PEMBERIX_WERROR}>,${compiledLanguages}>:-Werror>")
