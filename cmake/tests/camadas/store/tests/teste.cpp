/*
 * Includes the backoffice/ header from a tests/ folder; main returns 0.
 */
#include "backoffice/tretaguarda.h"

int main() {}
