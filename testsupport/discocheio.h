#pragma once
// A full disk for the tests, by fault injection: linking this in puts the
// program's write, pwrite and pwrite64 (and those of the libraries it loads,
// SQLite's included) through it. While a folder is full, every write of a
// regular file under it fails with ENOSPC, as on a disk with no block to
// spare: the whole store at once (its folder: the live database, the record
// beside it and the document folders) or a part of it; a file alone can be
// refused too (a fault on it, with SQLite's companions -wal, -shm and
// -journal), or the file without them: a database whose write-ahead log
// still has room (a running station's log, grown by its earlier commits
// and written again from its start after each checkpoint) takes a commit
// while the checkpoint that must grow the database file fails. Files
// elsewhere, sockets and pipes pass. Built into the programs that test a
// full disk alone (it takes over those calls).

#include <string>
#include <vector>

namespace pdv::testing {

class DiscoCheio {
public:
    DiscoCheio() = default;
    ~DiscoCheio() { Libera(); }
    DiscoCheio(const DiscoCheio&) = delete;
    DiscoCheio& operator=(const DiscoCheio&) = delete;

    // The folder (and all under it) full from now on, beside the folders
    // and files filled before.
    void Enche(const std::string& pasta);
    // Writes of the file (and, with companheiros, of its SQLite companions)
    // refused from now on.
    void EncheArquivo(const std::string& arquivo, bool companheiros = true);
    // Space again, in every folder.
    void Libera();
    // The writes refused so far.
    static int Recusadas();
};

}  // namespace pdv::testing
