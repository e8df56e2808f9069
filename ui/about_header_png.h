// The About box's header picture, a PNG kept in the program.
#pragma once

#include <cstddef>

extern const unsigned char AboutHeaderImage[];
extern const size_t AboutHeaderImageSize;
