# The race on "ring" on the GL back end, headless, run three times: with the
# post chain's defaults, with bloom and SMAA off (-bloom 0 -smaa 0), and with
# the ambient occlusion off (-ssao 0). The frames differ where those act, and
# are otherwise alike: bloom's glow lifts the frame and darkens nothing, SMAA
# leaves fewer sharp brightness jumps, the occlusion darkens the road at the
# near barrier's foot and leaves the open road and the sky as they are.
# The race's idle camera picks its shots at random and moves along each, and
# the two runs reach a present at different times: both race on a copy of
# the sample content whose camera stands still from the countdown on. Each
# run judges the first of the FRAMES it writes after the countdown's first
# beep (the camera stood still seconds before) and ends there.
# -DPROGRAM=<Korvo_d11> -DFREE_PORT=<free_port> -DPROBE=<frame_probe> -DHOME=<scratch folder>
# -DCONTENT=<the sample content folder> -DSTAGE=<its staged sources> -DCONTENTPACK=<contentpack>
# -DARGS=<options but -path> -DFRAMES=<present numbers, comma-separated>
set(gl_frames "${FRAMES}")
include(${CMAKE_CURRENT_LIST_DIR}/gl_frames.cmake)
set(SECONDS 200)
set(beep "event:/race/countdown at")
set(started "event:/race/racestarted at")

