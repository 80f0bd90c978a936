/* XMLParser.dll: XPath 1.0 queries on XML files.
 *
 * A handle names an open document or a node selected in one; 0 is never a
 * handle. Queries on a node handle are relative to that node. A node handle
 * takes the place of the handle it was selected from, and keeps the document
 * alive: closing the one handle left frees the document. Handles are
 * checked: one that was never issued or is closed gives XPATH_BAD_HANDLE.
 *
 * Documents may nest to any depth: nothing walks them by recursion, so a
 * query fits in a 1 MB stack. Expressions are parsed and evaluated by
 * recursion, and may hold 1,023 levels: a parenthesis, a minus sign, a step
 * of a path and each operator of a run of +, -, *, div, mod or
 * comparisons take one each, a function call or a predicate two; a
 * run of |, of or or of and is as deep as the two-logarithm of its length,
 * so it may be of any length. More give XPATH_TOO_DEEP.
 *
 * A document is read as XML 1.0 gives it: decoded by its byte order mark or
 * its declared encoding, the entities of its internal subset replaced (to a
 * bound on their expansion; its parameter entities too), CDATA joined to the
 * text beside it, comments and processing instructions kept as nodes (not
 * those of the document type). One that is not well-formed is
 * refused, with the rule it breaks and where. Parsing never loads external
 * entities or DTDs and never touches the network.
 *
 * Without namespace bindings, names are matched as they are written: the
 * name test x:a selects the elements written x:a, whatever namespace x
 * stands for, and a, elements written without a prefix, in a default
 * namespace too. The Ns functions take bindings with the query, and test
 * names as XPath 1.0 does: x:a by the namespace x is bound to, a only
 * against names in no namespace. name(), local-name() and namespace-uri()
 * give what XPath 1.0 gives either way (a namespace declaration is no
 * attribute); the namespace axis gives an element's namespace nodes, the
 * xml one included; id() finds elements by the attributes the internal
 * subset declares of type ID. All functions use the C calling convention
 * and may be called from any thread. */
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
                                   code page lacks became '?' (never in UTF-8) */
/* Why a document was not opened (XPathOpenResult); XPATH_NO_MEMORY too. */
#define XPATH_NOT_WELL_FORMED 10     /* the document breaks a rule of XML 1.0: its reason and place */
#define XPATH_UNKNOWN_ENCODING 11    /* declared in an encoding the system cannot convert */
#define XPATH_ENTITY_NOT_REPLACED 12 /* an entity defined outside the document (never read),
                                        or one that expands past the bound */
#define XPATH_UNREADABLE 13          /* the file cannot be read: missing, a folder, in use */
/* Of a query with namespace bindings (the Ns functions). */
#define XPATH_UNBOUND_PREFIX 14      /* the expression uses a prefix the bindings do not bind */

/* The result record of a string query; the host owns it and its buffer. */
typedef struct XPathStringResult {
    char* buffer;    /* receives the text and a NUL */
    uint32_t size;   /* the buffer's size in bytes, NUL included */
    uint32_t length; /* filled in: the result's full length, without the NUL */
} XPathStringResult;

/* How an open ended. */
typedef struct XPathOpenResult {
    int32_t status;   /* XPATH_OK, or why there is no handle */
    uint32_t line;    /* where the document breaks the rule, from 1; 0 where no place applies */
    uint32_t column;  /* the character in that line, from 1 */
    char reason[128]; /* the cause in English, NUL-terminated ASCII; empty for XPATH_OK */
} XPathOpenResult;

/* Why a query failed, where the status alone says less. */
typedef struct XPathQueryResult {
    int32_t status;   /* the status the query returned */
    uint32_t position; /* the character of the expression (from 1) where it fails; 0 where none applies */
    char reason[128]; /* the cause in English, NUL-terminated ASCII; empty when none is known */
} XPathQueryResult;

/* Parses the file at path (narrow, ANSI code page). Returns its document
 * handle, or 0 when the file cannot be read or is not well-formed XML. */
XMLPARSER_API XPATH_HANDLE XMLPARSER_CALL API_XPath_Open(const char* path);

