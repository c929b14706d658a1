# One place for the compiler options every target of the project shares.
option(QUORBEL_WERROR "Treat warnings as errors" OFF)
option(QUORBEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUORBEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(QUORBEL_BENCH "Build the benchmarks" ON)

function(quorbel_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(QUORBEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(QUORBEL_SANITIZE OR QUORBEL_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
