// Program entry of Morvane. Command-line arguments are not used.

#include <X11/Xlib.h>

#include "app/app_main.h"

int main() {
    // Before anything else: the render thread and the UI thread share Xlib.
    XInitThreads();
    return RunMorvane();
}
