// Its target forces the include of a header store/ may read (--include=).
Base base;
