// The plain file work under the settings file: reading a file whole,
// following the links that lead to it, and the steps of replacing it at once
// (a temporary file written through, renamed over it, the folder synced).
// POSIX calls, not wx: wx would put its own error boxes on the screen.
#pragma once

#include <sys/types.h>

#include <string>

namespace settings::disk {

// A file read whole. `read` is true for a file read and for one that is not
// there (then `exists` is false); `error` says why it is false.
struct FileRead {
    bool read = false;
    bool exists = false;
    mode_t mode = 0;
    int error = 0;
    std::string bytes;
};
FileRead ReadWholeFile(const std::string& path);

bool WriteAll(int fd, const char* data, size_t size);

// The folder that holds `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// Follows a chain of symbolic links to the file it ends at, which need not
// exist yet: the file is written there, so that a link put in place by a
// dotfile manager stays a link. A relative link is read from the folder that
// holds it. Fails with ELOOP on a circle, as the system does.
bool ResolveLinks(const std::string& path, std::string* target, int* error);

// The rename is only lasting once the folder that holds it is on disk too.
void SyncFolder(const std::string& folder);

// Keeps the file as <target>.bad. A second name for the same file, not a
// rename, so that the settings file stays in place until the new one
// replaces it; a file system without hard links gets the rename. When the
// name is there already, another copy of the program has just kept it.
// Returns 0, or why the file could not be kept.
int KeepBadCopy(const std::string& target);

// A file its owner may not write is a locked configuration (kiosk operators
// lock the sites that way). The mode bits decide, not access(): root may
// write any file and would replace it.
bool LockedMode(mode_t mode);

// The folder and those above it, made for the owner alone.
bool MakeFolders(const std::string& folder, int* error);

}  // namespace settings::disk
