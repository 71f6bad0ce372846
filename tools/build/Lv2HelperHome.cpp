// Linked into JUCE's LV2 metadata helper and the LV2 preset generator: before their main runs, HOME is moved into the
// build tree, so that the processors they instantiate install their first-run preset library there and not in the
// builder's home folder.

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
