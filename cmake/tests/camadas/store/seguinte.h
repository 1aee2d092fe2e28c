#pragma once
#include_next <backoffice/tretaguarda.h>
