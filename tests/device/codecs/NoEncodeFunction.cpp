// A loadable module without the encode function: what the loader meets when another library (or
// one of an older version of the call) sits at the module's path.

extern "C" __attribute__((visibility("default"))) int qv_codecs_other(int value)
{
    return value + 1;
}
