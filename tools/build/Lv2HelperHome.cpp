// Linked into JUCE's LV2 metadata helper: before its main runs, HOME is moved into the build tree, so that the
// processor it instantiates installs its first-run preset library there and not in the builder's home folder.

#include <cstdlib>
#include <sys/stat.h>

namespace
{
const bool homeRedirected = []
{
    mkdir(ZUNDREL_LV2_HELPER_HOME, 0755);
    return setenv("HOME", ZUNDREL_LV2_HELPER_HOME, 1) == 0;
}();
} // namespace
