// A module of another build, under the FFmpeg module's file name: it offers a table of another
// interface version, or (built with KV_FAKE_UNVERSIONED) no version at all, as the modules of
// builds before the version was asked did.
extern "C" {

#ifndef KV_FAKE_UNVERSIONED
__attribute__((visibility("default"))) int kelvarion_ffmpeg_interface_version()
{
    return 999;
}
#endif

// Never to be called: the version is asked first and refuses the module.
__attribute__((visibility("default"))) const void *kelvarion_ffmpeg_module()
{
    __builtin_trap();
}
}
