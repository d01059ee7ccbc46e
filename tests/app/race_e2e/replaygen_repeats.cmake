# Records the sample lap twice into fresh folders: both runs must succeed
# (the tool loads its file back through the AI pack, which deletes a sparse
# lap) and write the same file name and bytes.
foreach(run a b)
  file(REMOVE_RECURSE ${OUT}/${run})
  execute_process(COMMAND ${TOOL} --track ${TRACK} --scene ring --user ${OUT}/${run}/
    RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "replaygen run ${run} failed (${rc}): ${err}")
  endif()
  file(GLOB files_${run} RELATIVE ${OUT}/${run}/replays ${OUT}/${run}/replays/*)
endforeach()
list(LENGTH files_a count)
if(NOT count EQUAL 1 OR NOT files_a MATCHES "^ring__v4_[0-9][0-9]_[0-9][0-9]_[0-9][0-9][0-9][0-9]_[A-Z]+$")
  message(FATAL_ERROR "expected one ring__v4_ file, got: ${files_a}")
endif()
if(NOT files_a STREQUAL files_b)
  message(FATAL_ERROR "the runs named their files differently: ${files_a} / ${files_b}")
endif()
file(SHA256 ${OUT}/a/replays/${files_a} hash_a)
file(SHA256 ${OUT}/b/replays/${files_b} hash_b)
if(NOT hash_a STREQUAL hash_b)
  message(FATAL_ERROR "the runs wrote different bytes")
endif()
