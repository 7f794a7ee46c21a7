// Linked into every test program: before any test runs, the user's data
// folder (where backups of a unit are kept) becomes a folder of this
// process under /tmp, removed again at its end; it is made only when a
// backup is kept, so a run that is cut short leaves nothing behind unless
// it kept one. No test, and no program a test starts, can write into the
// real home. Tests that look at backups set a folder of their own on top.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

struct PrivateDataHome {
    std::string folder;

    PrivateDataHome()
    {
        std::random_device random;
        folder = "/tmp/vizo-test-data-" + std::to_string(::getpid()) + "-" + std::to_string(random()) +
                 std::to_string(random());
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~PrivateDataHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const PrivateDataHome privateDataHome;

}  // namespace
