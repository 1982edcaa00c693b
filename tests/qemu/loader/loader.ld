/* QLOADER.IMG: the loader linked at 0000:7C00, where the BIOS loads the
   boot sector, and padded to a 1 MiB hard-disk image (QEMU's q35 disk path
   wants at least that much; pc and isapc take it too). Sector 0 ends in the
   boot signature 55h AAh; the rest of the loader fills sectors 1-7. The run
   sector and the .COM go to sectors 8 and up (see loader.S). */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(boot)

LOADER_SECTORS = 8;
IMAGE_BYTES = 0x100000;

SECTIONS
{
    . = 0x7C00;

    .boot : {
        KEEP(*(.boot))
        . = 0x1FE;
        SHORT(0xAA55)
    } =0

    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Tables the linker makes for position-independent code; they stay empty. */
    .got : { *(.got .got.plt .igot.plt .iplt) }
    .rel.dyn : { *(.rel.* .rela.*) }
    ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel.dyn) == 0, "QLOADER: no position-independent code")
    __loader_end = .;
    ASSERT(__loader_end <= 0x7C00 + LOADER_SECTORS * 512, "QLOADER: the loader exceeds its 8 sectors")

    .bss (NOLOAD) : {
        *(.bss .bss.* COMMON)
    }
    __bss_end = .;
    ASSERT(__bss_end <= 0x10000, "QLOADER: the loader's memory reaches the PSP")

    /* The last byte of the image: objcopy fills the gap before it with zeros. */
    .pad 0x7C00 + IMAGE_BYTES - 1 : { BYTE(0) }

    /DISCARD/ : {
        *(.note .note.* .comment .eh_frame)
    }
}
