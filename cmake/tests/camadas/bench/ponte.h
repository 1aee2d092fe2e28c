#pragma once
#include "backoffice/tretaguarda.h"
