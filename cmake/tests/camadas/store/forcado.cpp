// Its target adds -include backoffice/tretaguarda.h.
TRetaguarda* retaguarda = nullptr;
