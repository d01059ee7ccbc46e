# The race on "ring" on the GL back end, headless, on a copy of the sample
# content whose race cameras stand still, judged by what the game's own
# passes draw:
# - the tyre prints: a race of AI drivers, watched from behind the grid with
#   motion blur on (the frame then draws its opaque items in the pass with
#   motion), shows the dotted dark marks the prints fade as on the road
#   once the cars leave the grid; the same race with the cars' trails off
#   shows none;
# - the car as a shadow caster: beside the pole car standing on the grid,
#   the road by the car is darker than with the car's paint drawn in no
#   depth pass, and the open road and the sky are alike;
# - steady exposure: from the first frame of play to a dozen frames after
#   the race's start, beside the car, no frame is brighter than a tenth over
#   the last one, and once the spawn's fade-in is over none is darker by a
#   tenth either (the lap's flash at the start no longer washes it out).
# -DPROGRAM=<Korvo_d11> -DFREE_PORT=<free_port> -DPROBE=<frame_probe> -DHOME=<scratch folder>
# -DCONTENT=<the sample content folder> -DSTAGE=<its staged sources> -DCONTENTPACK=<contentpack>
# -DARGS=<options but -path and -track> -DFRAMES=<present numbers, comma-separated>
# -DCAR_MODEL=<the car's model source>
set(SECONDS 200)
set(beep "event:/race/countdown at")
set(started "event:/race/racestarted at")

set(stage "${HOME}.stage")
file(REMOVE_RECURSE "${stage}")
file(COPY "${STAGE}/" DESTINATION "${stage}")
# Races whose camera stands still from the countdown on: one of nine AI
# drivers seen from behind the grid (they drive away past its far end, the
# local car standing), and one beside the pole car with the barrier behind
# it, the sun's shadow of the car on the road before it.
file(APPEND "${stage}/packs/game/hub.lua" [=[
local function StillRace(from, to, racers, rules)
    local race = {}
    function race.Scene() return "ring" end
    function race.ModifyRaceRules(r)
        SetMembers.RaceRules(r, { numRacers = racers, numLaps = 3, winCondition = rules, inGameVehicleSelect = false,
                                  fixedThirdPersonCamera = true, fixedThirdPersonFov = 60.0,
                                  fixedThirdPersonFrom = GcNew.Vec4(from[1], from[2], from[3], 0.0),
                                  fixedThirdPersonTo = GcNew.Vec4(to[1], to[2], to[3], 0.0) })
        return r, 1
    end
    return race
end
ring_marks = StillRace({ 133.1, 3.3, 33.4 }, { 149.2, 1.5, 15.5 }, 9, GameRules.FreeForAll)
ring_caster = StillRace({ 130.9, 1.3, 40.1 }, { 127.5, 0.6, 37.0 }, 1, GameRules.TimeTrial)
]=])
include(${CMAKE_CURRENT_LIST_DIR}/pack_stage.cmake)
set(content "${HOME}.content")
pack("${content}")
# The same content with the cars' trails off.
set(vehicles "${stage}/packs/game/vehicles.lua")
file(READ "${vehicles}" lua)
string(REPLACE "trails = 1," "trails = 0," lua_off "${lua}")
if(lua_off STREQUAL lua)
  message(FATAL_ERROR "${vehicles} gives the cars no trails")
endif()
file(WRITE "${vehicles}" "${lua_off}")
set(content_no_trails "${HOME}.content_no_trails")
pack("${content_no_trails}")
file(WRITE "${vehicles}" "${lua}")
# And with the car's paint in the main and motion passes only: no shadow.
file(READ "${CAR_MODEL}" car)
string(REGEX REPLACE "(\"technique\": \"textured\", \"shaderPack\": 0, \"passMask\": )515" "\\13" car_bare "${car}")
if(car_bare STREQUAL car)
  message(FATAL_ERROR "${CAR_MODEL} holds no paint drawn in the depth pass")
