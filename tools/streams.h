// The standard streams of a ddhost command: the standard descriptors held open, and what the
// command prints held until it ends and then written to standard output in one go, where a
// write that fails is known with its reason.
#pragma once
#include <string>

namespace ddhost {

// Readies the standard streams for a command. A standard descriptor (0, 1, 2) that is closed is
// held by /dev/null opened for reading, so that no file the command opens takes its place (and
// its output with it): reading gives nothing, and writing fails as on the closed descriptor.
// What the command prints on std::cout is held until WriteOutput.
void HoldStandardStreams();

// Prints `text` as std::cout would, without copying it when nothing else is held yet: a
// document of most of a megabyte (a dump) costs no second copy.
void PrintWhole(std::string text);

// Writes what std::cout holds to standard output, as a file is written with the C library, and
// lets std::cout write there itself from then on. "" when all of it got there, else the
// system's reason ("No space left on device", "Bad file descriptor").
std::string WriteOutput();

}  // namespace ddhost
