// Whether a font file's bytes are safe to hand to the GUI library's font
// atlas. The atlas rasteriser trusts the file: a file cut short, zeroed or
// overwritten makes it read past its end or stop the program. A font is
// accepted only when FreeType opens it and loads every glyph, and the
// tables the rasteriser reads lie inside the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// True when the bytes are a usable TrueType/OpenType font; otherwise
// false and *why (when given) holds the reason as a short phrase.
bool launcher_font_bytes_usable(const uint8_t* data, size_t size, std::string* why);
