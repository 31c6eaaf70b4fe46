# The warnings every target of the project is built with, as an interface target each one links,
# so that they reach the project's own code and nothing else (no imported or third-party target).
# The flags are GCC's and Clang's, which every build of the project uses (MinGW's GCC and Apple's
# Clang included), or their Visual Studio counterparts.
option(PEMBERIX_WERROR "Make compiler warnings errors (the tests and sanitize presets turn it on)" OFF)

add_library(locate_warnings INTERFACE)
# C++ and Objective-C++ only: the build also assembles a data file, or compiles a resource
# script, where they mean nothing.
set(compiledLanguages "$<COMPILE_LANGUAGE:CXX,OBJCXX>")
if(MSVC)
  # /permissive- holds the code to the standard, as -Wpedantic does; /utf-8 reads the sources as
  # the UTF-8 they are, whatever the machine's code page.
  target_compile_options(locate_warnings INTERFACE
    "$<${compiledLanguages}:/W4;/permissive-;/utf-8>"
    "$<$<AND:$<BOOL:${PEMBERIX_WERROR}>,${compiledLanguages}>:/WX>")
  # Visual Studio's library warns on standard functions such as std::getenv in favour of its own
  # _s forms, which the other C libraries lack.
  target_compile_definitions(locate_warnings INTERFACE _CRT_SECURE_NO_WARNINGS)
else()
  target_compile_options(locate_warnings INTERFACE
    "$<${compiledLanguages}:-Wall;-Wextra;-Wpedantic>"
    "$<$<AND:$<BOOL:${PEMBERIX_WERROR}>,${compiledLanguages}>:-Werror>")
endif()
