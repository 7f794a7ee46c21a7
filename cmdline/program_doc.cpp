#include "cmdline/program_doc.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace cmdline {

int DocsMain(int argc, char** argv, const ProgramDoc& programDoc)
{
    const std::string kind = argc == 3 || argc == 4 ? argv[1] : "";
    ProgramDoc doc = programDoc;
    if (argc == 4) doc.date = argv[3];
    std::string text;
    if (kind == "man")
        text = ManPage(doc);
    else if (kind == "bash")
        text = BashCompletion(doc);
    else if (kind == "zsh")
        text = ZshCompletion(doc);
    else if (kind == "fish")
        text = FishCompletion(doc);
    if (text.empty()) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "docs") << " man|bash|zsh|fish OUT [DATE]\n";
        return 2;
    }
    // Written whole or not at all, so that a failed build leaves no half file
    // that a later build would take as made.
    const std::string out = argv[2];
    const std::string part = out + ".part";
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file || std::rename(part.c_str(), out.c_str()) != 0) {
        std::cerr << argv[0] << ": cannot write " << out << "\n";
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}

}  // namespace cmdline
