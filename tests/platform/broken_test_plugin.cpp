// A library that looks like a plug-in by its name but exports no registration function.
extern "C" __attribute__((visibility("default"))) int brokenTestPluginMarker()
{
    return 42;
}
