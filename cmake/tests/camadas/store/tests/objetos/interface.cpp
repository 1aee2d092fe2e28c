// Handed to the users of a library through its interface sources.
int interface = 0;
