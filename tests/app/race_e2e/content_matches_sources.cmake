# The race content in data/assets/d11 is what the content tool writes from
# the sources in data/src, and content.txt holds the lines it prints.
# -DTOOL=<contentpack> -DDATA=<data folder> -DOUT=<scratch folder> -DMODELS=<names, '|'>
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
string(REPLACE "|" ";" MODELS "${MODELS}")
file(READ "${DATA}/content.txt" content)
foreach(model IN LISTS MODELS)
  execute_process(COMMAND "${TOOL}" --model "${DATA}/src/${model}.model.json" "${OUT}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE lines ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "contentpack --model ${model}: ${result}\n${errors}")
  endif()
  foreach(ext mdl geo mat)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${model}.${ext}"
                            "${DATA}/assets/d11/${model}.${ext}" RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "data/assets/d11/${model}.${ext} differs from what data/src/${model}.model.json gives")
    endif()
  endforeach()
  string(REGEX REPLACE "(^|\n)(blobs|dep) " "\\1\\2 d11/" lines "${lines}")
  string(FIND "${content}" "${lines}" where)
  if(where EQUAL -1)
    message(FATAL_ERROR "content.txt lacks the lines of ${model}:\n${lines}")
  endif()
endforeach()
