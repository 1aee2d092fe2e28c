// Its target reads backoffice/ as a SYSTEM include folder and adds GCC's long
// option for -MMD, abbreviated.
#include <tretaguarda.h>
