/* expat's build settings for XMLParser.dll (the package's configure step
 * writes this file on other systems). Documents are handed over already
 * decoded to UTF-16, and the callbacks get wide text, as pugixml's
 * wide-character tree takes it (XML_UNICODE_WCHAR_T, set by the build). */
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1

#define BYTEORDER 1234
#define HAVE_MEMMOVE 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
/* The internal subset's declarations, and the accounting that refuses an
 * entity expanding past its bound. */
#define XML_DTD 1
#define XML_NS 1
#define XML_CONTEXT_BYTES 1024

#endif
