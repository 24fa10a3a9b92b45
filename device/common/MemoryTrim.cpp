/*
 * Releases free heap pages through glibc's malloc_trim, keeping no padding.
 */
#include "QorVistolenDev.h"

#include <malloc.h>

namespace qv {

void trimWorkingSet()
{
    malloc_trim(0);
}

} // namespace qv