# The program reads its content from the archive: the sample's sources,
# staged by the build, packed afresh with the race below added.
set(stage "${HOME}.stage")
set(content "${HOME}.content")
file(REMOVE_RECURSE "${stage}" "${content}")
file(COPY "${STAGE}/" DESTINATION "${stage}")
# A time trial on "ring" whose car is on the grid from the start (choosing
# a car first watches the track from shots of its own) and whose race camera
# stands still from the countdown on: beside the pole car, looking back down
# the road to the start line (the car leaves the grid the other way at the
# start), the sky, the barriers and the line's chequers in view.
file(APPEND "${stage}/packs/game/hub.lua" [=[
ring_still = {}
function ring_still.Scene() return "ring" end
function ring_still.ModifyRaceRules(rules)
    SetMembers.RaceRules(rules, { winCondition = GameRules.TimeTrial, inGameVehicleSelect = false,
                                  fixedThirdPersonCamera = true, fixedThirdPersonFov = 60.0,
                                  fixedThirdPersonFrom = GcNew.Vec4(133.1, 3.3, 33.4, 0.0),
                                  fixedThirdPersonTo = GcNew.Vec4(149.2, 1.5, 15.5, 0.0) })
    return rules
end
]=])
execute_process(COMMAND "${CONTENTPACK}" --source "${stage}" --out "${content}"
                RESULT_VARIABLE packed OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(REMOVE_RECURSE "${stage}")
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the test's content was not packed:\n${said}")
endif()
# What the program reads beside its content, not from the archive.
file(CREATE_LINK "${CONTENT}/Controllers" "${content}/Controllers" SYMBOLIC)

set(base "${HOME}")
set(base_args "-path|${content}/|${ARGS}")
set(pictures "")
foreach(run defaults off noao)
  set(HOME "${base}/${run}")
  set(ARGS "${base_args}")
  if(run STREQUAL "off")
    string(APPEND ARGS "|-bloom|0|-smaa|0")
  elseif(run STREQUAL "noao")
    string(APPEND ARGS "|-ssao|0")
  endif()
  # The watcher hands each written frame's path to this; the run ends at the
  # first frame logged after a beep that the judge accepts.
  set(log_file "${HOME}/xdg/Korvo Viraze Zerera/log.txt")
  set(judge_script "${HOME}.judge.sh")
  # The view's exposure starts over at the race's start and takes a second
  # or two to settle: a frame from then on counts only once another frame
  # was written after the start.
  file(WRITE "${judge_script}" "beep=$(grep -n '${beep}' '${log_file}' | head -n 1 | cut -d: -f1)
shot=$(grep -nF \"$1\" '${log_file}' | head -n 1 | cut -d: -f1)
start=$(grep -n '${started}' '${log_file}' | head -n 1 | cut -d: -f1)
[ -n \"$beep\" ] && [ -n \"$shot\" ] && [ \"$shot\" -gt \"$beep\" ] || exit 1
[ -z \"$start\" ] || [ \"$shot\" -lt \"$start\" ] ||
  [ \"$(sed -n \"$start,$((shot - 1))p\" '${log_file}' | grep -c 'Wrote the frame to ')\" -ge 1 ]\n")
  set(ENV{QUIT_WHEN_JUDGED} "${judge_script}")
  include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
  # The frame the watcher took: the first written that the judge accepts.
  file(READ "${folder}/log.txt" log)
  string(REGEX MATCHALL "Wrote the frame to [^\n]*screenshot_[0-9]+\\.png" shots "${log}")
  set(picture "")
  foreach(shot IN LISTS shots)
    string(REGEX MATCH "screenshot_[0-9]+\\.png" name "${shot}")
    execute_process(COMMAND sh "${judge_script}" "${name}" RESULT_VARIABLE judged)
    if(judged EQUAL 0)
      set(picture "${name}")
      break()
    endif()
  endforeach()
  if(picture STREQUAL "")
    message(FATAL_ERROR "the run with the ${run} wrote none of the presents ${FRAMES} after the countdown's "
                        "first beep: ask for later ones\n${output}")
  endif()
  list(APPEND pictures "${folder}/${picture}")
endforeach()

list(GET pictures 0 with)
list(GET pictures 1 without)
list(GET pictures 2 without_ao)
# The scene below the developer GUI's version line.
set(scene 0:1:0.12:1)
execute_process(COMMAND "${PROBE}" "${with}" ${scene} "against:${without}"
                RESULT_VARIABLE probed OUTPUT_VARIABLE facts ERROR_VARIABLE problem)
execute_process(COMMAND "${PROBE}" "${without}" ${scene}
                RESULT_VARIABLE probed_without OUTPUT_VARIABLE facts_without ERROR_VARIABLE problem_without)
if(NOT probed EQUAL 0 OR NOT probed_without EQUAL 0)
  message(FATAL_ERROR "the frames cannot be compared: ${problem}${problem_without}")
endif()
message(STATUS "${with} against ${without}:\n${facts}${without}: ${facts_without}")
include(${CMAKE_CURRENT_LIST_DIR}/play/last_frame.cmake)
frame_fact("${facts}" "lifted" lifted)
frame_fact("${facts}" "darkened" darkened)
frame_fact("${facts}" "edges ${scene}" jumps)
frame_fact("${facts_without}" "edges ${scene}" jumps_without)
# As measured: the glow lifts the frame by about 8 (of 255) and darkens no
# pixel, SMAA leaves under half the sharp jumps; two runs with the same
# settings differ by 0.1, darken 0.2% and keep the jumps' share, and a frame
# of another view darkens a sixth of the pixels.
if(lifted LESS 3)
  message(FATAL_ERROR "bloom does not show: the frame with it is only ${lifted} brighter (at least 3)")
endif()
if(NOT darkened LESS 0.02)
  message(FATAL_ERROR "the two frames are not of one view: ${darkened} of the pixels are darker with the "
                      "post chain on (below 0.02)")
endif()
# Compared as 10000ths: jumps at most 0.7 of those without anti-aliasing.
string(REPLACE "." "" jumps_n "${jumps}")
string(REPLACE "." "" jumps_without_n "${jumps_without}")
math(EXPR jumps_n "${jumps_n}")
math(EXPR jumps_limit "${jumps_without_n} * 7 / 10")
if(jumps_n GREATER jumps_limit)
  message(FATAL_ERROR "anti-aliasing does not show: ${jumps} of the pixel pairs jump sharply with it, "
                      "${jumps_without} without (at most 0.7 of those)")
endif()

# The occlusion, box by box (fractions of the width and height): the road at
# the near left barrier's foot, the open road ahead of the camera and the
# sky. As measured: the foot about 4 (of 255) darker with it, the open road
# and the sky within 0.2; the view's exposure moves the rest by about 1.
set(foot tone:0.1:0.3:0.8:1)
set(open_road tone:0.5:0.9:0.7:1)
set(sky tone:0.1:0.9:0.15:0.35)
foreach(picture with without_ao)
  execute_process(COMMAND "${PROBE}" "${${picture}}" ${foot} ${open_road} ${sky}
                  RESULT_VARIABLE probed OUTPUT_VARIABLE tones ERROR_VARIABLE problem)
  if(NOT probed EQUAL 0)
    message(FATAL_ERROR "the frame ${${picture}} cannot be read: ${problem}")
  endif()
  message(STATUS "${${picture}}: ${tones}")
  foreach(box foot open_road sky)
    string(SUBSTRING "${${box}}" 5 -1 corners)
    frame_fact("${tones}" "tone ${corners}" mean)
    # As 10ths of a level.
    string(REPLACE "." "" mean "${mean}")
    math(EXPR ${box}_${picture} "${mean}")
  endforeach()
endforeach()
math(EXPR foot_darker "${foot_without_ao} - ${foot_with}")
math(EXPR open_road_moved "${open_road_without_ao} - ${open_road_with}")
math(EXPR sky_moved "${sky_without_ao} - ${sky_with}")
if(foot_darker LESS 20)
  message(FATAL_ERROR "the occlusion does not show: the road at the barrier's foot is only ${foot_darker} "
                      "tenths of a level darker with it (at least 20)")
endif()
foreach(moved open_road_moved sky_moved)
  if(${moved} GREATER 15 OR ${moved} LESS -15)
    message(FATAL_ERROR "the occlusion darkens open space: ${moved} is ${${moved}} tenths of a level "
                        "(within 15)")
  endif()
endforeach()
