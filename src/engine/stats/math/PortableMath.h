#pragma once

namespace velmora {

// The natural logarithm every figure of the engine uses. It comes from one
// implementation compiled into the engine (Arm's optimized-routines, which
// glibc ships), never from the C library, whose log differs between glibc and
// MinGW's runtime in the last bit. Like glibc, it takes the FMA variant on
// processors with FMA and AVX2 and the plain one elsewhere, so today's Linux
// figures stay as they are and Windows gives the same on the same processor.
// Builds with clang keep the C library's log (PortableMath.cpp says why).
double portableLog(double x);

// Which variant portableLog takes on this processor.
bool portableLogUsesFma();

// The plain variant whatever the processor, for the tests that compare the two.
double portableLogPlain(double x);

} // namespace velmora
