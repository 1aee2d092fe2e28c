/*
 * Declares an empty type that permitido.cpp includes from its own folder.
 */
#pragma once
struct Local {};
