// The few C library routines the program uses. The host build takes them
// from the C library; the DOS build has its own (dos/runtime.cpp), which
// gcc also calls for struct copies and zeroing.
#pragma once

#include <stddef.h>

#if defined(VCPROBE_DOS)
extern "C" {
void* memset(void* dst, int value, size_t n);
void* memcpy(void* dst, const void* src, size_t n);
void* memmove(void* dst, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);
size_t strlen(const char* s);
int strncmp(const char* a, const char* b, size_t n);
}
#else
#include <string.h>
#endif
