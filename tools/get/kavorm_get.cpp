// kavorm-get HOST KEY: reads one configuration value through the library and
// prints it as text (bytes up to the first zero) and in hexadecimal.
#include "KavormCommonPrivate.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOST KEY\n", argv[0]);
        return 2;
    }
    char value[1024];
    std::memset(value, 0, sizeof value);
    int rc = kavormcommonprivateGetConfigurationValue(argv[1], argv[2], value, static_cast<int>(sizeof value - 1));
    std::fflush(stdout);
    if (rc != 0) {
        std::fprintf(stderr, "%s: reading \"%s\" from %s failed with %d\n", argv[0], argv[2], argv[1], rc);
        return 1;
    }
    std::printf("%s = \"%s\"\n", argv[2], value);
    return 0;
}
