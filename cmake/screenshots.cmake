# Makes the README's pictures of vcprobe's screen (cmake -P), each from a
# run of the current program on the default adapter:
#   VCPROBE  the vcprobe to run
#   OUT      the folder to write them to (docs/ for the README)
# The screenshot test makes them again into a folder of its own and
# compares them with the ones in docs/.
foreach(var VCPROBE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "screenshots.cmake: ${var} not given")
  endif()
endforeach()

function(screenshot name)
  execute_process(COMMAND ${VCPROBE} --screenshot ${OUT}/${name} ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "screenshots.cmake: vcprobe ${ARGN} for ${name} ended with ${result}")
  endif()
endfunction()

# The status report, and the extended modes with their refresh rates.
screenshot(vcprobe-status.png)
screenshot(vcprobe-modes.png -- -m)
