/* The read-only-after-relocation data of an image, apart from the two places the loader reads before it
   relocates anything (see cmake/startup_order.cmake, tn47_relro_apart, for why and what it costs).

   Layout of the writable data, in three segments of the image:
     1. .tdata ... .data.rel.ro .got   the relocated tables: the loader's first touch of each page is a write
     2. .dynamic, the head of .got.plt the last page of the read-only-after-relocation range (its end stays
                                       where the linker puts it: 24 bytes into .got.plt)
     3. .data, .bss                    written data
   Segment 2 starts at least 0x21000 bytes after segment 1 ends, on the last 4 KB page of a 64 KB block, so
   the page that ends the protected range ends a 64 KB block; segment 3 starts 128 KB after segment 2 ends.
   The gaps between them hold no file bytes and are never written. */
SECTIONS
{
  . = ALIGN(. + 0x22000, 0x10000) - 0x1000;
  .dynamic : { *(.dynamic) }
}
INSERT AFTER .got;
SECTIONS
{
  . = . + 0x20000;
}
INSERT BEFORE .data;
