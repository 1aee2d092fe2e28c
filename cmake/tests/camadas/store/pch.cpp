// Its target reads backoffice/tretaguarda.h precompiled.
TRetaguarda* retaguarda = nullptr;
