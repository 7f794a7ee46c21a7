// Linked into every test program: before any test runs, the user's data
// folder (where backups of a unit are kept) becomes a temporary folder of
// this process, removed again at its end. No test, and no program a test
// starts, can write into the real home. Tests that look at backups set a
// folder of their own on top of this.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct PrivateDataHome {
    std::string folder;

    PrivateDataHome()
    {
        char pattern[] = "/tmp/vizo-test-data-XXXXXX";
        if (!mkdtemp(pattern)) {
            // Better no backups at all than backups in the real home.
            setenv("XDG_DATA_HOME", "/nonexistent/vizo-test-data", 1);
            return;
        }
        folder = pattern;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~PrivateDataHome()
    {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const PrivateDataHome privateDataHome;

}  // namespace
