# The tool's icon: one SVG, rendered with rsvg-convert to the PNG sizes that window title bars,
# task switchers and the hicolor icon theme ask for.
find_program(LUCKYCODE_RSVG_CONVERT rsvg-convert REQUIRED)
set(LUCKYCODE_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/luckycode.svg)
set(LUCKYCODE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(LUCKYCODE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)

# Renders the icon and adds the PNGs to `target` as the Qt resources
# :/icons/luckycode-SIZE.png, one for each of LUCKYCODE_ICON_SIZES.
function(luckycode_add_icon target)
  set(pngs)
  foreach(size ${LUCKYCODE_ICON_SIZES})
    set(png ${LUCKYCODE_ICON_DIR}/luckycode-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LUCKYCODE_ICON_DIR}
      COMMAND ${LUCKYCODE_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${LUCKYCODE_ICON_SVG}
      DEPENDS ${LUCKYCODE_ICON_SVG}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS luckycode-${size}.png)
    list(APPEND pngs ${png})
  endforeach()
  qt_add_resources(${target} luckycode_icon PREFIX /icons FILES ${pngs})
endfunction()
