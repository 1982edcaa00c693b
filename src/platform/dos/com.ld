/* Tiny-model DOS .COM: one 64 KB segment with CS=DS=ES=SS, the image loaded
   at offset 100h right after the PSP. Code, data, BSS and stack all live in
   it. STACK_SIZE comes from the build (--defsym). */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The PSP's command tail: a length byte at 80h, the text from 81h, ended by CR. */
dos_cmd_tail = 0x80;

SECTIONS
{
    . = 0x100;

    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }

    .rodata : {
        *(.rodata .rodata.*)
    }

    .data : {
        *(.data .data.*)
        /* Global constructors and destructors would need start-up support
           that the program does not have: collect them to prove there are none. */
        __ctors_start = .;
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        KEEP(*(.fini_array .fini_array.* .dtors .dtors.*))
        __ctors_end = .;
    }
    ASSERT(__ctors_end == __ctors_start, "VCPROBE.COM: global constructors or destructors are not supported")

    /* Tables for position-independent or dynamically linked code, which
       the program must not contain: the linker makes them, they stay empty. */
    .got : {
        *(.got .got.plt .igot.plt .iplt)
    }
    .rel.dyn : {
        *(.rel.* .rela.*)
    }
    ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel.dyn) == 0, "VCPROBE.COM: position-independent code is not supported")

    __image_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }

    .stack (NOLOAD) : {
        . = ALIGN(4);
        __stack_bottom = .;
        . += STACK_SIZE;
        __stack_top = .;
    }
    ASSERT(__stack_top <= 0xFFF0, "VCPROBE.COM: code, data, BSS and stack exceed the 64 KB segment")
    __image_paragraphs = (__stack_top + 15) / 16;

    /DISCARD/ : {
        *(.eh_frame .eh_frame.* .eh_frame_hdr)
        *(.comment)
        *(.note .note.*)
    }
}
