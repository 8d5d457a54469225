# make deb: the Debian package of vantrel, made by CPack's DEB generator from
# the install rules make install runs, under /usr. deb_stage.cmake then
# brings the staged files to what Debian's policy asks of a package: the
# manual page and the changelog compressed, the licence as the copyright
# file in Debian's format.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "write the frames of a video as one transparent animated GIF")
# CPack lays the paragraphs out as the control file's extended description.
set(CPACK_PACKAGE_DESCRIPTION
    "vantrel exports the frames of any video FFmpeg's libraries read as one
looping animated GIF with transparency, drawn with one fixed 256-colour
palette, optionally error-diffused, with frame delays that never drift.
Its alpha channel, or a colour key, makes pixels transparent; frames are
chosen by number or by time and scaled in premultiplied alpha.

It runs the very export code of the Vantrel plug-in for the AviUtl video
editor, and speaks English and Japanese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tamrin <tamrin@vantrel.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links, as dpkg-shlibdeps finds their packages,
# and FFmpeg's filter library, which the program loads itself when a video
# needs its filters: the package of the major version it was built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_directory_property(vantrel_avfilter_version DIRECTORY ${CMAKE_SOURCE_DIR}/reader
                       DEFINITION FFMPEG_libavfilter_VERSION)
string(REGEX REPLACE "\\..*" "" vantrel_avfilter_major "${vantrel_avfilter_version}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libavfilter${vantrel_avfilter_major}")
# Owned by root, as dpkg installs them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_VANTREL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_stage.cmake)
include(CPack)
