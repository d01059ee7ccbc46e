# The developer GUI's faces come from Debian's font packages
# (scripts/packages.txt) and are embedded whole at build time: Font Awesome
# 4.7 for the icons, DejaVu Sans Bold in place of "Pirulen", Roboto, Cousine,
# and DSEG7 for "Digital". tavik_imgui_faces(target asm) adds them to target
# as the assembly file asm.
function(tavik_imgui_faces target asm)
  set(faces ICONS fonts/truetype/font-awesome/fontawesome-webfont.ttf
      PIRULEN fonts/truetype/dejavu/DejaVuSans-Bold.ttf
      ROBOTO fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
      COUSINE fonts/truetype/croscore/Cousine-Regular.ttf
      DIGITAL fonts/truetype/dseg/DSEG7Classic-Regular.ttf)
  set(face_files "")
  while(faces)
    list(POP_FRONT faces face file)
    find_file(TAVIK_FACE_${face} ${file} PATHS /usr/share /usr/local/share NO_DEFAULT_PATH REQUIRED)
    list(APPEND face_files ${TAVIK_FACE_${face}})
  endwhile()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/imgui/fonts/imgui_fonts.S.in ${asm} @ONLY)
  target_sources(${target} PRIVATE ${asm})
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS "${face_files}" SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
