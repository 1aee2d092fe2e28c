// Its target reads backoffice/ as a SYSTEM include folder and adds -MMD.
#include <tretaguarda.h>
