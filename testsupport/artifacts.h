#pragma once
// Tests that produce documents, byte streams or images write them under the
// folder named by PDV_TEST_ARTIFACTS, so outside checkers can read them, and
// nowhere when that variable is unset or empty.
#include <string>
#include <string_view>

namespace pdv::testing {

// The folder, ending with "/"; empty when artifacts are not wanted.
std::string ArtifactsFolder();

// Writes the bytes to <folder>/<nome>; nome may name subfolders, made as
// needed. Does nothing when artifacts are not wanted.
void WriteArtifact(const std::string& nome, std::string_view bytes);

// Writes every signed XML document found under pasta (an .xml file holding
// an XML-DSig Signature) to <folder>/<destino>/<its path under pasta>, with
// the CA that verifies its signature (the file caFile) beside it as ca.pem
// in each folder a document lands in, so a checker outside runs
// "xmlsec1 --verify --trusted-pem ca.pem" there. Does nothing when artifacts
// are not wanted.
void WriteSignedDocumentArtifacts(const std::string& pasta, const std::string& destino, const std::string& caFile);

}  // namespace pdv::testing
