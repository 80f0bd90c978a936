/* XMLParser.dll: XPath 1.0 queries on XML files.
 *
 * A handle names an open document or a node selected in one; 0 is never a
 * handle. Queries on a node handle are relative to that node. A node handle
 * takes the place of the handle it was selected from, and keeps the document
 * alive: closing the one handle left frees the document. Handles are
 * checked: one that was never issued or is closed gives XPATH_BAD_HANDLE.
 *
 * Documents may nest to any depth: nothing walks them by recursion, so a
 * query fits in a 1 MB stack. Expressions are parsed by recursion and may
 * nest 1,023 parentheses or 511 calls, predicates or minus signs deep;
 * deeper ones give XPATH_TOO_DEEP.
 *
 * Parsing never loads external entities or DTDs and never touches the
 * network. All functions use the C calling convention and may be called from
 * any thread. */
#ifndef XMLPARSER_H
#define XMLPARSER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef XMLPARSER_BUILD
#define XMLPARSER_API __declspec(dllexport)
#else
#define XMLPARSER_API __declspec(dllimport)
#endif
#define XMLPARSER_CALL __cdecl

typedef uint32_t XPATH_HANDLE;

/* Status of a query. */
#define XPATH_OK 5              /* success */
#define XPATH_NO_MATCH 1        /* the expression selects no node */
#define XPATH_BAD_EXPRESSION 2  /* not an XPath 1.0 expression, or of the wrong type */
#define XPATH_TRUNCATED 3       /* the result did not fit; the buffer holds its start */
#define XPATH_BAD_HANDLE 4      /* the handle was never issued or is closed */
#define XPATH_BAD_ARGUMENTS 6   /* a null pointer where one is needed */
#define XPATH_TOO_DEEP 7        /* the expression nests deeper than the parser allows */
#define XPATH_NO_MEMORY 8       /* not enough memory for the query or its result */
#define XPATH_LOSSY 9           /* the whole text was written, but characters the ANSI
                                   code page lacks became '?' */

/* The result record of a string query; the host owns it and its buffer. */
typedef struct XPathStringResult {
    char* buffer;    /* receives the text and a NUL */
    uint32_t size;   /* the buffer's size in bytes, NUL included */
    uint32_t length; /* filled in: the result's full length, without the NUL */
} XPathStringResult;

/* Parses the file at path (narrow, ANSI code page). Returns its document
 * handle, or 0 when the file cannot be read or is not well-formed XML. */
XMLPARSER_API XPATH_HANDLE XMLPARSER_CALL API_XPath_Open(const char* path);

/* Evaluates expression (XPath 1.0, NUL-terminated, in the ANSI code page) at
 * the handle's node and writes its string value as XPath's string() gives it,
 * in the ANSI code page: for a node-set the
 * value of its first node in document order, a number with the fewest digits
 * that identify it (NaN, Infinity, -Infinity; never an exponent), a boolean
 * as true or false. XPath's string functions count characters, whatever the
 * document's encoding (pugixml detects it: a BOM, UTF-16, a declared one). Never writes past result->size bytes; a longer result is cut
 * off with a NUL and reported as XPATH_TRUNCATED, with result->length the
 * size to retry with, less one (in bytes of the ANSI text). An empty
 * node-set gives XPATH_NO_MATCH and
 * an empty text. Characters the code page lacks become '?', never a
 * look-alike (no best fit), and a whole text that lost any gives
 * XPATH_LOSSY. */
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_GetString(XPATH_HANDLE handle, const char* expression,
                                                         XPathStringResult* result);

/* Selects the first node, in document order, of the node-set that expression
 * gives at the handle's node and stores a new handle for it in *node. On
 * success the new handle takes the place of the one passed in, which is
 * closed; on failure nothing changes. XPATH_NO_MATCH for an empty node-set,
 * XPATH_BAD_EXPRESSION for an expression that gives no node-set. */
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_GetNode(XPATH_HANDLE handle, const char* expression,
                                                       XPATH_HANDLE* node);

/* Closes a handle; closing an unknown handle does nothing. */
XMLPARSER_API void XMLPARSER_CALL API_XPath_Close(XPATH_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif /* XMLPARSER_H */
