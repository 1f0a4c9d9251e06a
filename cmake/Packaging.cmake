# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it: the tool
# alone (promo-sim, tests and benchmarks stay out) with its menu entry, icon, AppStream metadata,
# manual page, README with its pictures, changelog and copyright.
include(GNUInstallDirs)

set(LUCKYCODE_APP_ID com.example.luckycode)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS luckycode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/${LUCKYCODE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${LUCKYCODE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LUCKYCODE_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${LUCKYCODE_ICON_SIZES})
  install(FILES ${LUCKYCODE_ICON_DIR}/luckycode-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME luckycode.png)
endforeach()

# Debian wants the manual page and the changelog compressed, at most, without a time stamp.
set(compressed_dir ${PROJECT_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${compressed_dir}/luckycode.1.gz ${compressed_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}
  COMMAND sh -c "gzip -9nc '${packaging_dir}/luckycode.1' > '${compressed_dir}/luckycode.1.gz'"
  COMMAND sh -c "gzip -9nc '${packaging_dir}/changelog' > '${compressed_dir}/changelog.gz'"
  DEPENDS ${packaging_dir}/luckycode.1 ${packaging_dir}/changelog
  VERBATIM)
add_custom_target(luckycode_package_docs ALL
  DEPENDS ${compressed_dir}/luckycode.1.gz ${compressed_dir}/changelog.gz)
install(FILES ${compressed_dir}/luckycode.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${compressed_dir}/changelog.gz ${packaging_dir}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README as a user reads it on the machine, with the pictures it shows beside it under the
# same relative names; the start-up notice names its installed path.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
string(REGEX MATCHALL "docs/[A-Za-z0-9_-]+\\.png" readme_pictures "${readme_text}")
list(REMOVE_DUPLICATES readme_pictures)
list(TRANSFORM readme_pictures PREPEND ${PROJECT_SOURCE_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${readme_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME luckycode)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "luckycode developers <luckycode@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "redeem a promotion's lucky codes and spend the draw chances")
set(CPACK_PACKAGE_DESCRIPTION
    "A single-window tool for a web promotion that hands out six-character
lucky codes. You sign in to the promotion's page inside the embedded
browser and paste a list of codes; the tool redeems them one after
another at the pace you set, shows every answer of the service and
spends the prize-draw chances the codes bring.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends line comes from the libraries the binary links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# No library asks for a font, yet without one that holds Chinese every label is a row of boxes;
# nor for Qt's translations, without which Qt's own texts and the browser's menu stay in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
