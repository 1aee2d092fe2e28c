#pragma once
#include "../store/../backoffice/tretaguarda.h"
