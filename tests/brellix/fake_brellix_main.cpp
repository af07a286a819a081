// The hand-over helper with the test library host: every call it gets goes, one a line, to the
// file named by BRELLIX_TEST_LOG. Built for the tests only; the program in the data folder has
// the system's host.

#include <cstdlib>
#include <fstream>

#include "brellix/brellix.h"
#include "tests/brellix/fake_library_host.h"

int main(int argc, char **argv) {
    FakeLibraryHost host;
    const int code = RunBrellix(argc, argv, host);
    if (const char *path = std::getenv("BRELLIX_TEST_LOG")) {
        std::ofstream log(path, std::ios::app);
        for (const std::string &line : host.log) log << line << '\n';
    }
    return code;
}
