// Wraps libjpeg's header for the Windows build. The framework includes <jpeglib.h> inside a namespace
// of its own and then names that namespace's `boolean`; on Windows, jmorecfg.h leaves `boolean` to
// the system's rpcndr.h, whose typedef is global, so the namespace has none. This adds it.
#include_next <jpeglib.h>

#ifdef _WIN32
typedef ::boolean boolean;
#endif
