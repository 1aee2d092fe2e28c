#include "backoffice/tretaguarda.h"
