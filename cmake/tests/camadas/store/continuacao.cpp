#include \
  "backoffice/tretaguarda.h"
