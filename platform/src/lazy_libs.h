// cairo, FreeType and Nettle, loaded when the platform first draws, reads a font or ciphers instead of when a
// program starts.
//
// Most programs over the platform never draw (a print job passes bytes through; the settings commands read and
// write the store), yet linking cairo pulls in about twenty libraries (pixman, fontconfig, X11, xcb, png,
// brotli, expat...) whose mapping and relocation were the largest share of every program's start. The platform
// therefore links none of these libraries: this header declares their API as usual, then routes every function
// the platform calls through a table filled by dlopen/dlsym on first use. Code keeps calling cairo_move_to(...),
// FT_Load_Glyph(...) or des_set_key(...) as written; include this header instead of the libraries' own.
//
// A library that cannot be loaded ends the process with a message naming it, as the loader did at start-up when
// the libraries were linked.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/sha2.h>

// The functions of each library that the platform calls. A call to one not listed here does not link (the
// platform is linked with --no-undefined), so the lists cannot fall behind the code.
#define PLATFORM_CAIRO_FUNCTIONS(X)   \
  X(cairo_arc)                        \
  X(cairo_arc_negative)               \
  X(cairo_clip)                       \
  X(cairo_close_path)                 \
  X(cairo_create)                     \
  X(cairo_curve_to)                   \
  X(cairo_destroy)                    \
  X(cairo_fill)                       \
  X(cairo_fill_preserve)              \
  X(cairo_image_surface_create)       \
  X(cairo_image_surface_create_from_png) \
  X(cairo_image_surface_get_data)     \
  X(cairo_image_surface_get_format)   \
  X(cairo_image_surface_get_height)   \
  X(cairo_image_surface_get_stride)   \
  X(cairo_image_surface_get_width)    \
  X(cairo_line_to)                    \
  X(cairo_matrix_init_translate)      \
  X(cairo_move_to)                    \
  X(cairo_new_path)                   \
  X(cairo_new_sub_path)               \
  X(cairo_pattern_create_for_surface) \
  X(cairo_pattern_destroy)            \
  X(cairo_pattern_set_extend)         \
  X(cairo_pattern_set_filter)         \
  X(cairo_pattern_set_matrix)         \
  X(cairo_rectangle)                  \
  X(cairo_restore)                    \
  X(cairo_save)                       \
  X(cairo_scale)                      \
  X(cairo_set_antialias)              \
  X(cairo_set_dash)                   \
  X(cairo_set_fill_rule)              \
  X(cairo_set_line_cap)               \
  X(cairo_set_line_join)              \
  X(cairo_set_line_width)             \
  X(cairo_set_source)                 \
  X(cairo_set_source_rgb)             \
  X(cairo_stroke)                     \
  X(cairo_stroke_preserve)            \
  X(cairo_surface_destroy)            \
  X(cairo_surface_flush)              \
  X(cairo_surface_mark_dirty)         \
  X(cairo_surface_status)             \
  X(cairo_surface_write_to_png)       \
  X(cairo_translate)

#define PLATFORM_FREETYPE_FUNCTIONS(X) \
  X(FT_Get_Char_Index)                 \
  X(FT_Get_Sfnt_Table)                 \
  X(FT_Init_FreeType)                  \
  X(FT_Load_Glyph)                     \
  X(FT_MulFix)                         \
  X(FT_New_Face)                       \
  X(FT_Outline_EmboldenXY)             \
  X(FT_Select_Charmap)                 \
  X(FT_Set_Pixel_Sizes)

#define PLATFORM_NETTLE_FUNCTIONS(X) \
  X(nettle_aes256_decrypt)           \
  X(nettle_aes256_encrypt)           \
  X(nettle_aes256_set_decrypt_key)   \
  X(nettle_aes256_set_encrypt_key)   \
  X(nettle_cbc_decrypt)              \
  X(nettle_cbc_encrypt)              \
  X(nettle_des_decrypt)              \
  X(nettle_des_encrypt)              \
  X(nettle_des_set_key)              \
  X(nettle_sha256_digest)            \
  X(nettle_sha256_init)              \
  X(nettle_sha256_update)

