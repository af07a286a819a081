#include "update/update_settings.h"

#include <mutex>

namespace {

struct Store {
    std::mutex mutex;
    UpdateSettings settings;
};

// Never destroyed: a worker abandoned at exit may still read it.
Store &GetStore() {
    static Store *store = new Store;
    return *store;
}

}  // namespace

UpdateSettings GetUpdateSettings() {
    std::lock_guard<std::mutex> guard(GetStore().mutex);
    return GetStore().settings;
}

void SetUpdateSettings(const UpdateSettings &settings) {
    std::lock_guard<std::mutex> guard(GetStore().mutex);
    GetStore().settings = settings;
}
