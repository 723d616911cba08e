# Installing Confera like a desktop application: `cmake --install` lays out
#   bin/confera                       the application
#   lib/confera/libcf_core*.so        the core and its three modules, found by
#                                     the application beside its own folder
#   share/applications/confera.desktop, share/metainfo/, share/icons/hicolor/
# and `cpack -G DEB` packs the same tree with the run-time dependencies that
# dpkg-shlibdeps reads from the linked libraries. Tests and benchmarks are
# never installed.
include(GNUInstallDirs)

set(CF_PRIVATE_LIBRARY_DIR "lib/confera")
set(CF_DESKTOP_DIR "${CMAKE_SOURCE_DIR}/assets/desktop")

install(TARGETS confera RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT confera)
install(TARGETS cf_core cf_core_microphone cf_core_convert cf_core_media
    LIBRARY DESTINATION ${CF_PRIVATE_LIBRARY_DIR} COMPONENT confera)

install(FILES "${CF_DESKTOP_DIR}/confera.desktop"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT confera)
configure_file("${CF_DESKTOP_DIR}/cn.confera.Confera.metainfo.xml"
    "${CMAKE_BINARY_DIR}/desktop/cn.confera.Confera.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/desktop/cn.confera.Confera.metainfo.xml"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT confera)

# The icon in the hicolor theme: the drawing itself, and the usual pixel
# sizes drawn from it by rsvg-convert.
install(FILES "${CF_DESKTOP_DIR}/confera.svg"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT confera)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
    set(CF_ICON_PNGS)
    foreach(size 16 24 32 48 64 128 256 512)
        set(png "${CMAKE_BINARY_DIR}/desktop/icons/${size}x${size}/confera.png")
        add_custom_command(OUTPUT "${png}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/desktop/icons/${size}x${size}"
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o "${png}" "${CF_DESKTOP_DIR}/confera.svg"
            DEPENDS "${CF_DESKTOP_DIR}/confera.svg"
            VERBATIM)
        list(APPEND CF_ICON_PNGS "${png}")
        install(FILES "${png}"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT confera)
    endforeach()
    add_custom_target(confera_desktop_icons ALL DEPENDS ${CF_ICON_PNGS})
else()
    message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

set(CPACK_PACKAGE_NAME "confera")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Confera")
set(CPACK_PACKAGE_CONTACT "Confera <support@confera.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop meeting assistant: live transcript, notes and answers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Confera records meetings with a live transcript and keeps them in a library\n"
    "with notes, key segments, speakers and action items. Notes are exported as\n"
    "Markdown, PDF and DOCX; questions about meetings are answered with citations.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "confera")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: the faces the screens and the PDF writer
# draw with, and the language data the material converter reads images with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, tesseract-ocr-chi-sim, tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, fonts-jetbrains-mono")
include(CPack)
