// The unit of a library of store/tests/ linked into store/'s library.
int objeto = 0;
