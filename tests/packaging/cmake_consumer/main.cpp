// cmake_consumer HOST KEY: prints "KEY=VALUE" and exits 0 on success.
#include <KavormCommonPrivate.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOST KEY\n", argv[0]);
        return 2;
    }
    // The call is told 255 of the 256 bytes, so the last one stays zero and c_str() ends inside
    // the buffer even when the value fills all it was offered.
    std::string value(256, '\0');
    int rc =
        kavormcommonprivateGetConfigurationValue(argv[1], argv[2], value.data(), static_cast<int>(value.size() - 1));
    if (rc != 0) {
        std::fprintf(stderr, "read failed: %d\n", rc);
        return 1;
    }
    std::printf("%s=%s\n", argv[2], value.c_str());
    return 0;
}
