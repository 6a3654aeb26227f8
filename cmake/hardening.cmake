# The hardening of the release build on Linux, for every target defined after this file is
# included: the program, the tests and the benchmarks that link the same code.
#   -D_FORTIFY_SOURCE=2          the C library's checked variants of memcpy, snprintf and the
#                                like where the compiler knows the size of the buffer (it takes
#                                effect with optimisation only, hence the release build only);
#                                undefined first, as some compilers define it by default, and a
#                                second definition would be a warning, and warnings are errors;
#   -fstack-protector-strong     a guard value on the stack of every function with local arrays
#                                or addresses taken, checked before it returns;
#   -Wl,-z,relro -Wl,-z,now      every symbol bound at start-up, and the relocated data made
#                                read-only then;
#   -fPIE -pie                   a position-independent executable, loaded at a random address.
# A statically linked program (VELTRA_STATIC) cannot be position-independent in the ordinary
# way, so it is built without PIE. The sanitizer and fuzz builds are not release builds and keep
# their own options. Windows builds are not touched.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(VELTRA_RELEASE "$<CONFIG:Release>")
  add_compile_options(
    "$<${VELTRA_RELEASE}:-U_FORTIFY_SOURCE>"
    "$<${VELTRA_RELEASE}:-D_FORTIFY_SOURCE=2>"
    "$<${VELTRA_RELEASE}:-fstack-protector-strong>")
  add_link_options(
    "$<${VELTRA_RELEASE}:LINKER:-z,relro>"
    "$<${VELTRA_RELEASE}:LINKER:-z,now>")
  if(NOT VELTRA_STATIC)
    add_compile_options("$<${VELTRA_RELEASE}:-fPIE>")
    add_link_options("$<${VELTRA_RELEASE}:-pie>")
  endif()
endif()
