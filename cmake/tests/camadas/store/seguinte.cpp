#include_next <backoffice/tretaguarda.h>
