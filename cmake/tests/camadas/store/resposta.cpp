// Its target reads backoffice/ as a SYSTEM include folder and adds -MMD
// through a response file (store/mmd.rsp).
#include <tretaguarda.h>
