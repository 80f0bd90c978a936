/* The export list of VELMOR.dll, the one place that names every flat export
 * with its ordinal and signature. Hosts, tests and tools take their tables
 * from it:
 *
 *     #define VELMOR_EXPORT(name, ordinal, result, parameters) ...
 *     VELMOR_EXPORT_LIST(VELMOR_EXPORT)
 *
 * name is the export's name without "CVELMOR_" (paste it, "CVELMOR_##name":
 * a few names are also macros of windows.h); the export table lists it as
 * "_CVELMOR_<name>". VELMOR.h declares each one, and the build checks that
 * every signature here is the one declared there. */
#ifndef VELMOR_EXPORT_LIST_H
#define VELMOR_EXPORT_LIST_H

/* Rows expand back to back with no separator, so the macro passed as X must supply its own
   semicolon or comma: "result CVELMOR_##name parameters;" turns row 3 into "int CVELMOR_copy(const
   char* existing, const char* target);". The parentheses around parameters keep inner commas from
   splitting it into extra arguments. Paste name directly in X: handing it to a second macro first
   expands it, and with windows.h included CreateFile becomes CreateFileA or CreateFileW. Ordinals
   are written out, not counted, and jump from 18 to 24, so don't derive them from row position.
   Expansions using parameters need intptr_t and VELMOR_ZIP_PROGRESS declared. Every row except the
   last needs its trailing backslash. */
#define VELMOR_EXPORT_LIST(X)                                                                    \
    X(add, 1, void, (const char* path))                                                      \
    X(find, 2, void, (const char* pattern))                                                  \
    X(copy, 3, int, (const char* existing, const char* target))                              \
    X(explorer, 4, void, (const char* filter, const char* initialDir))                       \
    X(clearFiles, 5, void, (void))                                                           \
    X(UnChronoSort, 6, void, (void))                                                         \
    X(zipFile, 7, void, (const char* archivePath))                                           \
    X(getNbFiles, 8, int, (void))                                                            \
    X(getFullName, 9, void, (char* buffer, int index))                                       \
    X(getDate, 10, void, (char* buffer, int index))                                          \
    X(getSize, 11, int, (int index))                                                         \
    X(XPathGetString, 12, int, (intptr_t a, intptr_t b, int index))                          \
    X(XPathSetNode, 13, int, (intptr_t a, int index))                                        \
    X(GetShortPathName, 14, unsigned long,                                                   \
      (const char* longPath, char* shortPath, unsigned long length))                         \
    X(ConvertLongNameIntoShortName, 15, int,                                                 \
      (const char* longPath, char* shortPath, unsigned long length))                         \
    X(ShellExecute, 16, int, (const char* file, const char* parameters, int show))           \
    X(CreateDirectories, 17, int, (const char* path))                                        \
    X(CreateFile, 18, int, (const char* path, char* shortPath, unsigned long length))        \
    X(XPathLastStatus, 24, int, (void))                                                      \
    X(ZipLastStatus, 25, int, (char* message, int size))                                     \
    X(ZipLastProblemCount, 26, int, (void))                                                  \
    X(ZipLastProblem, 27, int, (int index, char* path, int size))                            \
    X(SetZipProgress, 28, void, (VELMOR_ZIP_PROGRESS callback, void* context))               \
    X(getSize64, 29, long long, (int index))                                                 \
    X(testZip, 30, int, (const char* archivePath))                                           \
    X(SetZipTest, 31, void, (int enabled))                                                   \
    X(XPathLastMessage, 32, int, (char* message, int size))                                 \
    X(LastFailure, 33, int, (char* message, int size))                                      \
    X(SetTextCodePage, 34, int, (unsigned codePage))                                         \
    X(getFullNameSized, 35, int, (int index, char* buffer, int size))                        \
    X(FindLastSkipped, 36, int, (void))                                                      \
    X(listZip, 37, int, (const char* archivePath))                                           \
    X(getZipEntry, 38, int, (int index, char* name, int size, char* date, long long* length)) \
    X(unzipFile, 39, int, (const char* archivePath, const char* folder, const char* pattern)) \
    X(SetUnzipReplace, 40, void, (int enabled))                                              \
    X(XPathSetNamespaces, 41, int, (const char* declarations))                               \
    X(SetZipUpdate, 42, void, (int mode))

#endif /* VELMOR_EXPORT_LIST_H */
