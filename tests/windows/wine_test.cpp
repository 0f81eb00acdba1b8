// zorqlt_wine_test GROUP [PATH]: one group of checks of ZORQLT.dll under
// Wine. PATH is the Windows path of the DLL (or of the host type library for
// register-host-types). Exit status 0 when every check passed.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "binding/values.h"
#include "check.h"
#include "host_classes.h"
#include "wine_test.h"

namespace {

// One row of the command line: main compares name with the first argument, and needs_path decides
// whether a second one must follow. A group without a path has its run called with an empty
// string.
struct Group {
    const char* name;
    bool needs_path;
    std::function<void(const std::wstring&)> run;
};

// run has one signature, so checks without a parameter are wrapped in a lambda that drops the
// path.
const Group kGroups[] = {
    {"registered", true, wintest::CheckRegistered},
    {"unregistered", false, [](const std::wstring&) { wintest::CheckUnregistered(); }},
    {"kernel-information", true, wintest::CheckKernelInformation},
    {"resources", true, wintest::CheckResources},
    {"register-host-types", true, wintest::RegisterHostTypes},
    {"late-binding", false, [](const std::wstring&) { wintest::CheckLateBinding(); }},
    {"data-model", false, [](const std::wstring&) { wintest::CheckDataModel(); }},
    {"errors", false, [](const std::wstring&) { wintest::CheckErrors(); }},
    {"locals", false, [](const std::wstring&) { wintest::CheckLocalsByReference(); }},
    {"unload", false, [](const std::wstring&) { wintest::CheckUnload(); }},
    {"null-arguments", false, [](const std::wstring&) { wintest::CheckNullArguments(); }},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Group& group : kGroups) {
        // argc is tested first, so argv[1] is not read when no group was given.
        if (argc < 2 || std::strcmp(argv[1], group.name) != 0) continue;
        // Catches both mistakes, "registered" without a path and "errors" with one. Leaving the
        // loop leads to the usage text.
        if (group.needs_path != (argc == 3)) break;
        // COM must be initialised on this thread before the group creates objects.
        hostcom::EnterApartment();
        group.run(group.needs_path ? combind::Widen(argv[2]) : std::wstring());
        std::printf("%s: %s\n", group.name, wintest::Failures() == 0 ? "all checks passed" : "FAILED");
        return wintest::Failures() == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: zorqlt_wine_test GROUP [PATH]; groups:");
    for (const Group& group : kGroups) std::fprintf(stderr, " %s%s", group.name, group.needs_path ? " PATH" : "");
    std::fprintf(stderr, "\n");
    // 2 tells a wrong command line from failed checks, which give 1.
    return 2;
}
