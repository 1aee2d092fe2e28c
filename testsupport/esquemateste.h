#pragma once
// A local database schema as the back office sends it, for tests and
// benchmarks: one CREATE TABLE per line, checksums computed here the way the
// back office computes them (MD5 of the statement without its ";").
#include <cstdint>
#include <string>
#include <vector>

#include "records/retag_schema.h"

namespace pdv::testing {

// The DDL lines: the station's tables, the catalogue and one index over two
// lines.
const std::vector<std::string>& LinhasDDL();

// The schema record for DDL lines: every CREATE TABLE gets its checksum.
TRetagSchema Esquema(const std::vector<std::string>& linhas, std::int64_t versao = 5);
TRetagSchema Esquema();

}  // namespace pdv::testing
