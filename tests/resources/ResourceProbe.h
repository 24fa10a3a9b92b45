#pragma once

// A static library between the resource test and QvResources, as the program's own folders are:
// the test reaches the resource tree only through it.
int resourceProbe();
