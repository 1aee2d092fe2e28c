/*
 * Declares an empty type for headers and units of other folders.
 */
#pragma once
struct Base {};
