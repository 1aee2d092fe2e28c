/*
 * Declares an empty type that units in store/ reach by including it.
 */
#pragma once
struct TRetaguarda {};
