# The verdict on one frame of gl_frame_run.cmake: included there, and run on
# its own by the run's watcher on each frame as it is written, so the run ends
# at the first frame that passes:
#   cmake -DPICTURE=<png> -DPROBE=... -DMIN_LIT=... -DSKY=... -DTRACK=... -DHUD=... -DHEADER=... -P gl_frame_judge.cmake
# fails when the picture does not pass.
# Mean red, green and blue of the named rows of the probe's facts.
function(row_colour facts rows prefix)
  string(REGEX MATCH "rows ${rows} ([0-9.]+) ([0-9.]+) ([0-9.]+)" ignored "${facts}")
  set(${prefix}_r ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${prefix}_g ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(${prefix}_b ${CMAKE_MATCH_3} PARENT_SCOPE)
endfunction()

# Text is dense with sharp steps in brightness, smooth faces are not: sets
# <why> to "" when the band's share of them (the probe's, to four places,
# compared here as 10000ths) is at least <least> and over <times> the other
# band's, else to both shares.
function(text_in_band facts band other least times why)
  string(REGEX MATCH "edges ${band} ([0-9.]+)" ignored "${facts}")
  string(REPLACE "." "" text "${CMAKE_MATCH_1}")
  string(REGEX MATCH "edges ${other} ([0-9.]+)" ignored "${facts}")
  string(REPLACE "." "" beside "${CMAKE_MATCH_1}")
  math(EXPR text "${text}")
  math(EXPR beside "${beside}")
  math(EXPR beside_times "${times} * ${beside}")
  if(text LESS least OR NOT text GREATER beside_times)
    set(${why} "edge shares ${text} there, ${beside} in the band beside it (in 10000ths)" PARENT_SCOPE)
  else()
    set(${why} "" PARENT_SCOPE)
  endif()
endfunction()

# Sets <verdict> to "" when the picture passes, else to why it does not.
function(judge picture verdict)
  if(NOT EXISTS "${picture}")
    set(${verdict} "no ${picture}: the run presented fewer frames than asked" PARENT_SCOPE)
    return()
  endif()
  # The HUD's markup (1280 x 720, filling the view) sets its prompt from 560
  # px down, from 340 px across: the band it takes and the band above it.
  execute_process(COMMAND "${PROBE}" "${picture}" 0:0.15 0.75:1 0.25:0.75:0.77:0.85 0.25:0.75:0.62:0.70
                          0.25:0.75:0:0.08 0.25:0.75:0.10:0.18 tone:0.1:0.9:0.88:1
                  RESULT_VARIABLE probed OUTPUT_VARIABLE facts ERROR_VARIABLE problem)
  if(NOT probed EQUAL 0)
    set(${verdict} "${picture} is not a readable PNG: ${problem}" PARENT_SCOPE)
    return()
  endif()
  message(STATUS "${picture}:\n${facts}")
  string(REGEX MATCH "lit ([0-9.]+)" ignored "${facts}")
  if(CMAKE_MATCH_1 LESS MIN_LIT)
    set(${verdict} "the frame is nearly black (${CMAKE_MATCH_1} of its pixels lit)" PARENT_SCOPE)
    return()
  endif()
  row_colour("${facts}" "0:0.15" top)
  row_colour("${facts}" "0.75:1" bottom)
  if(SKY)
    if(NOT (top_b GREATER top_r AND top_b GREATER 60))
      set(${verdict} "the top rows are not the sky's blue" PARENT_SCOPE)
      return()
    endif()
    # The track and the HUD below the horizon are not the sky's colour. The
    # hub has neither, and an idle shot from low down can look up at the sky
    # alone.
    if(TRACK AND NOT bottom_b LESS top_b)
      set(${verdict} "the bottom rows are as blue as the sky" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(TRACK)
    # The grey road fills the bottom rows: not black, and their blue at most
    # 1.4 times their red (the textured asphalt, lit by the blue sky, reaches
    # 1.35 in some shots), where the sky has 1.5 times or more. The probe
    # prints tenths, compared here as whole numbers.
    string(REPLACE "." "" red "${bottom_r}")
    string(REPLACE "." "" blue "${bottom_b}")
    math(EXPR blue5 "5 * ${blue}")
    math(EXPR red7 "7 * ${red}")
    if(red LESS 150 OR blue5 GREATER red7)
      set(${verdict} "no track below the horizon: the bottom rows are ${bottom_r} ${bottom_g} ${bottom_b}" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(HUD)
    # The prompt's band against the road and the car above it. The prompt
    # gives 0.17 to 0.20 at 320 x 180; the car's painted number and the
    # road's markings give the band above up to 0.06 in some shots, so the
    # text's share must be high on its own and only twice the other's.
    text_in_band("${facts}" 0.25:0.75:0.77:0.85 0.25:0.75:0.62:0.70 1000 2 why)
    if(why)
      set(${verdict} "no HUD text in its band: ${why}" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(HEADER)
    # The version line, 16 px of text over the top rows, against the rows
    # below it (the sky in a race).
    text_in_band("${facts}" 0.25:0.75:0:0.08 0.25:0.75:0.10:0.18 500 4 why)
    if(why)
      set(${verdict} "no version line at the top: ${why}" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(TRACK)
    # The asphalt's speckle and lines spread the brightness of the rows below
    # the HUD by 11 to 13 (of 255), a smoothly shaded flat colour far less.
    # The probe prints tenths, compared here as whole numbers.
    string(REGEX MATCH "tone 0.1:0.9:0.88:1 [0-9.]+ ([0-9.]+)" ignored "${facts}")
    string(REPLACE "." "" spread "${CMAKE_MATCH_1}")
    math(EXPR spread "${spread}")
    if(spread LESS 60)
      set(${verdict} "the road shows no texture: its brightness varies by ${CMAKE_MATCH_1} only" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${verdict} "" PARENT_SCOPE)
endfunction()

if(DEFINED PICTURE)
  judge("${PICTURE}" why)
  if(why)
    message(FATAL_ERROR "${why}")
  endif()
endif()