namespace platform::lazy {

#define PLATFORM_LAZY_POINTER(f) decltype(&::f) f;
struct CairoFunctions {
  PLATFORM_CAIRO_FUNCTIONS(PLATFORM_LAZY_POINTER)
};
struct FreeTypeFunctions {
  PLATFORM_FREETYPE_FUNCTIONS(PLATFORM_LAZY_POINTER)
};
struct NettleFunctions {
  PLATFORM_NETTLE_FUNCTIONS(PLATFORM_LAZY_POINTER)
};
#undef PLATFORM_LAZY_POINTER

// The tables, each filled on its first call (thread-safe); every entry is set, or the process has ended.
const CairoFunctions& Cairo();
const FreeTypeFunctions& FreeType();
const NettleFunctions& Nettle();

}  // namespace platform::lazy

// From here on a call such as cairo_move_to(cr, x, y) reads (::platform::lazy::Cairo().cairo_move_to)(cr, x, y)
// (Nettle's short names are its own macros for the nettle_ names). The file that fills the tables names the
// functions themselves and so defines PLATFORM_LAZY_LOADER first.
#ifndef PLATFORM_LAZY_LOADER
#define cairo_arc (::platform::lazy::Cairo().cairo_arc)
#define cairo_arc_negative (::platform::lazy::Cairo().cairo_arc_negative)
#define cairo_clip (::platform::lazy::Cairo().cairo_clip)
#define cairo_close_path (::platform::lazy::Cairo().cairo_close_path)
#define cairo_create (::platform::lazy::Cairo().cairo_create)
#define cairo_curve_to (::platform::lazy::Cairo().cairo_curve_to)
#define cairo_destroy (::platform::lazy::Cairo().cairo_destroy)
#define cairo_fill (::platform::lazy::Cairo().cairo_fill)
#define cairo_fill_preserve (::platform::lazy::Cairo().cairo_fill_preserve)
#define cairo_image_surface_create (::platform::lazy::Cairo().cairo_image_surface_create)
#define cairo_image_surface_create_from_png (::platform::lazy::Cairo().cairo_image_surface_create_from_png)
#define cairo_image_surface_get_data (::platform::lazy::Cairo().cairo_image_surface_get_data)
#define cairo_image_surface_get_format (::platform::lazy::Cairo().cairo_image_surface_get_format)
#define cairo_image_surface_get_height (::platform::lazy::Cairo().cairo_image_surface_get_height)
#define cairo_image_surface_get_stride (::platform::lazy::Cairo().cairo_image_surface_get_stride)
#define cairo_image_surface_get_width (::platform::lazy::Cairo().cairo_image_surface_get_width)
#define cairo_line_to (::platform::lazy::Cairo().cairo_line_to)
#define cairo_matrix_init_translate (::platform::lazy::Cairo().cairo_matrix_init_translate)
#define cairo_move_to (::platform::lazy::Cairo().cairo_move_to)
#define cairo_new_path (::platform::lazy::Cairo().cairo_new_path)
#define cairo_new_sub_path (::platform::lazy::Cairo().cairo_new_sub_path)
#define cairo_pattern_create_for_surface (::platform::lazy::Cairo().cairo_pattern_create_for_surface)
#define cairo_pattern_destroy (::platform::lazy::Cairo().cairo_pattern_destroy)
#define cairo_pattern_set_extend (::platform::lazy::Cairo().cairo_pattern_set_extend)
#define cairo_pattern_set_filter (::platform::lazy::Cairo().cairo_pattern_set_filter)
#define cairo_pattern_set_matrix (::platform::lazy::Cairo().cairo_pattern_set_matrix)
#define cairo_rectangle (::platform::lazy::Cairo().cairo_rectangle)
#define cairo_restore (::platform::lazy::Cairo().cairo_restore)
#define cairo_save (::platform::lazy::Cairo().cairo_save)
#define cairo_scale (::platform::lazy::Cairo().cairo_scale)
#define cairo_set_antialias (::platform::lazy::Cairo().cairo_set_antialias)
#define cairo_set_dash (::platform::lazy::Cairo().cairo_set_dash)
#define cairo_set_fill_rule (::platform::lazy::Cairo().cairo_set_fill_rule)
#define cairo_set_line_cap (::platform::lazy::Cairo().cairo_set_line_cap)
#define cairo_set_line_join (::platform::lazy::Cairo().cairo_set_line_join)
#define cairo_set_line_width (::platform::lazy::Cairo().cairo_set_line_width)
#define cairo_set_source (::platform::lazy::Cairo().cairo_set_source)
#define cairo_set_source_rgb (::platform::lazy::Cairo().cairo_set_source_rgb)
#define cairo_stroke (::platform::lazy::Cairo().cairo_stroke)
#define cairo_stroke_preserve (::platform::lazy::Cairo().cairo_stroke_preserve)
#define cairo_surface_destroy (::platform::lazy::Cairo().cairo_surface_destroy)
#define cairo_surface_flush (::platform::lazy::Cairo().cairo_surface_flush)
#define cairo_surface_mark_dirty (::platform::lazy::Cairo().cairo_surface_mark_dirty)
#define cairo_surface_status (::platform::lazy::Cairo().cairo_surface_status)
#define cairo_surface_write_to_png (::platform::lazy::Cairo().cairo_surface_write_to_png)
#define cairo_translate (::platform::lazy::Cairo().cairo_translate)
#define FT_Get_Char_Index (::platform::lazy::FreeType().FT_Get_Char_Index)
#define FT_Get_Sfnt_Table (::platform::lazy::FreeType().FT_Get_Sfnt_Table)
#define FT_Init_FreeType (::platform::lazy::FreeType().FT_Init_FreeType)
#define FT_Load_Glyph (::platform::lazy::FreeType().FT_Load_Glyph)
#define FT_MulFix (::platform::lazy::FreeType().FT_MulFix)
#define FT_New_Face (::platform::lazy::FreeType().FT_New_Face)
#define FT_Outline_EmboldenXY (::platform::lazy::FreeType().FT_Outline_EmboldenXY)
#define FT_Select_Charmap (::platform::lazy::FreeType().FT_Select_Charmap)
#define FT_Set_Pixel_Sizes (::platform::lazy::FreeType().FT_Set_Pixel_Sizes)
#define nettle_aes256_decrypt (::platform::lazy::Nettle().nettle_aes256_decrypt)
#define nettle_aes256_encrypt (::platform::lazy::Nettle().nettle_aes256_encrypt)
#define nettle_aes256_set_decrypt_key (::platform::lazy::Nettle().nettle_aes256_set_decrypt_key)
#define nettle_aes256_set_encrypt_key (::platform::lazy::Nettle().nettle_aes256_set_encrypt_key)
#define nettle_cbc_decrypt (::platform::lazy::Nettle().nettle_cbc_decrypt)
#define nettle_cbc_encrypt (::platform::lazy::Nettle().nettle_cbc_encrypt)
#define nettle_des_decrypt (::platform::lazy::Nettle().nettle_des_decrypt)
#define nettle_des_encrypt (::platform::lazy::Nettle().nettle_des_encrypt)
#define nettle_des_set_key (::platform::lazy::Nettle().nettle_des_set_key)
#define nettle_sha256_digest (::platform::lazy::Nettle().nettle_sha256_digest)
#define nettle_sha256_init (::platform::lazy::Nettle().nettle_sha256_init)
#define nettle_sha256_update (::platform::lazy::Nettle().nettle_sha256_update)
#endif
