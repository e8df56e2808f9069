// The About box's header picture: the bytes of ui/about_header.png (294 x 151 RGBA, an autumn forest
// on a lake shore fading into white at the bottom), built into the program by cmake/embed_file.cmake.
#pragma once

#include <cstddef>

extern const unsigned char AboutHeaderImage[];
extern const size_t AboutHeaderImageSize;
