#pragma once
// Folder listing in a fixed order, so what a scan finds does not depend on
// the order in which the file system hands out its entries.
#include "core/os/os_file.h"

namespace tavik::os {

// Visits the entries of path except "." and "..", sorted by name ignoring
// case, then by bytes; false with *error when the folder cannot be opened.
// Entries are never opened (a FIFO lists as Other and cannot block).
bool ListFolderSorted(const char* path, FolderVisitor visit, void* user, s32* error);

}  // namespace tavik::os
