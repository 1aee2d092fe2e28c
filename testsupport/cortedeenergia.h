#pragma once
// A power cut for the drills, from the file syncs of a forked child: only
// what a sync put on the disk survives it.
//
// Linking this in puts fsync and fdatasync of the program (and of the
// libraries it loads, SQLite's included) through it; they pass straight on
// until a child arms the cut. Armed, each sync of a file or folder under
// the watched folder is a sync point: it records, in a folder of images
// outside the watched one, what that sync makes durable (a file: its whole
// content; a folder: its entries, so a file made, renamed or removed there
// counts only once its folder was synced), and at the chosen point the
// child dies (SIGKILL) before that sync is done. The parent then rebuilds
// the watched folder from the images alone: a file never synced is empty,
// an entry never synced into its folder is gone, SQLite's log and journal
// files are as they were last synced, as after the power comes back.
//
// Files are told apart by inode and birth time, so a number the system
// gives again to a new file is not taken for the old one. A file synced
// through a descriptor open for writing only (an append) is read through
// one of the drill's own; a synced file whose content cannot be taken has
// the restore refused rather than rebuilt empty.
//
// Two models of the disk. Ordenado: a name made, renamed or removed
// reaches the disk with its folder's sync only. RenomeiaAntesDosDados (XFS,
// ext4 with data=writeback): the journal may put every name on the disk at
// any moment, before the data of the files they name; at the cut, the
// folders are as the child left them and each file holds only what a sync
// of its own put there (a file renamed into place unsynced is empty).

#include <string>

namespace pdv::testing {

enum class ModeloDeDisco { Ordenado, RenomeiaAntesDosDados };

class CorteDeEnergia {
public:
    // pasta: the watched folder; imagens: where the images are kept
    // (outside pasta; made when missing).
    CorteDeEnergia(std::string pasta, std::string imagens);

    // In the parent, before the child: all that pasta holds now counts as
    // on the disk (the images start from it).
    void MarcaDuravel();
    // In the child: the syncs under pasta are sync points from now on; the
    // child dies at the corte-th (1 the first), never when corte is 0.
    void Arma(int corte, ModeloDeDisco modelo = ModeloDeDisco::Ordenado);
    // In the parent after the child ended: the sync points the child
    // reached (the one it died at included).
    int Sincronizacoes() const;
    // In the parent after the child ended: pasta rebuilt from the images.
    // False, with the reason in falha, when it could not be.
    bool Restaura(std::string& falha);

    const std::string& Pasta() const { return pasta_; }

private:
    std::string pasta_;
    std::string imagens_;
};

}  // namespace pdv::testing
