# Helpers shared by every folder: a module is a static library made of the sources of its folders.

# cradle_module(NAME name DIRS dir... [DEPS target...])
function(cradle_module)
  cmake_parse_arguments(M "" "NAME" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${M_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(srcs)
    add_library(${M_NAME} STATIC ${srcs})
    target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
    if(NOT M_NAME MATCHES "^test_")
      set_property(GLOBAL APPEND PROPERTY CRADLE_GAME_MODULES ${M_NAME})
    endif()
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
  endif()
endfunction()

# Environment every test and run under the sanitizers needs (the JVM handles SIGSEGV itself; no test needs a
# sound card).
set(CRADLE_TEST_ENV
  "ASAN_OPTIONS=handle_segv=0:detect_leaks=1:allow_user_segv_handler=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp"
  "SDL_AUDIODRIVER=dummy"
  "CRADLE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "CRADLE_BUILD_DIR=${PROJECT_BINARY_DIR}")

# cradle_test(NAME name [TSAN] SOURCES... LIBS...): one GoogleTest program, one CTest entry. TSAN marks a
# program with worker threads: it is also made in the ThreadSanitizer build (label "tsan"), which makes
# no other test.
if(NOT TARGET tsan_tests)
  add_custom_target(tsan_tests)
endif()
function(cradle_test)
  cmake_parse_arguments(T "TSAN" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(CRADLE_TSAN AND NOT T_TSAN)
    # Still defined (folders add their own dependencies to it), but neither made by default nor run.
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/LeakCheckAtEnd.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${CRADLE_TEST_ENV}" TIMEOUT ${T_TIMEOUT})
  if(T_TSAN)
    set_tests_properties(${T_NAME} PROPERTIES LABELS tsan)
    add_dependencies(tsan_tests ${T_NAME})
  endif()
endfunction()

# cradle_bench(NAME name SOURCES... LIBS...)
function(cradle_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# cradle_game_library(NAME name EXTRA target...): one shared library holding every module (engine, runtime,
# game code) and the extra static libraries whole, as the app loads it: static registrations and the
# exported JNI callback stay in.
function(cradle_game_library)
  cmake_parse_arguments(G "" "NAME" "EXTRA" ${ARGN})
  get_property(mods GLOBAL PROPERTY CRADLE_GAME_MODULES)
  list(APPEND mods ${G_EXTRA})
  list(REMOVE_DUPLICATES mods)
  set(files)
  foreach(m ${mods})
    list(APPEND files $<TARGET_FILE:${m}>)
  endforeach()
  add_library(${G_NAME} SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${G_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${G_NAME} PRIVATE -Wl,--whole-archive ${files} -Wl,--no-whole-archive)
  # The modules again, for their own dependencies (system libraries); users link only the shared library.
  target_link_libraries(${G_NAME} PRIVATE ${mods})
  add_dependencies(${G_NAME} ${mods})
endfunction()

# cradle_fuzz(NAME name SOURCES... [LIBS target...]): one libFuzzer program (clang, -DCRADLE_FUZZ=ON), made by
# the target fuzz_targets; its seed corpus is the folder "corpus" beside its CMakeLists.txt (tools/run-fuzz).
if(CRADLE_FUZZ AND NOT TARGET fuzz_targets)
  add_custom_target(fuzz_targets)
endif()
function(cradle_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT CRADLE_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} EXCLUDE_FROM_ALL ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  add_dependencies(fuzz_targets ${F_NAME})
endfunction()
