#pragma once
// The SEFAZ services list built into the program: per model, state and
// environment, the address of each service, with redirections to the shared
// authorisers and the WSDL name-spaces and SOAP actions.

namespace pdv {

extern const char* const kServicosNFeEmbutidos;

}  // namespace pdv
