// Its target reads backoffice/ as a SYSTEM include folder.
#include <tretaguarda.h>
