// Its target forces the include of a header store/ may read, given straight
// to the preprocessor (-Wp,-include,...).
Base base;
