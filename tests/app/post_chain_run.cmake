# The race on "ring" on the GL back end, headless, run five times: with the
# post chain's defaults and with bloom and SMAA off (-bloom 0 -smaa 0); then
# beside the pole car with the defaults, with the car's glass cabin drawn in
# no pass, and with the ambient occlusion off (-ssao 0). The frames differ
# where those act, and are otherwise alike: bloom's glow lifts the frame and
# darkens nothing, SMAA leaves fewer sharp brightness jumps, the glass tints
# the barrier behind it and lets it show through, the occlusion darkens the
# car's foot and the barrier's and leaves the open road and the sky as they
# are.
# The race's idle camera picks its shots at random and moves along each, and
# the runs reach a present at different times: they race on a copy of the
# sample content whose camera stands still from the countdown on. Each run
# judges the first of the FRAMES it writes after the countdown's first beep
# (the camera stood still seconds before) and ends there; the car's runs
# take one of the CAR_FRAMES from before the start, while the car stands.
# -DPROGRAM=<Korvo_d11> -DFREE_PORT=<free_port> -DPROBE=<frame_probe> -DHOME=<scratch folder>
# -DCONTENT=<the sample content folder> -DSTAGE=<its staged sources> -DCONTENTPACK=<contentpack>
# -DARGS=<options but -path, -track ring_still among them> -DFRAMES=<present numbers, comma-separated>
# -DCAR_FRAMES=<the same for the car's runs> -DCAR_MODEL=<the car's model source>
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
local function StillCamera(from, to, players)
    local race = {}
    function race.Scene() return "ring" end
    function race.ModifyRaceRules(rules)
        SetMembers.RaceRules(rules, { winCondition = GameRules.TimeTrial, inGameVehicleSelect = false,
                                      fixedThirdPersonCamera = true, fixedThirdPersonFov = 60.0,
                                      fixedThirdPersonFrom = GcNew.Vec4(from[1], from[2], from[3], 0.0),
                                      fixedThirdPersonTo = GcNew.Vec4(to[1], to[2], to[3], 0.0) })
        if players then return rules, players end
        return rules
    end
    return race
end
ring_still = StillCamera({ 133.1, 3.3, 33.4 }, { 149.2, 1.5, 15.5 })
-- The same with the local car on the grid, the camera beside its glass cabin
-- with the barrier behind it.
ring_car = StillCamera({ 130.9, 1.3, 40.1 }, { 127.5, 0.6, 37.0 }, 1)
]=])
include(${CMAKE_CURRENT_LIST_DIR}/pack_stage.cmake)
pack("${content}")
# The same content with the car's glass in no pass: its material rebuilt
# from the car's source with a pass mask of 0.
file(READ "${CAR_MODEL}" car)
string(REGEX REPLACE "(\"technique\": \"glass\", \"shaderPack\": 0, \"passMask\": )[0-9]+" "\\10" car_bare "${car}")
if(car_bare STREQUAL car)
  message(FATAL_ERROR "${CAR_MODEL} holds no glass material's pass mask")
