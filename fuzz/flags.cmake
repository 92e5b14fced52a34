# The fuzz build.  With QX_FUZZ on, in a build directory configured with
# clang (CXX=clang++), everything is compiled for libFuzzer's coverage under
# AddressSanitizer and UndefinedBehaviorSanitizer, and fuzz/ adds the
# libFuzzer targets.  Without clang or its fuzzer runtime the targets are
# skipped with a message; the replay tests are built in every build.
set(QX_FUZZ_TARGETS OFF)
if(QX_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *, std::size_t) { return 0; }
  ]] QX_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(STATUS "qxtypes: fuzz targets skipped: they need clang (configure with CXX=clang++)")
  elseif(NOT QX_HAVE_LIBFUZZER)
    message(STATUS "qxtypes: fuzz targets skipped: clang's fuzzer runtime is missing (Debian: libclang-rt-14-dev)")
  else()
    set(QX_FUZZ_TARGETS ON)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                        -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer
                        -Wno-overloaded-virtual)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  endif()
endif()