endif()
file(WRITE "${HOME}.bare.model.json" "${car_bare}")
execute_process(COMMAND "${CONTENTPACK}" --model "${HOME}.bare.model.json" "${stage}/assets/d11"
                RESULT_VARIABLE built OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the car without its shadow was not built:\n${said}")
endif()
set(content_no_caster "${HOME}.content_no_caster")
pack("${content_no_caster}")
file(REMOVE_RECURSE "${stage}")

# The road below the horizon, where the prints show.
set(road 0:1:0.55:1)
set(base "${HOME}")
set(gl_frames "${FRAMES}")
set(runs "")
foreach(run marks no_marks caster no_caster)
  set(HOME "${base}/${run}")
  set(folder "${HOME}/xdg/Korvo Viraze Zerera")
  set(log_file "${folder}/log.txt")
  set(track ring_caster)
  set(path "${content}")
  if(run STREQUAL "marks" OR run STREQUAL "no_marks")
    set(track ring_marks)
  endif()
  if(run STREQUAL "no_marks")
    set(path "${content_no_trails}")
  elseif(run STREQUAL "no_caster")
    set(path "${content_no_caster}")
  endif()
  set(ARGS_SAVED "${ARGS}")
  set(ARGS "-path|${path}/|${ARGS}|-track|${track}")
  if(run STREQUAL "marks" OR run STREQUAL "no_marks")
    string(APPEND ARGS "|-motionblur|2")
  else()
    string(APPEND ARGS "|-cars|gt")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/gl_frames.cmake)
  # after=$(frames written after the line matching $2): how many frames the
  # log holds after the start, up to and with the frame $1.
  set(judge_script "${HOME}.judge.sh")
  set(count_after "shot=$(grep -nF \"$1\" '${log_file}' | head -n 1 | cut -d: -f1)
mark=$(grep -n \"$2\" '${log_file}' | head -n 1 | cut -d: -f1)
[ -n \"$shot\" ] && [ -n \"$mark\" ] && [ \"$shot\" -gt \"$mark\" ] || exit 1
after=$(sed -n \"$mark,\${shot}p\" '${log_file}' | grep -c 'Wrote the frame to ')\n")
  if(run STREQUAL "marks")
    # Ends at the first frame after the start that shows the prints.
    file(WRITE "${judge_script}" "set -- \"$1\" '${started}'\n${count_after}
\"${PROBE}\" \"$1\" specks:${road} | awk '/^specks/ { exit !($3 >= 0.002) }'\n")
  elseif(run STREQUAL "no_marks")
    file(WRITE "${judge_script}" "set -- \"$1\" '${started}'\n${count_after}[ \"$after\" -ge 12 ]\n")
  elseif(run STREQUAL "caster")
    file(WRITE "${judge_script}" "set -- \"$1\" '${started}'\n${count_after}[ \"$after\" -ge 12 ]\n")
  else()
    # The first frame after the countdown's first beep, the car still on the grid.
    file(WRITE "${judge_script}" "set -- \"$1\" '${beep}'\n${count_after}
! grep -q '${started}' '${log_file}'\n")
  endif()
  set(ENV{QUIT_WHEN_JUDGED} "${judge_script}")
  include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
  set(ARGS "${ARGS_SAVED}")
  list(APPEND runs "${folder}")
endforeach()
list(GET runs 0 marks)
list(GET runs 1 no_marks)
list(GET runs 2 caster)
list(GET runs 3 no_caster)

include(${CMAKE_CURRENT_LIST_DIR}/play/last_frame.cmake)
# frames_after(<folder> <marker> <variable>): the frames the folder's log
# says were written after the marker's first line, in order.
function(frames_after run marker out)
  file(READ "${run}/log.txt" log)
  string(FIND "${log}" "${marker}" at)
  set(shots "")
  if(NOT at EQUAL -1)
    string(SUBSTRING "${log}" ${at} -1 after)
    string(REGEX MATCHALL "Wrote the frame to [^\n]*screenshot_[0-9]+\\.png" lines "${after}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "screenshot_[0-9]+\\.png" name "${line}")
      list(APPEND shots "${run}/${name}")
    endforeach()
  endif()
  set(${out} "${shots}" PARENT_SCOPE)
endfunction()
# specks_of(<frames> <variable>): the most of the road's dotted share over
# the frames, in 10000ths.
function(specks_of frames out)
  set(most 0)
  foreach(frame IN LISTS frames)
    probe_frame("${frame}" facts "specks:${road}")
    frame_fact("${facts}" "specks ${road}" share)
    string(REPLACE "." "" share "${share}")
    math(EXPR share "${share}")
    if(share GREATER most)
      set(most ${share})
    endif()
  endforeach()
  set(${out} ${most} PARENT_SCOPE)
endfunction()

# The prints. As measured: a few 1000ths of the road dotted once the cars
# leave the grid, none without trails, 0.0001 for the cars' own edges.
frames_after("${marks}" "${started}" with)
frames_after("${no_marks}" "${started}" without)
if(NOT with OR NOT without)
  message(FATAL_ERROR "a race of AI drivers wrote no frame after its start: ask for later presents")
endif()
specks_of("${with}" with_specks)
specks_of("${without}" without_specks)
message(STATUS "the road dotted after the start: ${with_specks} 10000ths with trails, ${without_specks} without")
if(with_specks LESS 20)
  message(FATAL_ERROR "the tyre prints do not show: at most ${with_specks} 10000ths of the road dotted after the "
                      "start (at least 20)")
endif()
if(NOT without_specks LESS 10)
  message(FATAL_ERROR "the road is dotted without trails (${without_specks} 10000ths): the dots are not the prints")
endif()

# The caster, box by box, beside the car: the road by its side, the open
# road before the camera and the sky. As measured: the road by the car about
# 6 (of 255) darker with its shadow, the others within 0.5.
frames_after("${caster}" "${beep}" standing)
frames_after("${no_caster}" "${beep}" standing_bare)
file(READ "${caster}/log.txt" log)
string(FIND "${log}" "${started}" start_at)
set(with_caster "")
foreach(frame IN LISTS standing)
  get_filename_component(name "${frame}" NAME)
  string(FIND "${log}" "${name}" shot_at)
  if(shot_at LESS start_at)
    set(with_caster "${frame}")
  endif()
endforeach()
if(with_caster STREQUAL "" OR NOT standing_bare)
  message(FATAL_ERROR "no frame shows the car standing on the grid after the first beep: ask for other presents")
endif()
list(GET standing_bare 0 without_caster)
set(shadow tone:0.4:0.8:0.57:0.65)
set(open_road tone:0:1:0.75:1)
set(sky tone:0.1:0.9:0.1:0.3)
set(tones "")
foreach(picture "${with_caster}" "${without_caster}")
  probe_frame("${picture}" said ${shadow} ${open_road} ${sky})
  foreach(box shadow open_road sky)
    string(SUBSTRING "${${box}}" 5 -1 corners)
    frame_fact("${said}" "tone ${corners}" mean)
    string(REPLACE "." "" mean "${mean}")
    math(EXPR mean "${mean}")
    list(APPEND tones ${mean})
  endforeach()
endforeach()
list(GET tones 0 shadow_with)
list(GET tones 3 shadow_without)
math(EXPR darker "${shadow_without} - ${shadow_with}")
message(STATUS "the road by the car: ${darker} tenths of a level darker with its shadow")
if(darker LESS 30)
  message(FATAL_ERROR "the car throws no shadow: the road by it is only ${darker} tenths of a level darker with the "
                      "car as a caster (at least 30)")
endif()
foreach(k 1 2)
  math(EXPR k_without "${k} + 3")
  list(GET tones ${k} with_k)
  list(GET tones ${k_without} without_k)
  math(EXPR moved "${without_k} - ${with_k}")
  if(moved GREATER 15 OR moved LESS -15)
    message(FATAL_ERROR "the caster moves what it should not, or the frames are not of one view: box ${k} moved by "
                        "${moved} tenths of a level (within 15)")
  endif()
endforeach()

# Exposure: every frame of the caster's run from play on, against the last.
frames_after("${caster}" "Play state started" playing)
list(GET playing -1 settled_frame)
probe_frame("${settled_frame}" said tone:0:1:0:1)
frame_fact("${said}" "tone 0:1:0:1" settled)
string(REPLACE "." "" settled "${settled}")
math(EXPR settled "${settled}")
math(EXPR brightest "${settled} * 11 / 10")
math(EXPR darkest "${settled} * 9 / 10")
set(faded_in 0)
foreach(frame IN LISTS playing)
  probe_frame("${frame}" said tone:0:1:0:1)
  frame_fact("${said}" "tone 0:1:0:1" mean)
  string(REPLACE "." "" mean "${mean}")
  math(EXPR mean "${mean}")
  if(mean GREATER brightest)
    message(FATAL_ERROR "${frame} washes out: its mean brightness is ${mean} tenths of a level, the settled frame's "
                        "${settled} (at most a tenth over)")
  endif()
  if(NOT mean LESS darkest)
    set(faded_in 1)
  elseif(faded_in)
    message(FATAL_ERROR "${frame} is dark after the view faded in: ${mean} tenths of a level, the settled frame's "
                        "${settled} (at most a tenth under)")
  endif()
endforeach()
