// The hand-over helper program: brellix <path>.

#include "brellix/brellix.h"

int main(int argc, char **argv) {
    return RunBrellix(argc, argv, GetSystemLibraryHost());
}
