#pragma once
// The journal of the durable writes under a folder tree, so that the look
// for the temporary files an interrupted write left reads only the folders
// written into since the last look, not the whole tree (a year of
// documents).
//
// Once a look has gone over the tree, its journal (JournalFileOf: ".gravacoes"
// in the tree's own folder) holds a first line of its own and then, one a
// line and relative to the tree, the folders in which a durable write made a
// temporary file since: each write lists its folder, forced to the disk,
// before it makes the temporary file (once per folder until the next look).
// Writes are journaled under the trees registered in this process: by
// JournalWritesUnder (where the program configures its document folders)
// and by every look.
//
// A look that finds no journal (the first one) reads the whole tree, and so
// does one whose journal cannot be trusted: not a regular file (a folder
// made by hand), unreadable for any reason but its absence, empty, cut
// short, or holding what no journal holds. The look says so in the log and
// its end puts a good journal in the place (what is not a regular file is
// moved aside first, never removed). A walk of the whole tree goes on past
// a folder it cannot read; since what lies below that folder is unknown,
// such a look ends with no journal in place (and says so), so that the next
// look reads the whole tree again. Such a journal never stops a write: a
// write whose line the journal cannot take removes the journal, the removal
// forced to the disk, so that the next look reads the whole tree; only when
// it can be neither listed in nor removed does the write fail.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

void JournalWritesUnder(const std::string& root);
std::string JournalFileOf(const std::string& root);

// The folders of root's tree (full paths, ending in "/") that may hold a
// leftover temporary file: those its journal lists or, when it has none it
// can trust, every folder of the tree (whole set to true). Registers root.
std::vector<std::string> FoldersToLookUnder(const std::string& root, bool* whole = nullptr);
// Reads each folder given (not its sub-folders): the temporary files of
// targets whose names end in suffix are removed as RemoveLeftoverTempFile
// does (their paths appended to removed when given); visit, when given, is
// called with the folder and the name of each other regular file. Returns
// how many were removed.
// Folders that could not be read, or where a leftover could not be removed,
// are appended to keep when given (for EndLeftoverLook).
int RemoveLeftoverTempFilesIn(
    const std::vector<std::string>& folders, std::string_view suffix, std::vector<std::string>* removed = nullptr,
    std::vector<std::string>* keep = nullptr,
    const std::function<void(const std::string& folder, const std::string& name)>& visit = {});
// Ends a look over root's tree: its journal written anew (durably) without
// the folders looked at, save those in keep (left for the next look), and
// with those written into since the look began. False, errno set, when it
// could not be written: the next look reads the same folders again.
bool EndLeftoverLook(const std::string& root, const std::vector<std::string>& looked,
                     const std::vector<std::string>& keep = {});

// The one cleaner of the temporary files that interrupted writes left under
// a tree: under folder and every folder in it, those of targets whose names
// end in suffix (never a file of another name), looked for in the folders
// its journal lists (the whole tree at the first look). Each removal is
// logged ("Arquivo temporário de gravação interrompida removido: "), and
// each one that failed too, with its reason; the removed ones' paths are
// appended to removed when given. Returns how many were removed.
int RemoveLeftoverTempFilesUnder(const std::string& folder, std::string_view suffix,
                                 std::vector<std::string>* removed = nullptr);

}  // namespace pdv
