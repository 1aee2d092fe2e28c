// Its target reads backoffice/ as a SYSTEM include folder and adds -Wp,-MD,<another file>.
#include <tretaguarda.h>
