# pack(<folder>): the staged content in ${stage} packed into folder by
# ${CONTENTPACK}, with what the program reads beside its content
# (${CONTENT}/Controllers), not from the archive.
function(pack folder)
  file(REMOVE_RECURSE "${folder}")
  execute_process(COMMAND "${CONTENTPACK}" --source "${stage}" --out "${folder}"
                  RESULT_VARIABLE packed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "the test's content was not packed:\n${said}")
  endif()
  file(CREATE_LINK "${CONTENT}/Controllers" "${folder}/Controllers" SYMBOLIC)
endfunction()
