# Compiler and linker options of every target, set as directory options so
# that they add to the user's CXXFLAGS and LDFLAGS (CMAKE_CXX_FLAGS) instead
# of replacing them.

# A build without a build type is an optimised one.
get_property(QUOLT_MULTI_CONFIG GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT QUOLT_MULTI_CONFIG AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "The build type; Release when none is given" FORCE)
endif()

option(QUOLT_WARNINGS "Show the compiler's warnings about the project's sources" OFF)
option(QUOLT_HARDENING "Build with stack protection, fortified functions, PIE and immediate binding" ON)

if(QUOLT_WARNINGS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
endif()

if(QUOLT_HARDENING)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  include(CheckPIESupported)

  # What dpkg-buildflags gives on amd64, each where the compiler knows it.
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUOLT_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()

  # Fortified functions need the optimiser, and are left to the sanitizers
  # where those watch the same calls. A _FORTIFY_SOURCE the user gives wins.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug,Sanitize,Fuzz>>:_FORTIFY_SOURCE=2>)
  endif()

  # A position-independent program: every object compiled -fPIE (the
  # libraries are only ever linked into programs, so they need not pay for
  # -fPIC and its calls through the PLT), and -pie where a program is linked.
  check_pie_supported()
  check_cxx_compiler_flag(-fPIE QUOLT_HAS_FPIE)
  if(QUOLT_HAS_FPIE AND CMAKE_CXX_LINK_PIE_SUPPORTED)
    add_compile_options(-fPIE)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
  endif()

  check_linker_flag(CXX "LINKER:-z,relro,-z,now" QUOLT_HAS_RELRO_NOW)
  if(QUOLT_HAS_RELRO_NOW)
    add_link_options(LINKER:-z,relro,-z,now)
  endif()
endif()
