// What the host finds in the library by name: for every top-level type a
// factory, a property-information word and the compatibility data; and the
// library's XML and version resources.
#include "exports/toplevel_types.h"

#define QX_EXPORT extern "C" __attribute__((visibility("default")))

// The factory builds the object on the host heap and hands the host its one
// reference.  When the heap has no room it returns null.
#define QX_TOPLEVEL(NAME, CLASS)                                          \
    QX_EXPORT QX_Type *NAME##Factory()                                    \
    {                                                                     \
        CLASS *object = new CLASS(true);                                  \
        if (object != nullptr)                                            \
            object->AddRef();                                             \
        return object;                                                    \
    }                                                                     \
    static int s_PropertyInfo##NAME;                                      \
    QX_EXPORT int *NAME##PropertyInfo() { return &s_PropertyInfo##NAME; } \
    QX_EXPORT const int _Compatibility##NAME = 6;                         \
    QX_EXPORT const int _JacData##NAME = 22;
#include "exports/toplevel.def"
#undef QX_TOPLEVEL

// Resource "CONTENT"/"XML" (language 0x0809): 99 bytes, CRLF line ends.
QX_EXPORT const char QX_ResourceContentXML[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                               "<DEZEroDERIdeReruzar>\r\n"
                                               "  </Model>\r\n"
                                               "</DEZEroDERIdeReruzar>\r\n";
QX_EXPORT const unsigned int QX_ResourceContentXMLSize = sizeof QX_ResourceContentXML - 1;
static_assert(sizeof QX_ResourceContentXML - 1 == 99, "the XML resource is 99 bytes");

// Version resource.
QX_EXPORT const unsigned short QX_VersionFile[4] = {24, 0, 0, 63};
QX_EXPORT const unsigned short QX_VersionProduct[4] = {24, 0, 0, 0};
QX_EXPORT const unsigned short QX_VersionLanguage = 0x0809;
QX_EXPORT const unsigned short QX_VersionCodePage = 1200;
QX_EXPORT const char QX_VersionFileType[] = "DLL";
