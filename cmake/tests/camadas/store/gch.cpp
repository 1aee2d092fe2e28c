// Its target forces an include found through -I, whose precompiled form lies
// beside it (CMake's precompiled header of another library).
TRetaguarda* retaguarda = nullptr;
