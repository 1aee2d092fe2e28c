// Added to store/'s library through a generator expression.
int expressao = 0;
