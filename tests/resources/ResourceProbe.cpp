/*
 * Defines resourceProbe, which does nothing but return 1.
 */
#include "ResourceProbe.h"

int resourceProbe()
{
    return 1;
}
