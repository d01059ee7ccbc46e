# The program's default back end where EGL cannot start (no vendor library):
# one warning naming EGL's error, then the run goes on, drawing nothing, and
# ends well.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options>
unset(ENV{TAVIK_D3D11})
set(ENV{__EGL_VENDOR_LIBRARY_FILENAMES} /nonexistent)
set(STAGES 1)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
string(REGEX MATCHALL "WARN : D3D11GL : EGL cannot start \\(error 0x[0-9a-f]+\\)" warned "${log}")
list(LENGTH warned count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "log.txt has ${count} warnings of EGL's failure, not one:\n${log}")
endif()
check_absent("${log}" "ERROR : " "has crashed")
