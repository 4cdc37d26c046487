#pragma once
// Copying and moving a folder tree: the storage folder moves with these when the user picks
// another one. A move copies first and deletes only what it copied, so no file is ever
// lost: a move that cannot copy everything takes its copies back and leaves the source as
// it was.
#include <cstdint>
#include <functional>
#include <string>

// Copies the tree below source into destination (created with its parents when missing).
// A file whose name the destination already holds keeps the destination's file; a file
// that fails to copy is skipped; neither is reported. Each file appears whole under its
// name (it is written under a temporary name first) and keeps its modification time.
// Symbolic links are copied as links, never followed. False when either path is empty, one
// folder is or holds the other, or the source cannot be listed. Throws
// EFileError when the source folder does not exist.
bool CopyDir(const std::string& source, const std::string& destination);

// Moves the tree below source to destination. A destination that does not exist yet on
// the same file system receives the folder by renaming it. Otherwise every entry is copied
// as CopyDir does; only when all of them were copied are the source's files deleted, each
// one that was copied and nothing else, then its emptied folders. When anything could not
// be copied (a name the destination already holds, a failed copy), the copies made are
// removed again, the source stays whole and the answer is false. False also for an empty
// path or when one folder is or holds the other. Throws EFileError when
// the source folder does not exist.
bool MoveDir(const std::string& source, const std::string& destination);

// How a long move reports and is cancelled: asked on the moving thread before each file is
// copied, with the bytes copied so far and the bytes of every file to copy; false cancels.
using TCopyProgress = std::function<bool(uint64_t copiedBytes, uint64_t totalBytes)>;

enum class TMoveResult { Moved, Failed, Cancelled };

// MoveDir with progress: a cancelled move takes its copies back as a failed one does and
// leaves the source whole. Once every file is copied the move is no longer cancelled: it
// deletes the source's files and answers Moved. A move by renaming asks nothing.
TMoveResult MoveDir(const std::string& source, const std::string& destination,
                    const TCopyProgress& progress);
