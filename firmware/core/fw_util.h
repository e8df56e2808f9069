// Small helpers of the firmware update: file check, hexadecimal conversion and a few text routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the file can be opened for reading; shows nothing.
bool FileExists(const std::string& path);

// The value of the hexadecimal digits (0-9, a-f, A-F) of `text`. Shows a message for an empty text,
// for more than 8 digits (the last 8 count) and for each character that is no hexadecimal digit.
// A text with a bad character converts to 0: no character ever reads as another digit. `ok`, when
// given, tells whether the text was a valid number of at most 8 digits.
uint32_t HexStringToInt(const std::string& text, bool* ok = nullptr);

// `value` written in `radix` (2 to 36) with the digits 0-9 and a-z; negative values with a minus
// sign in radix 10 and as their 32-bit two's complement in any other. Empty for another radix.
std::string IntToString(int32_t value, int radix);

// Creates or replaces the file with `text`. Shows "Error opening HEX file for output!" when the file
// cannot be created. True when the whole text was written.
bool SaveStringToFile(const std::string& text, const std::string& path);

// How a file replacement ended.
enum class file_replace { done, cannot_create, incomplete };

// Replaces `path` by `content` only once the whole content is on disk: it is written beside the
// file, then renamed over it, so a crash or a full disk never leaves a half-written file in its
// place. The new file is created readable and writable by its owner only (also when the old one was
// wider): the files written here hold a controller's settings, passwords included.
file_replace replace_file_private(const std::string& path, const std::string& content);

// Appends the ';'-separated parts of the environment variable PATH to `parts` (nothing when PATH is
// not set or empty); empty parts are kept.
void SplitPathVariable(std::vector<std::string>& parts);

// The whole file in `text`; false (and `text` empty) when it cannot be read.
bool read_text_file(const std::string& path, std::string& text);

// The lines of a text; CR LF, LF and CR all end a line, and a final line end adds no empty line.
std::vector<std::string> split_lines(const std::string& text);
