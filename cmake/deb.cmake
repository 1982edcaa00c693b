# Makes the Debian package of vcprobe (cmake -P, called by the release
# target in cmake/release.cmake):
#   BUILD      the build folder, installed from with --prefix /usr --strip
#   STAGE      the package tree to make (removed first)
#   OUT        the .deb to write
#   VERSION    the package's version; ARCH its architecture
#   EPOCH      the release date in seconds: every file's time
#   CHANGELOG  the changelog, in Debian's changelog format
#   BUILT_USING  the Built-Using field: the source packages whose font and code the binary carries
# The tree is the install tree the Debian way: manual page, changelog and
# docs compressed with gzip -9n, the licence in the copyright file only.
# Depends is what dpkg-shlibdeps finds the binary needs.
foreach(var BUILD STAGE OUT VERSION ARCH EPOCH CHANGELOG BUILT_USING)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "deb.cmake: ${var} not given")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "deb.cmake: ${ARGN} failed (${result}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(DOC ${STAGE}/usr/share/doc/vcprobe)
file(REMOVE_RECURSE ${STAGE} ${STAGE}.work)
run(${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr --strip)
# Stripped as Debian strips: the compiler's notes go too.
run(strip --remove-section=.comment --remove-section=.note ${STAGE}/usr/bin/vcprobe)

# Compressed as Debian's policy has them; the copyright file never is.
file(REMOVE ${DOC}/LICENSE)
file(READ ${CHANGELOG} changelog)
file(WRITE ${DOC}/changelog "${changelog}")
file(GLOB docs ${DOC}/*)
list(REMOVE_ITEM docs ${DOC}/copyright)
run(gzip -9n ${docs} ${STAGE}/usr/share/man/man1/vcprobe.1)

# Depends: dpkg-shlibdeps reads the package names from a debian/control.
file(WRITE ${STAGE}.work/debian/control "Source: vcprobe\n\nPackage: vcprobe\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O -e${STAGE}/usr/bin/vcprobe WORKING_DIRECTORY ${STAGE}.work
  RESULT_VARIABLE result OUTPUT_VARIABLE shlibs ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "deb.cmake: dpkg-shlibdeps failed:\n${shlibs}${err}")
endif()
set(depends "${CMAKE_MATCH_1}")
file(REMOVE_RECURSE ${STAGE}.work)

# Installed-Size as dpkg counts it: KiB of every file rounded up, 1 a folder.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/usr/*)
file(GLOB_RECURSE dirs LIST_DIRECTORIES true ${STAGE}/usr/*)
list(SORT files)
set(kib 0)
set(md5sums "")
foreach(f ${files})
  file(SIZE ${STAGE}/${f} size)
  math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  file(MD5 ${STAGE}/${f} md5)
  string(APPEND md5sums "${md5}  ${f}\n")
  list(REMOVE_ITEM dirs ${STAGE}/${f})
endforeach()
list(LENGTH dirs ndirs)
math(EXPR kib "${kib} + ${ndirs} + 1")

set(built_using "")
if(BUILT_USING)
  set(built_using "Built-Using: ${BUILT_USING}\n")
endif()
file(WRITE ${STAGE}/DEBIAN/control
"Package: vcprobe
Version: ${VERSION}
Architecture: ${ARCH}
Maintainer: VCPROBE authors <vcprobe@example.org>
Installed-Size: ${kib}
Depends: ${depends}
${built_using}Section: utils
Priority: optional
Description: diagnostic for VGA/SVGA controllers, run on a simulated PC
 VCPROBE is a DOS diagnostic for one family of VGA/SVGA graphics controllers
 and their video BIOS. It reports the current video mode, the measured
 refresh rate, the controller model, the BIOS version, memory, clocks and
 the PCI board; it dumps the register banks, decodes the monitor's EDID and
 lists the extended modes with their refresh rates.
 .
 vcprobe runs the same program code on a simulated PC described by an
 adapter profile: a built-in board, a JSON file of your own, or a PC
 captured with VCSNAP.COM. It shows what VCPROBE reports for a board without
 the board, decodes a monitor's EDID file, and writes the screen as a PNG
 picture, as a VGA shows it, to post where people ask about a board.
")
file(WRITE ${STAGE}/DEBIAN/md5sums "${md5sums}")

# Owner root, modes and times fixed: the same sources give the same bytes.
run(chmod -R u=rwX,go=rX ${STAGE})
run(find ${STAGE} -exec touch -h -d @${EPOCH} {} +)
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH}
    dpkg-deb --root-owner-group -Zxz -z9 --build ${STAGE} ${OUT})