/* API_XPath_Open that also tells how it ended: result (which may be null)
 * receives XPATH_OK with the handle, else the cause: XPATH_NOT_WELL_FORMED,
 * XPATH_UNKNOWN_ENCODING, XPATH_ENTITY_NOT_REPLACED, XPATH_UNREADABLE,
 * XPATH_NO_MEMORY (the document does not fit in memory) or
 * XPATH_BAD_ARGUMENTS (a null path). */
XMLPARSER_API XPATH_HANDLE XMLPARSER_CALL API_XPath_OpenFile(const char* path, XPathOpenResult* result);

/* Evaluates expression (XPath 1.0, NUL-terminated, in the ANSI code page) at
 * the handle's node and writes its string value as XPath's string() gives it,
 * in the ANSI code page: for a node-set the
 * value of its first node in document order, a number as the shortest
 * decimal that reads back as the same double (NaN, Infinity, -Infinity; never
 * an exponent: 1e23 gives 100000000000000000000000, the shortest digits and
 * zeros up to the point), a boolean as true or false; numbers that string(),
 * concat() and the other functions convert look the same. XPath's string
 * functions count characters (one past U+FFFF is one), whatever the
 * document's encoding. Never writes past result->size bytes; a longer result is cut
 * off with a NUL and reported as XPATH_TRUNCATED, with result->length the
 * size to retry with, less one (in bytes of the ANSI text). An empty
 * node-set gives XPATH_NO_MATCH and
 * an empty text; so does any other failure where the buffer has room. Characters the code page lacks become '?', never a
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

/* The three functions above with their text in codePage: 0, the ANSI code
 * page, as they take it, or 65001, UTF-8, in which no character is lost (a
 * process whose ANSI code page is UTF-8 gets UTF-8 from both). The path,
 * the expression and the result are all in it; a result is never cut inside
 * a character. Any other code page gives XPATH_BAD_ARGUMENTS. */
XMLPARSER_API XPATH_HANDLE XMLPARSER_CALL API_XPath_OpenFileIn(const char* path, uint32_t codePage,
                                                               XPathOpenResult* result);
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_GetStringIn(XPATH_HANDLE handle, const char* expression,
                                                           uint32_t codePage, XPathStringResult* result);
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_GetNodeIn(XPATH_HANDLE handle, const char* expression,
                                                         uint32_t codePage, XPATH_HANDLE* node);

/* API_XPath_GetStringIn and API_XPath_GetNodeIn with namespace bindings:
 * namespaces holds zero or more declarations xmlns:prefix='uri' (or "uri"),
 * separated by white space, in codePage as the expression; null or empty
 * tests names as written, as the functions above do. With bindings, a
 * prefix of the expression that they do not bind gives
 * XPATH_UNBOUND_PREFIX, and a document that breaks Namespaces in XML 1.0
 * (an undeclared prefix, xmlns:p="", xml or xmlns misbound) gives
 * XPATH_NOT_WELL_FORMED; a malformed list gives XPATH_BAD_ARGUMENTS. why
 * (which may be null) receives the status and, for an expression that is
 * not XPath or a list or document refused, the reason and the place. */
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_GetStringNs(XPATH_HANDLE handle, const char* expression,
                                                           uint32_t codePage, const char* namespaces,
                                                           XPathStringResult* result, XPathQueryResult* why);
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_GetNodeNs(XPATH_HANDLE handle, const char* expression,
                                                         uint32_t codePage, const char* namespaces,
                                                         XPATH_HANDLE* node, XPathQueryResult* why);

/* Whether namespaces (in codePage) is a list the Ns functions take:
 * XPATH_OK, else XPATH_BAD_ARGUMENTS with the fault in why. */
XMLPARSER_API int32_t XMLPARSER_CALL API_XPath_CheckNamespaces(const char* namespaces, uint32_t codePage,
                                                               XPathQueryResult* why);

/* Closes a handle; closing an unknown handle does nothing. */
XMLPARSER_API void XMLPARSER_CALL API_XPath_Close(XPATH_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif /* XMLPARSER_H */
