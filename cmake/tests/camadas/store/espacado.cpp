#include "../store/../backoffice/tretaguarda.h"
