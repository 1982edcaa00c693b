# The release. "cmake --build build --target release" leaves in build/release/:
#   VCPROBE.ZIP  a FreeDOS package: APPINFO/VCPROBE.LSM, BIN/VCPROBE.COM
#                (and BIN/VCSNAP.COM), DOC/VCPROBE/VCPROBE.TXT and LICENSE.TXT
#   VCPROBE.IMG  a 1.44 MB FAT12 floppy with the programs and VCPROBE.TXT
#   vcprobe-VERSION-linux-x86_64.tar.gz  the install tree of vcprobe (i686 for i386)
#   vcprobe_VERSION_ARCH.deb  the Debian package (cmake/deb.cmake), amd64 or i386
# and "cmake --install" installs vcprobe, its man page and the docs.
#
# The version is PROJECT_VERSION and the date VCPROBE_RELEASE_DATE, both set
# at the top of CMakeLists.txt. Every date in the artefacts is the release
# date, never the build's clock: the same sources give the same bytes.

include(GNUInstallDirs)

if(NOT VCPROBE_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "VCPROBE_RELEASE_DATE \"${VCPROBE_RELEASE_DATE}\" is not YYYY-MM-DD")
endif()

# ---- Texts: version and date filled in; the DOS ones with CR LF ----------
set(RELEASE_TEXTS ${CMAKE_BINARY_DIR}/release-texts)
# The licence closes VCPROBE.TXT; configure_file gives CR LF only to the
# lines of the template, not to the text put in.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VCPROBE_LICENSE_TEXT)
string(STRIP "${VCPROBE_LICENSE_TEXT}" VCPROBE_LICENSE_TEXT)
string(REPLACE "\n" "\r\n" VCPROBE_LICENSE_TEXT "${VCPROBE_LICENSE_TEXT}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
configure_file(docs/VCPROBE.TXT.in ${RELEASE_TEXTS}/VCPROBE.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(docs/VCPROBE.LSM.in ${RELEASE_TEXTS}/VCPROBE.LSM @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${RELEASE_TEXTS}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(docs/vcprobe.1.in ${RELEASE_TEXTS}/vcprobe.1 @ONLY)

# The machine-readable copyright file (Debian's copyright format): the
# MIT licence's holder and text from LICENSE, one blank before each line
# and " ." for a blank line, as its License paragraphs want them.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE VCPROBE_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" VCPROBE_COPYRIGHT "${VCPROBE_COPYRIGHT}")
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VCPROBE_LICENSE_DEP5)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" VCPROBE_LICENSE_DEP5 "${VCPROBE_LICENSE_DEP5}")
string(STRIP "${VCPROBE_LICENSE_DEP5}" VCPROBE_LICENSE_DEP5)
string(REPLACE "\n\n" "\n.\n" VCPROBE_LICENSE_DEP5 "${VCPROBE_LICENSE_DEP5}")
string(REPLACE "\n" "\n " VCPROBE_LICENSE_DEP5 " ${VCPROBE_LICENSE_DEP5}")
configure_file(docs/copyright.in ${RELEASE_TEXTS}/copyright @ONLY)

# ---- Install: vcprobe, its man page, the docs ------------------------------
install(TARGETS vcprobe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${RELEASE_TEXTS}/vcprobe.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/adapter-profile.md docs/capture.md ${RELEASE_TEXTS}/VCPROBE.TXT LICENSE
              ${RELEASE_TEXTS}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- The release target -----------------------------------------------------
set(RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
# Each artefact is made again when this recipe changes.
set(RELEASE_RECIPE ${CMAKE_CURRENT_LIST_FILE})
# The architecture is the target's, not the build machine's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(DEB_ARCH i386)
  set(TARBALL_ARCH i686)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(DEB_ARCH amd64)
  set(TARBALL_ARCH x86_64)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(TARBALL_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(RELEASE_TARBALL_NAME vcprobe-${PROJECT_VERSION}-linux-${TARBALL_ARCH})

find_program(VCPROBE_ZIP zip)
find_program(VCPROBE_MFORMAT mformat)
find_program(VCPROBE_MCOPY mcopy)
find_program(VCPROBE_TAR tar)
find_program(VCPROBE_TOUCH touch)
find_program(VCPROBE_DPKG_DEB dpkg-deb)
find_program(VCPROBE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VCPROBE_GZIP gzip)
set(missing)
foreach(tool VCPROBE_ZIP VCPROBE_MFORMAT VCPROBE_MCOPY VCPROBE_TAR VCPROBE_TOUCH VCPROBE_DPKG_DEB VCPROBE_DPKG_SHLIBDEPS
        VCPROBE_GZIP)
  if(NOT ${tool})
    list(APPEND missing ${tool})
  endif()
endforeach()
if(NOT VCPROBE_DOS OR missing)
  # The target still exists, and says why it cannot be made.
  add_custom_target(release
    COMMAND ${CMAKE_COMMAND} -E echo "release: needs VCPROBE_DOS=ON and zip, mtools, tar, touch, dpkg-dev, gzip (scripts/deps.sh test installs them); missing: ${missing}"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

# The release date as seconds since 1970, for touch and for mtools.
execute_process(COMMAND date -u -d "${VCPROBE_RELEASE_DATE} 00:00:00" +%s
  OUTPUT_VARIABLE RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The DOS programs of the package, as the build leaves them in its top
# folder: VCSNAP.COM too once the build makes it. VCPROBE_VCSNAP_COM tells
# the release tests (empty: no VCSNAP.COM).
set(DOS_PROGRAMS VCPROBE.COM)
set(DOS_TARGETS vcprobe_com_check)
set(VCPROBE_VCSNAP_COM "")
if(TARGET vcsnap_com)
  list(APPEND DOS_PROGRAMS VCSNAP.COM)
  list(APPEND DOS_TARGETS vcsnap_com)
  set(VCPROBE_VCSNAP_COM ${CMAKE_BINARY_DIR}/VCSNAP.COM)
else()
  message(STATUS "Release: no target vcsnap_com, so no VCSNAP.COM in the package and on the floppy; release_test_vcsnap is skipped")
endif()
list(TRANSFORM DOS_PROGRAMS PREPEND ${CMAKE_BINARY_DIR}/ OUTPUT_VARIABLE DOS_PROGRAM_PATHS)

# The package tree, every file dated the release date. The floppy takes its
# files from here too.
set(PKG ${CMAKE_BINARY_DIR}/release-stage/VCPROBE)
list(TRANSFORM DOS_PROGRAMS PREPEND BIN/ OUTPUT_VARIABLE PKG_FILES)
list(APPEND PKG_FILES APPINFO/VCPROBE.LSM DOC/VCPROBE/VCPROBE.TXT DOC/VCPROBE/LICENSE.TXT)
list(SORT PKG_FILES)
list(TRANSFORM PKG_FILES PREPEND ${PKG}/ OUTPUT_VARIABLE PKG_PATHS)
add_custom_command(OUTPUT ${PKG}.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PKG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PKG}/APPINFO ${PKG}/BIN ${PKG}/DOC/VCPROBE ${RELEASE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${RELEASE_TEXTS}/VCPROBE.LSM ${PKG}/APPINFO
  COMMAND ${CMAKE_COMMAND} -E copy ${DOS_PROGRAM_PATHS} ${PKG}/BIN
  COMMAND ${CMAKE_COMMAND} -E copy ${RELEASE_TEXTS}/VCPROBE.TXT ${RELEASE_TEXTS}/LICENSE.TXT ${PKG}/DOC/VCPROBE
  COMMAND ${VCPROBE_TOUCH} -d @${RELEASE_EPOCH} ${PKG_PATHS}
  COMMAND ${CMAKE_COMMAND} -E touch ${PKG}.stamp
  DEPENDS ${DOS_PROGRAM_PATHS} ${RELEASE_TEXTS}/VCPROBE.LSM ${RELEASE_TEXTS}/VCPROBE.TXT ${RELEASE_TEXTS}/LICENSE.TXT
          ${RELEASE_RECIPE}
  COMMENT "Release: staging the package tree"
  VERBATIM)

# zip -X: no owner or extra time fields; -D: no directory entries. DOS file
# times are local times: TZ=UTC keeps them the release date.
add_custom_command(OUTPUT ${RELEASE_DIR}/VCPROBE.ZIP
  COMMAND ${CMAKE_COMMAND} -E rm -f ${RELEASE_DIR}/VCPROBE.ZIP
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${VCPROBE_ZIP} -q -X -D -9 ${RELEASE_DIR}/VCPROBE.ZIP ${PKG_FILES}
  WORKING_DIRECTORY ${PKG}
  DEPENDS ${PKG}.stamp ${RELEASE_RECIPE}
  COMMENT "Release: VCPROBE.ZIP"
  VERBATIM)

# A 1.44 MB floppy (mformat -f 1440: FAT12, 80 tracks, 2 sides, 18 sectors)
# whose volume serial is the release date; SOURCE_DATE_EPOCH dates the label.
string(REPLACE "-" "" RELEASE_SERIAL ${VCPROBE_RELEASE_DATE})
list(TRANSFORM DOS_PROGRAMS PREPEND ${PKG}/BIN/ OUTPUT_VARIABLE FLOPPY_FILES)
list(APPEND FLOPPY_FILES ${PKG}/DOC/VCPROBE/VCPROBE.TXT)
set(MTOOLS_ENV ${CMAKE_COMMAND} -E env TZ=UTC SOURCE_DATE_EPOCH=${RELEASE_EPOCH} MTOOLS_SKIP_CHECK=1)
add_custom_command(OUTPUT ${RELEASE_DIR}/VCPROBE.IMG
  COMMAND ${CMAKE_COMMAND} -E rm -f ${RELEASE_DIR}/VCPROBE.IMG
  COMMAND ${MTOOLS_ENV} ${VCPROBE_MFORMAT} -C -i ${RELEASE_DIR}/VCPROBE.IMG -f 1440 -v VCPROBE -N ${RELEASE_SERIAL} ::
  COMMAND ${MTOOLS_ENV} ${VCPROBE_MCOPY} -m -i ${RELEASE_DIR}/VCPROBE.IMG ${FLOPPY_FILES} ::
  DEPENDS ${PKG}.stamp ${RELEASE_RECIPE}
  COMMENT "Release: VCPROBE.IMG"
  VERBATIM)

# The tarball is the install tree, stripped, with owner, order and dates
# fixed. It is made again when the install rules change (cmake_install.cmake).
set(TARBALL ${RELEASE_DIR}/${RELEASE_TARBALL_NAME}.tar.gz)
set(TREE ${CMAKE_BINARY_DIR}/release-stage/${RELEASE_TARBALL_NAME})
add_custom_command(OUTPUT ${TARBALL}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TREE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RELEASE_DIR}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${TREE} --strip
  COMMAND ${VCPROBE_TAR} --create --file ${TARBALL} --directory ${CMAKE_BINARY_DIR}/release-stage
          --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rw,go-w,a+rX
          --mtime=@${RELEASE_EPOCH} "--use-compress-program=gzip -9n" ${RELEASE_TARBALL_NAME}
  DEPENDS vcprobe ${RELEASE_TEXTS}/vcprobe.1 ${RELEASE_TEXTS}/VCPROBE.TXT ${RELEASE_TEXTS}/copyright
          ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/adapter-profile.md ${CMAKE_SOURCE_DIR}/docs/capture.md
          ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/cmake_install.cmake ${RELEASE_RECIPE}
  COMMENT "Release: ${RELEASE_TARBALL_NAME}.tar.gz"
  VERBATIM)

# The Debian package: the install tree under /usr as Debian has it
# (cmake/deb.cmake). Its changelog's newest entry is this version, of the
# release date.
execute_process(COMMAND date -u -d "${VCPROBE_RELEASE_DATE} 00:00:00" -R
  OUTPUT_VARIABLE RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CHANGELOG ${CMAKE_SOURCE_DIR}/docs/changelog)
file(STRINGS ${CHANGELOG} changelog_lines)
list(GET changelog_lines 0 changelog_head)
list(FILTER changelog_lines INCLUDE REGEX "^ -- ")
list(GET changelog_lines 0 changelog_trailer)
string(REGEX REPLACE "^.*>  " "" changelog_date "${changelog_trailer}")
if(NOT changelog_head MATCHES "^vcprobe \\(${PROJECT_VERSION}\\) " OR NOT changelog_date STREQUAL RELEASE_RFC2822)
  message(FATAL_ERROR "docs/changelog: the newest entry is not version ${PROJECT_VERSION} of ${RELEASE_RFC2822}:\n"
                      "${changelog_head}\n${changelog_trailer}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CHANGELOG})
# The console-data whose font vcprobe carries, for Built-Using.
execute_process(COMMAND dpkg-query -S ${VCPROBE_CONSOLE_FONT} OUTPUT_VARIABLE font_owner ERROR_QUIET)
set(FONT_PACKAGE_VERSION "")
if(font_owner MATCHES "^console-data:")
  execute_process(COMMAND dpkg-query -W -f=\${Version} console-data OUTPUT_VARIABLE FONT_PACKAGE_VERSION)
endif()
# Built-Using: the source packages whose code or data the binary carries,
# console-data's font and libx86emu (linked in statically).
set(BUILT_USING "${VCPROBE_X86EMU_PACKAGE} (= ${VCPROBE_X86EMU_VERSION})")
if(FONT_PACKAGE_VERSION)
  set(BUILT_USING "console-data (= ${FONT_PACKAGE_VERSION}), ${BUILT_USING}")
endif()
set(DEB ${RELEASE_DIR}/vcprobe_${PROJECT_VERSION}_${DEB_ARCH}.deb)
add_custom_command(OUTPUT ${DEB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RELEASE_DIR}
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSTAGE=${CMAKE_BINARY_DIR}/release-stage/deb -DOUT=${DEB}
          -DVERSION=${PROJECT_VERSION} -DARCH=${DEB_ARCH} -DEPOCH=${RELEASE_EPOCH} -DCHANGELOG=${CHANGELOG}
          "-DBUILT_USING=${BUILT_USING}" -P ${CMAKE_SOURCE_DIR}/cmake/deb.cmake
  DEPENDS vcprobe ${RELEASE_TEXTS}/vcprobe.1 ${RELEASE_TEXTS}/VCPROBE.TXT ${RELEASE_TEXTS}/copyright
          ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/adapter-profile.md ${CMAKE_SOURCE_DIR}/docs/capture.md
          ${CHANGELOG} ${CMAKE_BINARY_DIR}/cmake_install.cmake ${CMAKE_SOURCE_DIR}/cmake/deb.cmake ${RELEASE_RECIPE}
  COMMENT "Release: vcprobe_${PROJECT_VERSION}_${DEB_ARCH}.deb"
  VERBATIM)

add_custom_target(release
  DEPENDS ${RELEASE_DIR}/VCPROBE.ZIP ${RELEASE_DIR}/VCPROBE.IMG ${TARBALL} ${DEB})
add_dependencies(release ${DOS_TARGETS})
