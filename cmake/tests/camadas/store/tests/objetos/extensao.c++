// Added to store/'s library with an extension of CMake's own list.
int extensao = 0;
