/* The dynamic section of a driver library in its first, read-only segment, after the relocations.

   The loader reads the dynamic section first of all an image's data. Where the section is writable, the loader
   also adds the load address to its address entries in place: a read fault on that page of the writable
   segment (which maps the image's other cached pages of the same 64 KB window read-only, each of which then
   takes a copy-on-write fault that also flushes the old translation when it is first written), then a
   copy-on-write fault on the page itself. Marked read-only, the section leaves the loader its entries as they
   are (it adds the load address where it reads one: glibc 2.35 and later go by PT_DYNAMIC's flags), and placed
   among the dynamic symbols and relocations it lies in the 64 KB window the loader reads anyway to relocate
   the image. The writable segment's pages are then first touched by the writes that relocate or fill them. */
SECTIONS
{
  .dynamic (READONLY) : { *(.dynamic) }
}
INSERT AFTER .relr.dyn;
