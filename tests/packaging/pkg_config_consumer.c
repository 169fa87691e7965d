/* A C program built through pkg-config against the installed library. It
 * brings its own DWORD, BOOL, HINSTANCE, LPVOID, TRUE and FALSE, which the
 * library's header must leave alone on Linux.
 *
 *   pkg_config_consumer HOST KEY   prints "KEY=VALUE" and exits 0 on success
 */
typedef unsigned long DWORD;
typedef unsigned char BOOL;
typedef struct instance* HINSTANCE;
typedef const void* LPVOID;

#include <KavormCommonPrivate.h>

enum answer { FALSE, TRUE };

#include <stdio.h>
#include <string.h>

static BOOL isLoaderEntryTrue(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return DllMain((KAVORM_HINSTANCE)module, (KAVORM_DWORD)reason, (KAVORM_LPVOID)reserved) == KAVORM_TRUE ? TRUE
                                                                                                           : FALSE;
}

int main(int argc, char** argv) {
    char value[256];
    int rc;
    if (argc != 3) {
        fprintf(stderr, "usage: %s HOST KEY\n", argv[0]);
        return 2;
    }
    if (fnKavormCommonPrivate() != 42 || isLoaderEntryTrue(NULL, 1, NULL) != TRUE) {
        fprintf(stderr, "unexpected constant exports\n");
        return 3;
    }
    memset(value, 0, sizeof value);
    rc = kavormcommonprivateGetConfigurationValue(argv[1], argv[2], value, (int)sizeof value - 1);
    if (rc != 0) {
        fprintf(stderr, "read failed: %d\n", rc);
        return 1;
    }
    printf("%s=%s\n", argv[2], value);
    return 0;
}
