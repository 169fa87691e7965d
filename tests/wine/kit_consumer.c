/* A host application built against the ship kit alone: its header and its
 * import library, linked by name, the DLL beside the program. */
#include <stdio.h>

#include "KavormCommonPrivate.h"

int main(void) {
    char value[4] = {'x', 'x', 'x', 'x'};
    /* A null host fails before any connection is tried. */
    const int rc = kavormcommonprivateGetConfigurationValue(NULL, "hostname", value, (int)sizeof value);
    const int answer = fnKavormCommonPrivate();
    printf("fn=%d rc=%d value=%.4s\n", answer, rc, value);
    return 0;
}
