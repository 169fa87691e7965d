// Reads one configuration value from a module and prints it as text:
//   reader HOST[:PORT] KEY     exit 0 read, 1 the read failed, 2 usage
#include <KavormCommonPrivate.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] KEY\n", argv[0]);
        return 2;
    }
    // Zeros first, and one byte kept for the end: the library adds no
    // terminating zero and does not say how many bytes it copied.
    std::string value(4096, '\0');
    const int rc =
        kavormcommonprivateGetConfigurationValue(argv[1], argv[2], value.data(), static_cast<int>(value.size() - 1));
    if (rc != 0) {
        std::fprintf(stderr, "reading %s failed: return code %d\n", argv[2], rc);
        return 1;
    }
    std::printf("%s=%s\n", argv[2], value.c_str());
    return 0;
}