endif()
file(WRITE "${HOME}.bare.model.json" "${car_bare}")
execute_process(COMMAND "${CONTENTPACK}" --model "${HOME}.bare.model.json" "${stage}/assets/d11"
                RESULT_VARIABLE built OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the car without its glass was not built:\n${said}")
endif()
set(content_bare "${HOME}.content_bare")
pack("${content_bare}")
file(REMOVE_RECURSE "${stage}")

set(base "${HOME}")
set(base_args "-path|${content}/|${ARGS}")
string(REPLACE "ring_still" "ring_car" car_args "${base_args}|-cars|gt")
string(REPLACE "${content}/" "${content_bare}/" bare_args "${car_args}")
set(pictures "")
foreach(run defaults off glass bare car_noao)
  set(HOME "${base}/${run}")
  set(ARGS "${base_args}")
  set(gl_frames "${FRAMES}")
  set(standing 0)
  if(run STREQUAL "off")
    string(APPEND ARGS "|-bloom|0|-smaa|0")
  elseif(NOT run STREQUAL "defaults")
    # Beside the car, which leaves the grid at the start: its frames come
    # from before it.
    set(standing 1)
    set(gl_frames "${CAR_FRAMES}")
    set(ARGS "${car_args}")
    if(run STREQUAL "bare")
      set(ARGS "${bare_args}")
    elseif(run STREQUAL "car_noao")
      string(APPEND ARGS "|-ssao|0")
    endif()
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/gl_frames.cmake)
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
[ -z \"$start\" ] || [ \"$shot\" -lt \"$start\" ] || { [ ${standing} -eq 0 ] &&
  [ \"$(sed -n \"$start,$((shot - 1))p\" '${log_file}' | grep -c 'Wrote the frame to ')\" -ge 1 ]; }\n")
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
    message(FATAL_ERROR "the run with the ${run} wrote none of the presents ${gl_frames} after the "
                        "countdown's first beep (and before the start where the car stands): ask for "
                        "others\n${output}")
  endif()
  list(APPEND pictures "${folder}/${picture}")
endforeach()

list(GET pictures 0 with)
list(GET pictures 1 without)
list(GET pictures 2 with_glass)
list(GET pictures 3 without_glass)
list(GET pictures 4 without_ao)
include(${CMAKE_CURRENT_LIST_DIR}/play/last_frame.cmake)
# The scene below the developer GUI's version line.
set(scene 0:1:0.12:1)
probe_frame("${with}" facts ${scene} "against:${without}")
probe_frame("${without}" facts_without ${scene})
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

# The occlusion, box by box (fractions of the width and height) in the
# frames beside the car: the car's side along the road, the barrier's foot
# behind it, the open road before the camera and the sky. As measured: the
# car's foot about 12 (of 255) darker with it, the barrier's 8, the open
# road and the sky within 0.2.
set(car_foot tone:0.5:0.7:0.56:0.67)
set(barrier_foot tone:0:0.28:0.5:0.56)
set(open_road tone:0.2:0.8:0.8:1)
set(sky tone:0.1:0.9:0.1:0.3)
# tones(<picture variable> <box variable>...): each box's mean brightness in
# the picture, in tenths of a level, as <box>_<picture>.
function(tones picture)
  set(boxes "")
  foreach(box IN LISTS ARGN)
    list(APPEND boxes "${${box}}")
  endforeach()
  probe_frame("${${picture}}" said ${boxes})
  foreach(box IN LISTS ARGN)
    string(SUBSTRING "${${box}}" 5 -1 corners)
    frame_fact("${said}" "tone ${corners}" mean)
    string(REPLACE "." "" mean "${mean}")
    math(EXPR mean "${mean}")
    set(${box}_${picture} ${mean} PARENT_SCOPE)
  endforeach()
endfunction()
# unmoved(<what> <box>...): each box's brightness alike in the pictures
# with_<what> and without_<what>, within 1.5 levels.
function(unmoved what)
  foreach(box IN LISTS ARGN)
    math(EXPR moved "${${box}_without_${what}} - ${${box}_with_${what}}")
    if(moved GREATER 15 OR moved LESS -15)
      message(FATAL_ERROR "the ${what} moves what it should not, or the frames are not of one view: the "
                          "${box} moved by ${moved} tenths of a level (within 15)")
    endif()
  endforeach()
endfunction()
set(with_ao "${with_glass}")
tones(with_ao car_foot barrier_foot open_road sky)
tones(without_ao car_foot barrier_foot open_road sky)
foreach(foot car_foot barrier_foot)
  math(EXPR darker "${${foot}_without_ao} - ${${foot}_with_ao}")
  if(darker LESS 30)
    message(FATAL_ERROR "the occlusion does not show: the ${foot} is only ${darker} tenths of a level darker "
                        "with it (at least 30)")
  endif()
endforeach()
unmoved(ao open_road sky)

# The glass, box by box: the cabin with the barrier's cream panel behind it,
# and the sky and the barrier away from the car. As measured: the cabin
# about 30 (of 255) darker with the glass, keeping 0.85 of the panel's
# brightness, the sky and the barrier alike.
set(cabin tone:0.58:0.66:0.37:0.41)
set(barrier tone:0:0.2:0.36:0.42)
tones(with_glass cabin sky barrier)
tones(without_glass cabin sky barrier)
math(EXPR tinted "${cabin_without_glass} - ${cabin_with_glass}")
math(EXPR see_through_floor "${cabin_without_glass} / 2")
if(tinted LESS 100)
  message(FATAL_ERROR "the glass does not show: the cabin is only ${tinted} tenths of a level darker with it "
                      "(at least 100)")
endif()
if(cabin_with_glass LESS see_through_floor)
  message(FATAL_ERROR "the glass hides what is behind it: the cabin keeps ${cabin_with_glass} of "
                      "${cabin_without_glass} tenths of a level (at least half)")
endif()
unmoved(glass sky barrier)
