#pragma once
#include <string>

#include "../platform/base.h"
#include "platform/base.h"
#include <platform/base.h>
