/* The URID map and unmap of the small LV2 test hosts: every URI gets the next number, from 1 on, for the life of the
   process. One copy per host program (the state is static). */
#ifndef ZUNDREL_TESTS_URID_MAP_H
#define ZUNDREL_TESTS_URID_MAP_H

#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum
{
    maxUris = 256
};

static char* uris[maxUris];
static uint32_t numUris;

static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    (void)handle;
    for (uint32_t i = 0; i < numUris; ++i)
        if (strcmp(uris[i], uri) == 0)
            return i + 1;
    if (numUris == maxUris)
        return 0;
    uris[numUris] = strdup(uri);
    return ++numUris;
}

static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void)handle;
    return urid >= 1 && urid <= numUris ? uris[urid - 1] : NULL;
}

#endif
