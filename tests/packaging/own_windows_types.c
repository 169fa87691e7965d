/* A C program with its own DWORD, BOOL, HINSTANCE, LPVOID, TRUE and FALSE,
 * which the library's header must leave alone on Linux; built through
 * pkg-config against the installed library. Exits 0 when the two constant
 * exports answer as they should.
 */
typedef unsigned long DWORD;
typedef unsigned char BOOL;
typedef struct instance* HINSTANCE;
typedef const void* LPVOID;

#include <KavormCommonPrivate.h>

enum answer { FALSE, TRUE };

#include <stdio.h>

static BOOL isLoaderEntryTrue(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return DllMain((KAVORM_HINSTANCE)module, (KAVORM_DWORD)reason, (KAVORM_LPVOID)reserved) == KAVORM_TRUE ? TRUE
                                                                                                           : FALSE;
}

int main(void) {
    if (fnKavormCommonPrivate() != 42 || isLoaderEntryTrue(NULL, 1, NULL) != TRUE) {
        fprintf(stderr, "unexpected constant exports\n");
        return 3;
    }
    return 0;
}
