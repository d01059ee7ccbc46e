# The program's default back end without a display: with nothing reading its
# frames, journal-only, said once, and EGL never started; asked for a
# screenshot, GL, which where EGL cannot start (no vendor library) gives one
# warning naming EGL's error, then the run goes on, drawing nothing, and
# ends well. Both runs end well.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options>
unset(ENV{TAVIK_D3D11})
unset(ENV{TAVIK_SCREENSHOT})
set(ENV{__EGL_VENDOR_LIBRARY_FILENAMES} /nonexistent)
set(STAGES 1)
set(egl_warning "WARN : D3D11GL : EGL cannot start \\(error 0x[0-9a-f]+\\)")
function(count_in text pattern out)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(LENGTH found n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
count_in("${log}" "INFO : GpuDevice : No display and no screenshot asked: the frames are checked and journalled" told)
count_in("${log}" "${egl_warning}" warned)
if(NOT told EQUAL 1 OR NOT warned EQUAL 0)
  message(FATAL_ERROR "log.txt of a run nothing watches has ${told} lines of its journal-only frames, not one, "
                      "and ${warned} warnings of EGL's failure, not none:\n${log}")
endif()
check_absent("${log}" "ERROR : " "has crashed")

# A frame far past the run's end: asked for, never written.
set(ENV{TAVIK_SCREENSHOT} 99999999)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
count_in("${log}" "${egl_warning}" warned)
if(NOT warned EQUAL 1)
  message(FATAL_ERROR "log.txt has ${warned} warnings of EGL's failure, not one:\n${log}")
endif()
check_absent("${log}" "ERROR : " "has crashed")
