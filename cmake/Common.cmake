# Flags and helpers shared by every target of the tree.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# Release, the build that scripts/run starts the program from and scripts/test runs the suite on,
# compiles with the flags of RelWithDebInfo (optimised, NDEBUG, with debug information for
# backtraces): the suite runs on exactly the code the program is, and a Release and a
# RelWithDebInfo folder of the same sources are served from one compiler cache.
set(CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# The version header (VARNELLO_VERSION), generated from the project version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VarnelloVersion.h.in ${CMAKE_BINARY_DIR}/generated/VarnelloVersion.h @ONLY)

add_library(varnello_flags INTERFACE)
target_include_directories(varnello_flags INTERFACE ${CMAKE_BINARY_DIR}/generated)
target_compile_features(varnello_flags INTERFACE cxx_std_20)
target_compile_options(varnello_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)

# The stricter warnings of the core, betmath and betgate, linked PRIVATE so that they apply to those
# libraries' own sources only (tests and screens include Qt and GoogleTest headers that flood them).
add_library(varnello_warnings INTERFACE)
target_compile_options(varnello_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)

# Qt-free core of the program: every file format, computation and protocol.
# Each src/<subsystem>/CMakeLists.txt adds its sources with target_sources().
function(varnello_core_sources)
    target_sources(varnello_core PRIVATE ${ARGN})
endfunction()

function(varnello_ui_sources)
    target_sources(varnello_ui PRIVATE ${ARGN})
endfunction()

# A QtTest executable run headless through ctest.
function(varnello_add_qtest name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE varnello_ui varnello_test_support Qt6::Test varnello_flags)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Sanitizer build type (scripts/build asan): AddressSanitizer with leak detection and
# UndefinedBehaviorSanitizer, every report fatal. vptr checks are off: they misreport classes whose
# type information is hidden inside the betgate library.
set(VARNELLO_SANITIZE_FLAGS "-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined")
set(CMAKE_CXX_FLAGS_ASAN "-O1 -g -fno-omit-frame-pointer ${VARNELLO_SANITIZE_FLAGS}" CACHE STRING
    "Flags of the Asan build type" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_ASAN "${VARNELLO_SANITIZE_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_ASAN "${VARNELLO_SANITIZE_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_MODULE_LINKER_FLAGS_ASAN "${VARNELLO_SANITIZE_FLAGS}" CACHE STRING "" FORCE)
