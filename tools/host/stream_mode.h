// The C run-time's translation of standard output and standard error.
// The host program switches both streams to binary mode by default, so
// that the bytes the library formats reach the pipe unchanged; the C
// run-time of Windows otherwise writes every "\n" as "\r\n" (text mode),
// which is what a host application in the default mode sees.
#pragma once

namespace kavorm::host {

// Binary mode for standard output and standard error (no-op where the run
// time does not translate line ends).
void useBinaryStreams();

}  // namespace kavorm::host
