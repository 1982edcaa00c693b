# The emulated CPU's core: libx86emu, built here as a static library from
# Debian's source package of the version Debian 12 ships, with this
# project's own patches (third_party/libx86emu/patches, applied in name
# order; each says which fault of the emulator it mends and which test
# shows it). The source is fetched at configure time with apt-get source
# (scripts/deps.sh adds Debian's deb-src entry), or taken unpacked from
# VCPROBE_X86EMU_SOURCE; it is never part of this tree. Defines the target
# x86emu, whose include folder holds the patched x86emu.h.
set(VCPROBE_X86EMU_PACKAGE libx86emu)
set(VCPROBE_X86EMU_VERSION 3.5-1)
set(VCPROBE_X86EMU_UPSTREAM 3.5)
set(VCPROBE_X86EMU_SOURCE "" CACHE PATH
  "libx86emu ${VCPROBE_X86EMU_UPSTREAM} as unpacked from Debian's source package; empty: apt-get source fetches it")

set(x86emu_dir ${CMAKE_BINARY_DIR}/x86emu)
if(VCPROBE_X86EMU_SOURCE)
  set(x86emu_pristine ${VCPROBE_X86EMU_SOURCE})
else()
  set(x86emu_pristine ${x86emu_dir}/debian/${VCPROBE_X86EMU_PACKAGE}-${VCPROBE_X86EMU_UPSTREAM})
  if(NOT EXISTS ${x86emu_pristine}/decode.c)
    find_program(VCPROBE_APT_GET apt-get)
    find_program(VCPROBE_DPKG_SOURCE dpkg-source)
    if(NOT VCPROBE_APT_GET OR NOT VCPROBE_DPKG_SOURCE)
      message(FATAL_ERROR "libx86emu's source is fetched with apt-get source, which needs apt-get and "
                          "dpkg-source (dpkg-dev): scripts/deps.sh build installs them; or give "
                          "-DVCPROBE_X86EMU_SOURCE=DIR")
    endif()
    file(REMOVE_RECURSE ${x86emu_dir}/debian)
    file(MAKE_DIRECTORY ${x86emu_dir}/debian)
    message(STATUS "Fetching ${VCPROBE_X86EMU_PACKAGE} ${VCPROBE_X86EMU_VERSION} with apt-get source")
    execute_process(COMMAND ${VCPROBE_APT_GET} source -q ${VCPROBE_X86EMU_PACKAGE}=${VCPROBE_X86EMU_VERSION}
      WORKING_DIRECTORY ${x86emu_dir}/debian RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT EXISTS ${x86emu_pristine}/decode.c)
      message(FATAL_ERROR "apt-get source ${VCPROBE_X86EMU_PACKAGE}=${VCPROBE_X86EMU_VERSION} failed (${result}):\n"
                          "${out}${err}\nscripts/deps.sh build adds Debian's deb-src entry and runs apt-get update; "
                          "or give -DVCPROBE_X86EMU_SOURCE=DIR")
    endif()
  endif()
endif()

# The patched tree, made again from the pristine one whenever the patches
# change (a changed patch configures again).
find_program(VCPROBE_PATCH patch REQUIRED)
file(GLOB x86emu_patches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/third_party/libx86emu/patches/*.patch)
list(SORT x86emu_patches)
set(x86emu_stamp "${VCPROBE_X86EMU_VERSION} ${x86emu_pristine}")
foreach(p ${x86emu_patches})
  file(SHA256 ${p} h)
  string(APPEND x86emu_stamp " ${h}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${x86emu_patches})
set(x86emu_src ${x86emu_dir}/src)
set(old_stamp "")
if(EXISTS ${x86emu_dir}/patched.stamp)
  file(READ ${x86emu_dir}/patched.stamp old_stamp)
endif()
if(NOT old_stamp STREQUAL x86emu_stamp OR NOT EXISTS ${x86emu_src}/decode.c)
  file(REMOVE_RECURSE ${x86emu_src})
  file(COPY ${x86emu_pristine}/ DESTINATION ${x86emu_src} PATTERN debian EXCLUDE PATTERN .pc EXCLUDE)
  foreach(p ${x86emu_patches})
    execute_process(COMMAND ${VCPROBE_PATCH} -p1 -s -f --no-backup-if-mismatch -i ${p}
      WORKING_DIRECTORY ${x86emu_src} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
      file(REMOVE_RECURSE ${x86emu_src})
      message(FATAL_ERROR "${p} does not apply to ${VCPROBE_X86EMU_PACKAGE} ${VCPROBE_X86EMU_VERSION}:\n${out}${err}")
    endif()
  endforeach()
  file(WRITE ${x86emu_dir}/patched.stamp "${x86emu_stamp}")
endif()

add_library(x86emu STATIC ${x86emu_src}/api.c ${x86emu_src}/decode.c ${x86emu_src}/mem.c ${x86emu_src}/ops.c
            ${x86emu_src}/ops2.c ${x86emu_src}/prim_ops.c)
target_include_directories(x86emu SYSTEM PUBLIC ${x86emu_src}/include)
# The upstream build's flags; its warnings are its own.
target_compile_options(x86emu PRIVATE -fomit-frame-pointer -w)
