/* A host application built against the ship kit alone: its header and its
 * import library, every export linked by name, the DLL beside the program. */
#include <stdio.h>

#include "KavormCommonPrivate.h"

int main(void) {
    char value[4] = {'x', 'x', 'x', 'x'};
    /* A null host fails before any connection is tried. */
    const int rc = kavormcommonprivateGetConfigurationValue(NULL, "hostname", value, (int)sizeof value);
    const int answer = fnKavormCommonPrivate();
    /* As for a thread's start (DLL_THREAD_ATTACH): nothing to do. */
    const int entry = (int)DllMain(NULL, 2, NULL);
    printf("fn=%d rc=%d value=%.4s DllMain=%d\n", answer, rc, value, entry);
    return 0;
}
