# VCPROBE.COM: the program as a real-mode DOS .COM, compiled by the system g++
# in 16-bit mode (-m16), freestanding, with our own start-up code (src/start/dos
# and start.S), runtime and linker script (src/platform/dos). The compiler is
# called directly with the flags below only, so that no host flag (sanitizers,
# -g, -O2) reaches it.

if(VCPROBE_DOS_SYSTEM_CXX)
  find_program(VCPROBE_DOS_CXX NAMES ${VCPROBE_DOS_SYSTEM_CXX} REQUIRED)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VCPROBE_DOS_CXX ${CMAKE_CXX_COMPILER})
else()
  find_program(VCPROBE_DOS_CXX NAMES g++ REQUIRED)
endif()
find_program(VCPROBE_DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(VCPROBE_DOS_OBJDUMP NAMES objdump REQUIRED)

execute_process(COMMAND ${VCPROBE_DOS_CXX} -print-file-name=include
  OUTPUT_VARIABLE DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

set(DOS_SRC ${CMAKE_SOURCE_DIR}/src/platform/dos)

# Stack of VCPROBE.COM, placed by com.ld right after the BSS.
set(VCPROBE_DOS_STACK_SIZE 8192)
# Size budget of the file VCPROBE.COM: what it was before the last features
# moved in; growing past it is a decision, not an accident.
set(VCPROBE_DOS_MAX_BYTES 26448)

# Only the compiler's freestanding headers (<stdint.h>, <stddef.h>,
# <stdarg.h>) are on the include path: no C or C++ library header compiles.
# -mno-80387: a PC without a coprocessor runs no x87 instruction, so gcc
# emits none; a floating-point operation becomes a call of a soft-float
# routine of libgcc (__adddf3, __divdf3, ...), which is not linked, so the
# link fails on it. -malign-data=abi: data only as aligned as its type needs;
# gcc's default pads every array of 32 bytes or more to a 32-byte boundary,
# which nothing in the program needs (no vector code) and which cost
# VCPROBE.COM 430 bytes of padding.
set(DOS_CXXFLAGS
  -m16 -march=i386 -Os -std=c++17
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie
  -fno-stack-protector -mno-sse -mno-mmx -mno-80387 -malign-data=abi
  -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  -fstack-usage -fcallgraph-info=su
  -nostdinc -isystem ${DOS_GCC_INCLUDE}
  ${PROGRAM_WARNINGS}
  -DVCPROBE_DOS -I${CMAKE_SOURCE_DIR}/src)
set(DOS_ASMFLAGS -m16 -march=i386 -nostdinc)
# The link: com.ld, no library at all (no libgcc: its objects are 32-bit code,
# and its soft-float routines are what a floating-point operation would
# call), and any undefined symbol an error.
set(DOS_LDFLAGS
  -m16 -nostdlib -static -no-pie -Wl,-T,${DOS_SRC}/com.ld
  -Wl,--gc-sections -Wl,--orphan-handling=error -Wl,--build-id=none
  -Wl,--no-undefined -Wl,--no-warn-rwx-segments)


# Start-up code, platform and runtime that every DOS program of ours links.
set(DOS_PLATFORM_SOURCES
  ${DOS_SRC}/start.S
  ${CMAKE_SOURCE_DIR}/src/start/cmdline.cpp
  ${CMAKE_SOURCE_DIR}/src/start/dos/vcprobe.cpp
  ${DOS_SRC}/platform_dos.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/console.cpp
  ${DOS_SRC}/runtime.cpp)

# add_dos_com(<target> OUTPUT <file.COM> OBJECTS_DIR <dir> STACK <bytes>
#             SOURCES <.cpp/.S>... [CHECK_MAX_BYTES <bytes>])
# Compiles the sources for real mode, links them with com.ld and no library
# (an undefined symbol or an unknown section fails the link) and makes a flat
# .COM. With CHECK_MAX_BYTES, com_check.py prints the size and the stack
# estimate at every build and fails the build over the budget or on an x87
# instruction.
function(add_dos_com target)
  cmake_parse_arguments(PARSE_ARGV 1 COM "" "OUTPUT;OBJECTS_DIR;STACK;CHECK_MAX_BYTES" "SOURCES")
  set(objects)
  foreach(src ${COM_SOURCES})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(obj ${COM_OBJECTS_DIR}/${rel}.o)
    get_filename_component(obj_dir ${obj} DIRECTORY)
    if(src MATCHES "\\.S$")
      set(flags ${DOS_ASMFLAGS})
    else()
      set(flags ${DOS_CXXFLAGS})
      if(src STREQUAL "${DOS_SRC}/runtime.cpp")
        # The runtime's own loops must not be turned back into calls to themselves.
        list(APPEND flags -fno-tree-loop-distribute-patterns)
      endif()
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${VCPROBE_DOS_CXX} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "DOS: compiling ${rel}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  get_filename_component(com_name ${COM_OUTPUT} NAME_WE)
  set(elf ${COM_OBJECTS_DIR}/${com_name}.elf)
  add_custom_command(OUTPUT ${COM_OUTPUT}
    COMMAND ${VCPROBE_DOS_CXX} ${DOS_LDFLAGS} -Wl,--defsym=STACK_SIZE=${COM_STACK}
            -Wl,-Map=${COM_OBJECTS_DIR}/${com_name}.map
            -o ${elf} ${objects}
    COMMAND ${VCPROBE_DOS_OBJCOPY} -O binary ${elf} ${COM_OUTPUT}
    DEPENDS ${objects} ${DOS_SRC}/com.ld
    COMMENT "DOS: linking ${com_name}.COM"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${COM_OUTPUT})
  if(COM_CHECK_MAX_BYTES)
    # Runs at every build, also when nothing was relinked. Over the budget
    # it removes the .COM, so no test runs it and the next build fails too.
    add_custom_target(${target}_check ALL
      COMMAND ${VCPROBE_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/com_check.py
              --com ${COM_OUTPUT} --elf ${elf} --max-bytes ${COM_CHECK_MAX_BYTES}
              --stack-bytes ${COM_STACK} --objects-dir ${COM_OBJECTS_DIR}
              --objdump ${VCPROBE_DOS_OBJDUMP}
      VERBATIM)
    add_dependencies(${target}_check ${target})
  endif()
endfunction()

set(VCPROBE_COM ${CMAKE_BINARY_DIR}/VCPROBE.COM)
add_dos_com(vcprobe_com
  OUTPUT ${VCPROBE_COM}
  OBJECTS_DIR ${CMAKE_BINARY_DIR}/dos
  STACK ${VCPROBE_DOS_STACK_SIZE}
  CHECK_MAX_BYTES ${VCPROBE_DOS_MAX_BYTES}
  SOURCES ${PROGRAM_SOURCES} ${DOS_PLATFORM_SOURCES})

# VCSNAP.COM: the capture program (src/snap) with its own start-up
# (src/start/dos/vcsnap.cpp) over the same start.S, platform door and runtime, with the register and BIOS primitives of src/hw
# it shares with VCPROBE. It contains no floating point.
set(VCSNAP_DOS_STACK_SIZE 4096)
set(VCSNAP_DOS_MAX_BYTES 12288)
file(GLOB VCSNAP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/snap/*.cpp)
add_dos_com(vcsnap_com
  OUTPUT ${CMAKE_BINARY_DIR}/VCSNAP.COM
  OBJECTS_DIR ${CMAKE_BINARY_DIR}/dos-snap
  STACK ${VCSNAP_DOS_STACK_SIZE}
  CHECK_MAX_BYTES ${VCSNAP_DOS_MAX_BYTES}
  SOURCES ${VCSNAP_SOURCES} ${CMAKE_SOURCE_DIR}/src/start/dos/vcsnap.cpp
          ${CMAKE_SOURCE_DIR}/src/hw/regs.cpp ${CMAKE_SOURCE_DIR}/src/hw/traits.cpp
          ${CMAKE_SOURCE_DIR}/src/hw/vbios.cpp ${CMAKE_SOURCE_DIR}/src/hw/frame.cpp ${CMAKE_SOURCE_DIR}/src/hw/pci.cpp
          ${CMAKE_SOURCE_DIR}/src/platform/binary64.cpp
          ${DOS_SRC}/start.S ${DOS_SRC}/platform_dos.cpp ${CMAKE_SOURCE_DIR}/src/platform/console.cpp
          ${DOS_SRC}/runtime.cpp)
