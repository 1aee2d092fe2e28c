// Its target reads backoffice/ as a SYSTEM include folder and adds -MM.
#include <tretaguarda.h>
