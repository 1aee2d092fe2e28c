#pragma once
// The station's record of its last successful on-line login: the back
// office's answer and the three flags (production, drawer, PIN pad) that a
// local login takes when the back office is out of reach. It lives in the
// section OFFLINE of pdv.ini and, for the run, in the client's copy of the
// settings. It is kept, forced to the disk, as soon as an on-line login
// succeeds: however the program ends afterwards (closed, killed, a power
// cut, a log-off the back office never confirmed), the next local login
// finds it. It holds no secret: the local login checks the password
// against the local user table.
#include <string>

#include "platform/status.h"

namespace pdv {

class IniFile;
class TRetagLogin;
struct TConfigEstacao;

// The section read into the copy (missing keys: no login recorded).
void LeRegistroLoginOnline(const IniFile& ini, TConfigEstacao& copia);
// The answer of a successful on-line login written into the section; an
// answer that is no success leaves the section as it was.
void EscreveRegistroLoginOnline(IniFile& ini, const TRetagLogin& login);
// A successful on-line login taken as the record: into the copy, then into
// the file arquivoIni (none when empty), forced to the disk before the
// login goes on. Ok, or why the file was not written (the copy still holds
// the record for the run).
Status RegistraLoginOnline(const std::string& arquivoIni, const TRetagLogin& login, TConfigEstacao& copia);

}  // namespace pdv
