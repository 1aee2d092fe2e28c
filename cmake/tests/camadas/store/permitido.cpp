#include <string>

#include "../platform/base.h"
#include "local.h"
#include "platform/base.h"
#include <platform/base.h>
