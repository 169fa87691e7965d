#include "stream_mode.h"

#include <fcntl.h>
#include <io.h>
#include <cstdio>

namespace kavorm::host {

// The DLL and the host share msvcrt.dll and so the stream's mode.
void useBinaryStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace kavorm::host
