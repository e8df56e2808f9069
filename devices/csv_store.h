// The device logs' file side, shared by both device models. A store appends one line and never
// rewrites the file, so it costs the same whatever the file's size, and a file that could not be
// read is never replaced. Construction reads only the end of the file.
#pragma once

#include <string>
#include <vector>

// Far longer than any record line either device model writes (a charge controller's record with all
// its new events stays below 4 KiB).
constexpr size_t csv_max_line_bytes = 64 * 1024;

// The record lines that construction loads: at most the last `max_lines` lines of the file, never its
// first line (the header). Each line without its line end ("\r\n" or "\n"). A missing or unreadable
// file gives no lines. At most the last max_lines * csv_max_line_bytes bytes (rounded up to 64 KiB)
// are read: a line that begins before them is not loaded, so a file without line ends or with huge
// lines costs no more than a file of records.
std::vector<std::string> read_csv_tail(const std::string& path, size_t max_lines = 1000);

// Appends `line` and CR LF to the file. A file that does not exist (or is empty) gets `header` and
// CR LF first; a file whose last byte is not a line end gets CR LF before the line, so the new record
// never joins a cut-off one. Returns false with `error` set when the line could not be written.
bool append_csv_line(const std::string& path, const std::string& header, const std::string& line,
                     std::string* error = nullptr);
