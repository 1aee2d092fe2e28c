// Its target reads backoffice/ as a SYSTEM include folder and adds
// -Wp,-MMD,<the file of the build's -MF>.
#include <tretaguarda.h>
