// Number texts that never follow the user's locale: the CSV files, the SQL rows and the display all
// use a "." decimal point, whatever LC_NUMERIC says.
#pragma once

#include <cstdint>
#include <string>

// printf-style formatting in the "C" locale.
std::string c_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// atof / atoi in the "C" locale; like the C functions they read what they can and give 0 for no digits.
double c_atof(const std::string& text);
long c_atol(const std::string& text);

// Conversions of numbers read from a file; out-of-range and NaN inputs give defined results
// instead of undefined behaviour.
float double_to_float(double value);        // beyond the float range: +/- infinity
int64_t double_to_int_trunc(double value);  // truncated toward zero, NaN gives 0, saturates far out
