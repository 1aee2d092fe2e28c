#include "../backoffice/tretaguarda.h"
