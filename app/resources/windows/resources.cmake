# The Windows exe's icon (every size the shell asks for, drawn from the same SVG as the desktop icon), version
# information and manifest, compiled in by windres.
enable_language(RC)
find_program(MIZU_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MIZU_IMAGEMAGICK convert REQUIRED)

function(mizu_windows_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/windows_resources)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/${MIZU_APPLICATION_ID}.svg)
  set(pngs)
  foreach(size 16 20 24 32 40 48 64 128 256)
    set(png ${dir}/icon-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${MIZU_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
      DEPENDS ${svg} VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(MIZU_ICO ${dir}/mizutamaguruma.ico)
  # Each size drawn for itself, none scaled from another: a small icon stays sharp.
  add_custom_command(OUTPUT ${MIZU_ICO}
    COMMAND ${MIZU_IMAGEMAGICK} ${pngs} ${MIZU_ICO}
    DEPENDS ${pngs} VERBATIM)

  string(REPLACE "." "," commas "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  set(MIZU_VERSION_COMMAS ${commas})
  set(MIZU_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  set(MIZU_MANIFEST ${dir}/mizutamaguruma.manifest)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mizutamaguruma.manifest ${MIZU_MANIFEST} @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mizutamaguruma.rc.in ${dir}/mizutamaguruma.rc @ONLY)
  set_source_files_properties(${dir}/mizutamaguruma.rc PROPERTIES OBJECT_DEPENDS "${MIZU_ICO};${MIZU_MANIFEST}")
  target_sources(${target} PRIVATE ${dir}/mizutamaguruma.rc ${MIZU_ICO})
endfunction()
