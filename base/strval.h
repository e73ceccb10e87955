// Number <-> text conversions of the scene file and the on-screen readout. Locale-free: the
// decimal separator is always a point, whatever the process locale. Nothing fails: text that
// does not convert reads as 0. Text is 8-bit, one byte per character.
#pragma once

#include "base/maths.h"

#include <cstdint>
#include <string>
#include <string_view>

// text with every run of two or more copies of c reduced to one copy.
std::string strsinsym(std::string_view text, char c);

// Decimal text of v, minus sign for negatives, no padding.
std::string stri(int32_t v);

// Trimmed text read as an optionally signed decimal integer; anything else (including a value
// outside 32 bits) gives 0.
int32_t vali(std::string_view text);

// x in fixed-point notation with exactly n decimals, rounded; n = -99 takes the count from
// cntfrac(x). Infinities print as "inf" / "-inf", not-a-number as "nan".
std::string stre(double x, int32_t n);

// Trimmed text read as a real (sign, digits, optional point and fraction, optional exponent);
// anything else gives 0. Values beyond the double range read as infinity or zero.
double vale(std::string_view text);

// True when text, trimmed as vale trims it, has the form vale converts: [sign] digits
// [. digits] [(e|E) [sign] digits], with at least one mantissa digit. Tells a written zero
// from text that vale reads as 0.
bool is_real_text(std::string_view text);

// True when text, trimmed as vali trims it, is an optional sign and decimal digits (vali
// still gives 0 for such text beyond 32 bits, and for "+-" forms, which this rejects).
bool is_int_text(std::string_view text);

// vale rounded to single precision.
float valf(std::string_view text);

// Hexadecimal reading; non-digits count as 0, overflow drops the high bits.
uint32_t valhex(std::string_view text);

// Exactly eight upper-case hexadecimal digits.
std::string strhex(uint32_t v);

// A pair written "x,y" or "x y"; with no separator, x is 0 and y comes from the whole text.
vec2 valvec2(std::string_view text);

// A triple written "x,y,z" or "x y z" (colours).
vec valvec(std::string_view text);

// x scaled to a unit band of the given kind (1 light-year distances, 2 parsec distances,
// 3 byte counts, 4 SI prefixes), written with stre(..., n) and the band's suffix appended.
// Other kinds write stre(x, n) with no suffix.
std::string strcv(double x, int32_t kind, int32_t n);
