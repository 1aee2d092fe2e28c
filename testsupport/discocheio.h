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
// elsewhere, sockets and pipes pass. A file may also be left a few bytes
// (Restam): a write within the room it holds passes, one that would grow
// it past them fails, as on a disk nearly full. Built into the programs
// that test a full disk alone (it takes over those calls).

#include <cstdint>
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
    // The file and its SQLite companions may grow by bytes more, all
    // together, from now on: a write that would take them past that is
    // refused (a small row still goes where a long text does not).
    void Restam(const std::string& arquivo, std::int64_t bytes);
    // Space again, in every folder.
    void Libera();
    // The writes refused so far.
    static int Recusadas();
};

}  // namespace pdv::testing
