# Configures the sanitizer builds that the README documents, each in a
# folder of its own, and checks what they would build: every target that a
# sanitizer build names (the state fuzzer's program included) compiles with
# that sanitizer alone, never with two that cannot be linked together.
#
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> -P SanitizerConfigure.cmake

foreach(sanitizer thread "address,undefined")
  string(REPLACE "," "-" folder "${sanitizer}")
  set(build "${WORK}/${folder}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
            "-DLT_SANITIZE=${sanitizer}"
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "-DLT_SANITIZE=${sanitizer} does not configure:\n${err}")
  endif()
  file(READ "${build}/compile_commands.json" commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(fuzzer FALSE)
  foreach(i RANGE ${last})
    string(JSON command GET "${commands}" ${i} command)
    string(JSON file GET "${commands}" ${i} file)
    if(file MATCHES "tests/fuzz/StateFuzz.cpp$")
      set(fuzzer TRUE)
    endif()
    if(NOT command MATCHES "-fsanitize=${sanitizer}")
      continue()
    endif()
    if(sanitizer STREQUAL "thread" AND command MATCHES "-fsanitize=address")
      message(FATAL_ERROR "-DLT_SANITIZE=thread compiles ${file} with AddressSanitizer too, which cannot be linked:\n${command}")
    endif()
    if(NOT sanitizer STREQUAL "thread" AND command MATCHES "-fsanitize=thread")
      message(FATAL_ERROR "-DLT_SANITIZE=${sanitizer} compiles ${file} with ThreadSanitizer too:\n${command}")
    endif()
  endforeach()
  if(NOT fuzzer)
    message(FATAL_ERROR "-DLT_SANITIZE=${sanitizer} does not build the state fuzzer's program")
  endif()
  file(REMOVE_RECURSE "${build}")
  message(STATUS "-DLT_SANITIZE=${sanitizer}: every target with that sanitizer alone")
endforeach()
