/*
 * Declares an empty type that transitivo.cpp includes from a tests/ folder.
 */
#pragma once
struct LocalTeste {};
