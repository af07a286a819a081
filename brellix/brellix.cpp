#include "brellix/brellix.h"

#include <string>

namespace {

// The library part of the run, between Init and Uninit; true when the file was accepted.
// Everything obtained is released before it returns.
bool HandOver(const char *path, ILibraryHost &host) {
    LibraryApp *app = host.Create();
    if (!app) return false;
    LibraryPlaylist *playlist = app->GetLibraryPlaylist();
    if (!playlist) {
        app->Release();
        return false;
    }
    bool accepted = false;
    if (path) {
        LibraryStatus *status = nullptr;
        accepted = playlist->AddFile(std::string(path), &status);
        // Nobody waits for the import: the status is of no use to us.
        if (status) status->Release();
    }
    playlist->Release();
    app->Release();
    return accepted;
}

}  // namespace

int RunBrellix(int argc, const char *const *argv, ILibraryHost &host) {
    if (argc < 2 || !argv) return kBrellixNoArgument;
    if (!host.Init()) return kBrellixInitFailed;
    const bool accepted = HandOver(argv[1], host);
    host.Uninit();
    return accepted ? kBrellixAccepted : kBrellixFailed;
}
