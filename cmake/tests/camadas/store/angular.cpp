#include <backoffice/tretaguarda.h>
