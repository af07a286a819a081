#pragma once
// Collects children nobody waits for any more (a helper started and forgotten, a process object
// reset while its child still runs), so none of them stays behind as a zombie. Any thread.
//
// One thread for the whole process, started on first use and never stopped. SIGCHLD keeps its
// default action: ignoring it would take the exit codes of every other child away.

#include <memory>

#include "platform/child_handle.h"

namespace ChildReaper {

// Reaps `child` as soon as it ends.
void Adopt(std::shared_ptr<ChildHandle> child);

}  // namespace ChildReaper
