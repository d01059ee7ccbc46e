# A track the tool cannot drive ends it with exit code 1, a line saying why
# and no replay file: a missing file, a model without a path and one without
# a road (every physics mesh gone) each.
file(READ ${TRACK} ring)
string(JSON no_path SET "${ring}" geometries 0 curvedPaths "[]")
string(JSON no_road SET "${ring}" geometries 0 physicsMeshes "[]")
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/no_path.model.json "${no_path}")
file(WRITE ${OUT}/no_road.model.json "${no_road}")

set(cases "missing|does not read as a model" "no_path|holds no track path" "no_road|gives no usable road")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  execute_process(COMMAND ${TOOL} --track ${OUT}/${name}.model.json --scene ring --user ${OUT}/${name}/
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${name}: exit code ${rc}, not 1: ${err}")
  endif()
  if(NOT err MATCHES "${expected}")
    message(FATAL_ERROR "${name}: no '${expected}' in: ${err}")
  endif()
  file(GLOB written ${OUT}/${name}/replays/*)
  if(written)
    message(FATAL_ERROR "${name}: wrote ${written}")
  endif()
endforeach()
