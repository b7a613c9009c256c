option(GLINT_WERROR "Treat warnings in the project's own targets as errors" OFF)

# Linked PRIVATE by every target built from our own sources; third-party code
# (vendored backends, system headers) keeps its own flags.
add_library(glint_warnings INTERFACE)
target_compile_options(glint_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)
if(GLINT_WERROR)
  target_compile_options(glint_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()

if(GLINT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # g++ 12 misreads the instrumented std::regex and std::function internals as
  # possibly uninitialised; the plain build still gives this warning.
  target_compile_options(glint_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()

if(GLINT_TSAN)
  if(GLINT_SANITIZE)
    message(FATAL_ERROR "GLINT_TSAN and GLINT_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(GLINT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Tables computed at compile time (GF(256) multiplication) need more constant
# evaluation steps than clang allows by default.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fconstexpr-steps=100000000>)
  # libstdc++ 12's stable_sort calls its own deprecated get_temporary_buffer,
  # which clang reports at our call sites; g++ still reports our own uses.
  target_compile_options(glint_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-declarations>)
endif()
