#include "brellix/library_host.h"

namespace {

// No music library on Linux offers an automation server to hand files to, so the server
// "cannot be created", which the helper reports like any other failure on that path.
class NoLibraryServer final : public ILibraryHost {
public:
    bool Init() override { return true; }
    void Uninit() override {}
    LibraryApp *Create() override { return nullptr; }
};

}  // namespace

ILibraryHost &GetSystemLibraryHost() {
    static NoLibraryServer host;
    return host;
}
