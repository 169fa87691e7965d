/* Reads one configuration value from a module and prints it as text.
 *
 *   make                      (builds through pkg-config)
 *   ./reader 192.0.2.12 hostname
 *
 * Exit status: 0 read, 1 the read failed (its return code on stderr),
 * 2 usage.
 */
#include <KavormCommonPrivate.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    char value[4096];
    int rc;
    if (argc != 3) {
        fprintf(stderr, "usage: %s HOST[:PORT] KEY\n", argv[0]);
        return 2;
    }
    /* The library adds no terminating zero and does not say how many bytes
     * it copied: start from zeros and leave the last byte for the end. */
    memset(value, 0, sizeof value);
    rc = kavormcommonprivateGetConfigurationValue(argv[1], argv[2], value, (int)sizeof value - 1);
    if (rc != 0) {
        /* -1: no connection; toolkit code - 10: the exchange failed;
         * syserrno - 20: the module refused. The library's line on
         * standard output tells the ranges apart. */
        fprintf(stderr, "reading %s failed: return code %d\n", argv[2], rc);
        return 1;
    }
    printf("%s=%s\n", argv[2], value);
    return 0;
}
