// clang-format off
#include \
  "backoffice/tretaguarda.h"
