#include "stream_mode.h"

namespace kavorm::host {

void useBinaryStreams() {}

}  // namespace kavorm::host
