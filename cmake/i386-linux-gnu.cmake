# vcprobe for 32-bit PCs: Debian's i686-linux-gnu cross compiler and the
# i386 libraries of multiarch (dpkg --add-architecture i386). The DOS
# programs are compiled by the system g++, as in the default build, so that
# their bytes are the same.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Headers and libraries of the i386 packages, found under /usr as multiarch
# lays them out; programs (python3, dosbox, g++ for DOS) are the machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "")
set(VCPROBE_DOS_SYSTEM_CXX g++ CACHE STRING "the g++ that compiles the DOS programs")
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")  # 64-bit file offsets: physical addresses above 2 GB
