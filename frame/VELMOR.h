/* VELMOR.dll: file services behind one flat C interface.
 *
 * Hosts load the library at run time and resolve each export by its name with
 * one leading underscore, or by its ordinal:
 *
 *     HMODULE lib = LoadLibraryA("C:\\path\\to\\VELMOR.dll");
 *     PFN_CVELMOR_add add = (PFN_CVELMOR_add)GetProcAddress(lib, "_CVELMOR_add");
 *
 * Every export uses the C calling convention and writes one trace line
 * ("In CVELMOR_<name>\n") to the debugger output first. Strings are narrow
 * and NUL-terminated, in the ANSI code page by default or in UTF-8 once the
 * host asks for it (CVELMOR_SetTextCodePage); the library keeps no pointer a
 * host passed. A text cut to a buffer's size is cut between two characters.
 * Calls may come from any thread at once, and from the progress callback:
 * no call waits for another's long work, callback or dialog, each sees the
 * set whole, and statuses are each thread's own (HOSTS.txt, Threads). An
 * index counts from 0; an invalid one writes nothing and returns 0. */
#ifndef VELMOR_H
#define VELMOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELMOR_CALL __cdecl

/* @1  Appends a record for path: the path as given, with the date, time and
 *     size of the first ordinary file it matches exactly as written (zeros
 *     when none). Dates outside 1980 to 2107 are held to those ends. */
void VELMOR_CALL CVELMOR_add(const char* path);
typedef void(VELMOR_CALL* PFN_CVELMOR_add)(const char* path);

/* @2  Appends one record per ordinary file that pattern (wildcards * and ? in
 *     its last component) matches, in the order of the directory search. Each
 *     is named by the pattern's text up to its last backslash followed by the
 *     file's name (in the default mode, its short 8.3 name when the ANSI code
 *     page cannot hold the long one whole; a file with neither is left out,
 *     see CVELMOR_FindLastSkipped). Hidden and system files and directories are left out.
 *     The pattern is taken exactly as written: "report." is not "report",
 *     and folders of any depth are searched. Dates as for CVELMOR_add. */
void VELMOR_CALL CVELMOR_find(const char* pattern);
typedef void(VELMOR_CALL* PFN_CVELMOR_find)(const char* pattern);

/* @3  Copies a file, replacing an existing target. The copy is written
 *     beside the target and takes its place only when whole: on failure (a
 *     full disk, a missing source) the target stays as it was. Nonzero when
 *     the copy was made, 0 otherwise (also for a null path, and for a
 *     read-only target, a folder, a target another program holds open and
 *     a target whose name Windows reserves, which are left alone).
 *     CVELMOR_LastFailure tells why. */
int VELMOR_CALL CVELMOR_copy(const char* existing, const char* target);
typedef int(VELMOR_CALL* PFN_CVELMOR_copy)(const char* existing, const char* target);

/* @4  Shows the open-file dialog (multiple selection, dozens of names) and
 *     adds each file the user selects whose full path is shorter than
 *     MAX_PATH bytes in the host's code page (any length in the UTF-8 mode;
 *     a name the code page cannot hold as its short name); an initial folder that leaves no room within MAX_PATH for a
 *     separator and a name (258 characters or more) is left out, and the
 *     dialog opens where the system chooses. filter is in the dialog's form (pairs of NUL-terminated
 *     strings, an extra NUL at the end); either argument may be null. Nothing
 *     is added when the user cancels. Blocks the calling thread until the
 *     dialog closes; other threads' calls go on meanwhile, and the selection
 *     joins the set when it closes. */
void VELMOR_CALL CVELMOR_explorer(const char* filter, const char* initialDir);
typedef void(VELMOR_CALL* PFN_CVELMOR_explorer)(const char* filter, const char* initialDir);

/* @5  Empties the file set. */
void VELMOR_CALL CVELMOR_clearFiles(void);
typedef void(VELMOR_CALL* PFN_CVELMOR_clearFiles)(void);

/* @6  Orders the set newest first (by date, then time); records with equal
 *     dates and times keep their order. */
void VELMOR_CALL CVELMOR_UnChronoSort(void);
typedef void(VELMOR_CALL* PFN_CVELMOR_UnChronoSort)(void);

/* @7  Writes every record's file into a new zip archive at archivePath (a file
 *     of that name is replaced): one deflated entry per record, read from the
 *     file of exactly that name, and named by its path without its root
 *     ("C:\\", a share's "\\\\", a drive-relative "Z:"), with "." and ".."
 *     applied and never above the top, and "/" between levels
 *     ("C:\\logs\\a.txt" becomes "logs/a.txt"; a short 8.3 level is stored
 *     under its long name; a name with characters above 127 in UTF-8,
 *     flagged so, the entry made by NTFS), stamped with the file's
 *     local last-write time (1980-01-01 when unknown, clamped to 1980-2107);
 *     archive comment " ". Any size: zip64 where it is needed. The archive is
 *     written beside the target and replaces it only when complete; on any
 *     failure (full disk, read-only target, ...) the target stays as it was.
 *     A file that cannot be read becomes an empty entry. Needs ZLIB.DLL next
 *     to VELMOR.dll; without it nothing is written. The outcome, and each
 *     file that was not read whole, is told by CVELMOR_ZipLastStatus and
 *     CVELMOR_ZipLastProblem; CVELMOR_SetZipProgress and CVELMOR_SetZipTest
 *     set what later calls do besides. */
void VELMOR_CALL CVELMOR_zipFile(const char* archivePath);
typedef void(VELMOR_CALL* PFN_CVELMOR_zipFile)(const char* archivePath);

/* @8  Number of records in the set. */
int VELMOR_CALL CVELMOR_getNbFiles(void);
typedef int(VELMOR_CALL* PFN_CVELMOR_getNbFiles)(void);

/* @9  Copies the path of record index, with its NUL, into buffer, which must
 *     hold the longest path put into the set plus one byte (in the host's
 *     code page: a character may take two bytes in a double-byte code page,
 *     four in UTF-8). CVELMOR_getFullNameSized takes the buffer's size. */
void VELMOR_CALL CVELMOR_getFullName(char* buffer, int index);
typedef void(VELMOR_CALL* PFN_CVELMOR_getFullName)(char* buffer, int index);

/* @10 Writes the date of record index as "DD/MM/YYYY HH:MM:SS" (19 characters
 *     and a NUL: buffer holds at least 20 bytes). */
void VELMOR_CALL CVELMOR_getDate(char* buffer, int index);
typedef void(VELMOR_CALL* PFN_CVELMOR_getDate)(char* buffer, int index);

/* @11 Size in bytes of record index, or 0 for an invalid index: the low 32
 *     bits of the size (CVELMOR_getSize64 gives all of it). */
int VELMOR_CALL CVELMOR_getSize(int index);
typedef int(VELMOR_CALL* PFN_CVELMOR_getSize)(int index);

/* @12 Evaluates an XPath query on the XML file of record index, through
 *     XMLParser.dll: a and b go to its API_XPath_GetString unchanged (with our
 *     XMLParser.dll: a is the expression as NUL-terminated text, b points to
 *     an XPathStringResult, see XMLParser.h). The file is opened on the first
 *     query and kept open for the next ones on the same path; a node selected
 *     with CVELMOR_XPathSetNode stays the position of later queries on it.
 *     1 on success, else 0; also 1 for a whole text in which characters the
 *     ANSI code page lacks became '?' (CVELMOR_XPathLastStatus gives
 *     XPATH_LOSSY then). XMLParser.dll is loaded from VELMOR.dll's own
 *     folder on the first query. */
int VELMOR_CALL CVELMOR_XPathGetString(intptr_t a, intptr_t b, int index);
typedef int(VELMOR_CALL* PFN_CVELMOR_XPathGetString)(intptr_t a, intptr_t b, int index);

/* @13 Selects a node for later queries on the same file: a goes to
 *     API_XPath_GetNode unchanged (with our XMLParser.dll, the expression).
 *     1 when a node was selected, else 0 (the position stays). */
int VELMOR_CALL CVELMOR_XPathSetNode(intptr_t a, int index);
typedef int(VELMOR_CALL* PFN_CVELMOR_XPathSetNode)(intptr_t a, int index);

/* @14 GetShortPathNameA: the short path's length on success, the size needed
 *     (NUL included) when length is too small, 0 on failure or a null pointer.
 *     CVELMOR_LastFailure tells why (a buffer too small counts as failed). */
unsigned long VELMOR_CALL CVELMOR_GetShortPathName(const char* longPath, char* shortPath,
                                                   unsigned long length);
typedef unsigned long(VELMOR_CALL* PFN_CVELMOR_GetShortPathName)(const char* longPath,
                                                                 char* shortPath,
                                                                 unsigned long length);

/* @15 The short path of longPath into shortPath: 0 converted, 1 a null pointer
 *     ("function paramters error"), 3 the system could not convert it
 *     ("conversion error"), 4 the buffer is too small ("output buffer is too
 *     small"); each failure writes its line to the debugger output, and
 *     CVELMOR_LastFailure tells its cause. */
int VELMOR_CALL CVELMOR_ConvertLongNameIntoShortName(const char* longPath, char* shortPath,
                                                     unsigned long length);
typedef int(VELMOR_CALL* PFN_CVELMOR_ConvertLongNameIntoShortName)(const char* longPath,
                                                                   char* shortPath,
                                                                   unsigned long length);

/* @16 Opens file (a document or program) with its default action; parameters
 *     may be null. show 0 starts it hidden, any other value shown. 1 when the
 *     shell reports success, else 0 (also, without calling the shell, for a
 *     file of MAX_PATH characters or more or a command line over 32,767).
 *     CVELMOR_LastFailure tells why. */
int VELMOR_CALL CVELMOR_ShellExecute(const char* file, const char* parameters, int show);
typedef int(VELMOR_CALL* PFN_CVELMOR_ShellExecute)(const char* file, const char* parameters,
                                                   int show);

/* @17 Creates every missing directory of path, top down, from the level below
 *     its drive root (a relative path from its first level). 1 when the whole
 *     path is a directory afterwards (a level made meanwhile by someone else
 *     counts); 0 for an empty, null or network path, for a level whose name
 *     Windows reserves (NUL, COM1, "logs.": nothing is made), at a level that
 *     is a file or a hidden folder, and at the first level that can neither
 *     be found nor created (levels made before it stay). CVELMOR_LastFailure
 *     names the level and the cause. */
int VELMOR_CALL CVELMOR_CreateDirectories(const char* path);
typedef int(VELMOR_CALL* PFN_CVELMOR_CreateDirectories)(const char* path);

/* @18 Makes sure path exists (an existing file is left untouched; a missing
 *     one is created empty) and writes its short path into shortPath. 1 when
 *     the file exists and its short path was written whole, else 0 (also for
 *     a name Windows reserves, which is not created). CVELMOR_LastFailure
 *     tells why. */
int VELMOR_CALL CVELMOR_CreateFile(const char* path, char* shortPath, unsigned long length);
typedef int(VELMOR_CALL* PFN_CVELMOR_CreateFile)(const char* path, char* shortPath,
                                                 unsigned long length);

/* @24 Why the last XPath query on this thread failed: the status XMLParser.dll
 *     gave the last CVELMOR_XPathGetString, CVELMOR_XPathSetNode or
 *     CVELMOR_XPathSetNamespaces of the calling thread, each of which has its own (XPATH_OK and the other
 *     XPATH_ codes of XMLParser.h), or one of the codes below. A query on a
 *     file that did not open gives the cause of that open: XPATH_UNREADABLE,
 *     XPATH_NOT_WELL_FORMED, XPATH_UNKNOWN_ENCODING,
 *     XPATH_ENTITY_NOT_REPLACED or XPATH_NO_MEMORY (CVELMOR_XPathLastMessage
 *     names the rule broken and where). */
#define VELMOR_XPATH_NO_QUERY 0   /* no query was made since the set was made */
#define VELMOR_XPATH_NO_RECORD -1 /* the index named no record */
#define VELMOR_XPATH_NOT_XML -2   /* the XML library opened no document and gave no cause */
#define VELMOR_XPATH_NO_LIBRARY -3 /* XMLParser.dll is missing beside VELMOR.dll or incomplete */
int VELMOR_CALL CVELMOR_XPathLastStatus(void);
typedef int(VELMOR_CALL* PFN_CVELMOR_XPathLastStatus)(void);

/* @25 The outcome of the last zip, test, listing or extraction on this thread
 *     (CVELMOR_zipFile, CVELMOR_testZip, CVELMOR_listZip or CVELMOR_unzipFile,
 *     each of which sets it, whatever its arguments): one of
 *     the codes below, and its sentence in words copied into message, cut to
 *     size bytes with its NUL (message may be null). Each thread has its own,
 *     as it has its own GetLastError. A negative code is a failure: no new
 *     archive took the target's place, and the previous one, if any, is as
 *     it was (but for VELMOR_ZIP_NOTHING_TO_ZIP). A test's sentences speak
 *     of reading ("the archive was read back, and every entry is whole"),
 *     an extraction's of extracting, with how many of the chosen entries are
 *     on the disk ("...; 12 of 12 entries extracted"). */
#define VELMOR_ZIP_NONE 0               /* no zip or test yet */
#define VELMOR_ZIP_WRITTEN 1            /* written (or tested) whole: every file was read whole */
#define VELMOR_ZIP_INCOMPLETE 2         /* written, but some files were not read whole (the problems) */
#define VELMOR_ZIP_NOTHING_TO_ZIP -1    /* the set was empty: the archive holds no entries */
#define VELMOR_ZIP_NO_ZLIB -2           /* ZLIB.DLL is missing or lacks the zip functions */
#define VELMOR_ZIP_NO_FOLDER -3         /* the archive's folder does not exist */
#define VELMOR_ZIP_TARGET_IS_FOLDER -4  /* the archive path names a folder */
#define VELMOR_ZIP_TARGET_READ_ONLY -5  /* the archive is read-only */
#define VELMOR_ZIP_DISK_FULL -6         /* the disk is full */
#define VELMOR_ZIP_WRITE_FAILED -7      /* any other failure to write the archive or put it in place */
#define VELMOR_ZIP_CANCELLED -8         /* the progress callback returned 0 */
#define VELMOR_ZIP_TEST_FAILED -9       /* an entry did not read back whole (the problems name it) */
#define VELMOR_ZIP_TOO_LARGE -10        /* past 2 GiB, and ZLIB.DLL lacks the 64-bit functions */
#define VELMOR_ZIP_NOT_AN_ARCHIVE -11   /* the archive to test is missing or no zip archive */
#define VELMOR_ZIP_NO_UNZIP -12         /* ZLIB.DLL lacks the functions that inflate */
#define VELMOR_ZIP_NO_ARCHIVE_NAMED -13 /* the archive path was null or empty */
#define VELMOR_ZIP_TARGET_IN_USE -14    /* another program holds the archive open: it cannot be replaced */
#define VELMOR_ZIP_RESERVED_NAME -15    /* the archive's name is one Windows reserves (NUL, CON, COM1, LPT1.zip,
                                           a name ending in a dot or a space) */
#define VELMOR_ZIP_BROKEN_DIRECTORY -16 /* a test: the central directory does not match its end record */
#define VELMOR_ZIP_NO_MEMORY -17        /* there was not enough memory to go on */
#define VELMOR_ZIP_FOLDER_NOT_MADE -18  /* an extraction: the target folder could not be made */
#define VELMOR_ZIP_NOTHING_MATCHED -19  /* an extraction: no entry matches the pattern */
#define VELMOR_ZIP_SPLIT_ARCHIVE -20    /* the archive is split across several files (spanned or multi-part) */
#define VELMOR_ZIP_DAMAGED_ARCHIVE -21  /* an update: the archive has damaged entries; it was left as it was */
int VELMOR_CALL CVELMOR_ZipLastStatus(char* message, int size);
typedef int(VELMOR_CALL* PFN_CVELMOR_ZipLastStatus)(char* message, int size);

/* @26 How many files the last zip on this thread could not read whole (or,
 *     after a test, how many entries are damaged or cannot be checked; after
 *     a listing, how many a test or an extraction refuses unread; after an
 *     extraction, how many were refused or not whole). */
int VELMOR_CALL CVELMOR_ZipLastProblemCount(void);
typedef int(VELMOR_CALL* PFN_CVELMOR_ZipLastProblemCount)(void);

/* @27 Problem index of the last zip, test, listing or extraction on this
 *     thread: its path (the entry's name after a test, a listing or an
 *     extraction, control characters shown as \xNN) copied into path, cut
 *     to size bytes with its NUL (path may be null), and its reason below; 0
 *     for an index that names no problem. What could be read of such a file
 *     is stored: an empty entry when nothing was; a file that went on past
 *     the size it had when it was opened is stored up to that size. */
#define VELMOR_ZIP_PROBLEM_CANNOT_OPEN 1  /* another program holds it, or access is denied */
#define VELMOR_ZIP_PROBLEM_IS_FOLDER 2
#define VELMOR_ZIP_PROBLEM_NOT_A_FILE 3   /* a pipe or a device */
#define VELMOR_ZIP_PROBLEM_VANISHED 4     /* it no longer exists */
#define VELMOR_ZIP_PROBLEM_CHANGED_SIZE 5 /* it became shorter, longer or unreadable while it was read */
#define VELMOR_ZIP_PROBLEM_DAMAGED 6      /* a test: its data does not match its CRC or size */
#define VELMOR_ZIP_PROBLEM_ENCRYPTED 7    /* a test: the entry is encrypted, so its data cannot be checked */
#define VELMOR_ZIP_PROBLEM_METHOD 8       /* a test: compressed with another method than store and deflate
                                             (the sentence names it) */
/* An extraction refuses an entry, extracts nothing of it and goes on, for: */
#define VELMOR_ZIP_PROBLEM_ROOT 9         /* a root, drive or share begins its name ("/x", "C:x") */
#define VELMOR_ZIP_PROBLEM_CLIMBS 10      /* ".." levels climb above the target folder */
#define VELMOR_ZIP_PROBLEM_DEVICE 11      /* a level names a device: CON, PRN, AUX, NUL, CONIN$, CONOUT$,
                                             CLOCK$, COM0-9, LPT0-9, COM or LPT with a superscript 1-3 */
#define VELMOR_ZIP_PROBLEM_TRAILING_DOT 12 /* a level ends in a dot or a space */
#define VELMOR_ZIP_PROBLEM_STREAM 13      /* a level holds ":" (an alternate data stream) */
#define VELMOR_ZIP_PROBLEM_FORBIDDEN 14   /* <>"|?*, a control character, or a flagged name not UTF-8 */
#define VELMOR_ZIP_PROBLEM_EXISTS 15      /* a file of its name or 8.3 alias exists, and replace is off */
#define VELMOR_ZIP_PROBLEM_DUPLICATE 16   /* an earlier entry has its name, letter case aside */
#define VELMOR_ZIP_PROBLEM_LINK 17        /* a symbolic link: links are not made */
#define VELMOR_ZIP_PROBLEM_OVERLAPS 18    /* its data overlaps another entry's or the central directory */
#define VELMOR_ZIP_PROBLEM_LONGER 19      /* its data goes on past its declared size */
#define VELMOR_ZIP_PROBLEM_SHORTER 20     /* its data ends before its declared size */
#define VELMOR_ZIP_PROBLEM_WRONG_CRC 21   /* its data does not match its CRC */
#define VELMOR_ZIP_PROBLEM_CANNOT_CREATE 22 /* the system refused the file or a folder of its path */
#define VELMOR_ZIP_PROBLEM_LOCAL_NAME 23  /* its local header names another file than the directory (the
                                             sentence names both) */
#define VELMOR_ZIP_PROBLEM_READ_ONLY 24   /* replace is on, and the file in its place is read-only: it stays */
#define VELMOR_ZIP_PROBLEM_PARTIAL_NAME 25 /* named as this library's partial files are, which are swept */
#define VELMOR_ZIP_PROBLEM_EMPTY_NAME 26
#define VELMOR_ZIP_PROBLEM_TOO_LONG 27    /* a level longer than 255 characters */
#define VELMOR_ZIP_PROBLEM_NO_ROOM 28     /* it declares more bytes than the disk has free */
int VELMOR_CALL CVELMOR_ZipLastProblem(int index, char* path, int size);
typedef int(VELMOR_CALL* PFN_CVELMOR_ZipLastProblem)(int index, char* path, int size);

/* @28 The progress callback of every CVELMOR_zipFile, CVELMOR_testZip and
 *     CVELMOR_unzipFile begun later, on any thread (one already running keeps
 *     the one it began with), with context handed back to it; a null callback
 *     switches it off. It is called on the calling thread: once at the start
 *     with zeros, then at most every 100 ms while data is read, and once at
 *     the end with the totals, before the archive takes the target's place.
 *     bytesDone counts the bytes stored of the files done and what was read
 *     of the current one (at most its listed size); bytesTotal counts the
 *     bytes stored of the files done and the listed sizes of the rest. So
 *     bytesDone never goes down and never passes bytesTotal, and both end at
 *     the bytes stored. With the read-back test (CVELMOR_SetZipTest) the
 *     bytes count twice, once written and once read back, and the last call
 *     comes after the read-back. A test alone counts the entries' sizes. It
 *     may call any export, and may block waiting for another thread that
 *     calls the library; the zip goes on with the set as it stood when the
 *     call began. Returning 0 cancels, within an interval: the target stays
 *     as it was (VELMOR_ZIP_CANCELLED). */
typedef int(VELMOR_CALL* VELMOR_ZIP_PROGRESS)(unsigned long long bytesDone, unsigned long long bytesTotal,
                                             int filesDone, int filesTotal, void* context);
void VELMOR_CALL CVELMOR_SetZipProgress(VELMOR_ZIP_PROGRESS callback, void* context);
typedef void(VELMOR_CALL* PFN_CVELMOR_SetZipProgress)(VELMOR_ZIP_PROGRESS callback, void* context);

/* @29 Size in bytes of record index, all 64 bits; -1 for an invalid index. */
long long VELMOR_CALL CVELMOR_getSize64(int index);
typedef long long(VELMOR_CALL* PFN_CVELMOR_getSize64)(int index);

/* @30 Reads the archive's central directory, checks it against its end
 *     record, judges every entry as CVELMOR_listZip and CVELMOR_unzipFile
 *     judge it (never reading the data of one it refuses), and reads every
 *     other entry back, inflating it (libdeflate, and ZLIB.DLL's inflate
 *     past 32 MiB), checking each one's size and CRC (zip64 entries too)
 *     and stopping at its declared size. An archive without entries is
 *     whole. 1 when all are whole, else 0; CVELMOR_ZipLastStatus tells why
 *     and CVELMOR_ZipLastProblem names each bad entry, with the reason an
 *     extraction gives, and each that cannot be checked (encrypted, or
 *     another method than store and deflate). Reports progress, and takes a
 *     cancel, as CVELMOR_zipFile does; a cancelled test names no problem. */
int VELMOR_CALL CVELMOR_testZip(const char* archivePath);
typedef int(VELMOR_CALL* PFN_CVELMOR_testZip)(const char* archivePath);

/* @31 Nonzero: every later CVELMOR_zipFile reads the new archive back as
 *     CVELMOR_testZip does before it replaces the target, and keeps the old
 *     one when the test fails (VELMOR_ZIP_TEST_FAILED) or is cancelled.
 *     0 switches it off. */
void VELMOR_CALL CVELMOR_SetZipTest(int enabled);
typedef void(VELMOR_CALL* PFN_CVELMOR_SetZipTest)(int enabled);

/* @32 The status CVELMOR_XPathLastStatus gives, and its sentence in words
 *     copied into message, cut to size bytes with its NUL (message may be
 *     null). For a file that did not open, the sentence names the cause and,
 *     where the parser knows it, the line and column: "the document is not
 *     well-formed XML: duplicate attribute (line 1, column 10)". The sentence
 *     is ASCII, at most 255 bytes. */
int VELMOR_CALL CVELMOR_XPathLastMessage(char* message, int size);
typedef int(VELMOR_CALL* PFN_CVELMOR_XPathLastMessage)(char* message, int size);

/* @33 Why the last CVELMOR_copy, CVELMOR_CreateDirectories, CVELMOR_CreateFile,
 *     CVELMOR_GetShortPathName, CVELMOR_ConvertLongNameIntoShortName or
 *     CVELMOR_ShellExecute on the calling thread failed: the system's error
 *     code (ERROR_ of winerror.h; ERROR_INVALID_NAME for a name Windows
 *     reserves, ERROR_INVALID_PARAMETER for a null or empty path), and a
 *     sentence that names the cause and the path, copied into message, cut
 *     to size bytes with its NUL (message may be null): "cannot copy a.txt
 *     to b.txt: the target is read-only". 0 when that call succeeded, or
 *     before any such call on this thread. */
int VELMOR_CALL CVELMOR_LastFailure(char* message, int size);
typedef int(VELMOR_CALL* PFN_CVELMOR_LastFailure)(char* message, int size);

/* @34 The code page of every narrow text in and out of every export, for the
 *     whole process: 0, the process's ANSI code page (the default), or 65001,
 *     UTF-8. In UTF-8 every name is given as it is on disk: none needs a
 *     short 8.3 name, no character becomes '?', and paths of any length work
 *     (they are taken exactly as written). The dialog's filter, folder and
 *     selection, XPath expressions and results, problem paths and sentences
 *     follow it too. Each call takes the mode in force when it begins, for
 *     all its text; set it once, after loading. 1 when
 *     the value was taken; 0 for any other value, which changes nothing. */
int VELMOR_CALL CVELMOR_SetTextCodePage(unsigned codePage);
typedef int(VELMOR_CALL* PFN_CVELMOR_SetTextCodePage)(unsigned codePage);

/* @35 The full name of the record at index, in the host's code page: returns
 *     its length in bytes without the NUL, and writes it with its NUL only
 *     when size is larger than that (buffer may be null when size is 0, to
 *     ask for the length). -1 for an index that names no record. */
int VELMOR_CALL CVELMOR_getFullNameSized(int index, char* buffer, int size);
typedef int(VELMOR_CALL* PFN_CVELMOR_getFullNameSized)(int index, char* buffer, int size);

/* @36 How many names the last CVELMOR_find, CVELMOR_add or CVELMOR_explorer
 *     on the calling thread left out: in the default mode, files whose names
 *     the ANSI code page cannot hold and that have no short name (each is
 *     named in a trace line, in UTF-8). Always 0 in the UTF-8 mode, and for
 *     CVELMOR_add, which records the path as given. */
int VELMOR_CALL CVELMOR_FindLastSkipped(void);
typedef int(VELMOR_CALL* PFN_CVELMOR_FindLastSkipped)(void);

/* @37 Reads the central directory of the archive into the listing, which
 *     stays until the next CVELMOR_listZip (from any thread) or until the
 *     library is unloaded: the number of entries, or a negative VELMOR_ZIP_
 *     status (VELMOR_ZIP_NOT_AN_ARCHIVE, VELMOR_ZIP_BROKEN_DIRECTORY,
 *     VELMOR_ZIP_SPLIT_ARCHIVE, VELMOR_ZIP_NO_ARCHIVE_NAMED), which
 *     CVELMOR_ZipLastStatus then gives, with an empty listing. Names are
 *     read as CVELMOR_unzipFile reads them. Each entry is judged as
 *     CVELMOR_testZip and CVELMOR_unzipFile judge it before they read its
 *     data (its place in the archive, its local header, its data
 *     descriptor, encryption and method): CVELMOR_ZipLastProblem names each
 *     they would refuse, with the same reason. An archive put after other
 *     bytes (a self-extractor) is read past them, and the sentence says how
 *     many. Needs no ZLIB.DLL. */
int VELMOR_CALL CVELMOR_listZip(const char* archivePath);
typedef int(VELMOR_CALL* PFN_CVELMOR_listZip)(const char* archivePath);

/* @38 Entry index of the listing: returns its name's length in bytes in the
 *     host's code page, without the NUL, and writes the name with its NUL
 *     only when size is larger than that; writes the date an extraction
 *     gives its file (from its NTFS, extended-time or old Unix time field,
 *     else its DOS date), in local time, as "DD/MM/YYYY HH:MM:SS" into date
 *     (20 bytes with the NUL) and its
 *     uncompressed size into length. Any of name, date and length may be
 *     null. -1 for an index that names no entry. */
int VELMOR_CALL CVELMOR_getZipEntry(int index, char* name, int size, char* date, long long* length);
typedef int(VELMOR_CALL* PFN_CVELMOR_getZipEntry)(int index, char* name, int size, char* date, long long* length);

/* @39 Extracts the archive's entries into folder (null or empty: the current
 *     folder), which is made when missing, with its folders. pattern null
 *     takes every entry; else wildcards, several separated by "|", over the
 *     entry's name with "/" between levels, letter case aside: "*" matches
 *     any run of characters, "/" too, and "?" one character but "/"
 *     ("*.txt|*.xml", "logs/2004-??-*"). Names are UTF-8 when the entry is flagged so,
 *     else from the Unicode path extra field when its CRC matches the name,
 *     else in the OEM code page (437 when the system has none); files are
 *     made through the wide functions, so a name in any script comes out
 *     exact in both text modes.
 *     Nothing is ever written outside folder, and no entry is renamed: an
 *     entry whose name begins with a root or a drive, climbs above folder,
 *     or holds a level Windows cannot hold as written, a link, an encrypted
 *     entry, one of another method than store and deflate, one refused as
 *     CVELMOR_listZip judges it (its data overlaps another's, its local
 *     header names another file), and an entry whose name an earlier entry
 *     of the extraction took (as a file or a folder) are each refused with
 *     their own VELMOR_ZIP_PROBLEM_ reason, and the rest goes on. What was
 *     there before is kept (VELMOR_ZIP_PROBLEM_EXISTS) unless
 *     CVELMOR_SetUnzipReplace is on; a read-only file or a folder is kept
 *     even then. Each file is written to a partial file beside its target
 *     and takes the target's name only once its size and CRC are right and
 *     its date is set (from the NTFS, extended-time or old Unix extra
 *     field, else the DOS date as local time) with the read-only and hidden
 *     attributes its entry records; nothing inflates past an entry's
 *     declared size. An entry that declares more than the volume has free
 *     is refused alone (VELMOR_ZIP_PROBLEM_NO_ROOM). Entries
 *     are inflated and written on worker threads (VELMOR_ZIP_THREADS, as for
 *     the zip). Returns what CVELMOR_ZipLastStatus then gives:
 *     VELMOR_ZIP_WRITTEN (1) when every chosen entry was extracted whole,
 *     VELMOR_ZIP_INCOMPLETE (2) when some are problems (CVELMOR_ZipLastProblem
 *     names each), or a negative code when the work could not be done:
 *     VELMOR_ZIP_NOT_AN_ARCHIVE, VELMOR_ZIP_BROKEN_DIRECTORY,
 *     VELMOR_ZIP_SPLIT_ARCHIVE, VELMOR_ZIP_FOLDER_NOT_MADE, VELMOR_ZIP_NOTHING_MATCHED,
 *     VELMOR_ZIP_DISK_FULL, VELMOR_ZIP_CANCELLED, VELMOR_ZIP_NO_UNZIP (ZLIB.DLL
 *     lacks inflate), VELMOR_ZIP_NO_MEMORY. A full disk or a cancel leaves no
 *     partial file; the files already in place stay, and the sentence says
 *     how many. Progress (CVELMOR_SetZipProgress) counts the declared sizes
 *     of the chosen entries; the last call comes once every file is in
 *     place, and a 0 from it changes nothing. */
int VELMOR_CALL CVELMOR_unzipFile(const char* archivePath, const char* folder, const char* pattern);
typedef int(VELMOR_CALL* PFN_CVELMOR_unzipFile)(const char* archivePath, const char* folder, const char* pattern);

/* @40 Nonzero: later extractions replace an existing file of an entry's name
 *     (through a partial file and a rename, never by destroying it first; a
 *     read-only file (VELMOR_ZIP_PROBLEM_READ_ONLY), a folder or a file
 *     another program holds open is a problem and stays). Never a file the same extraction made. 0 (the default) keeps
 *     every existing file. */
void VELMOR_CALL CVELMOR_SetUnzipReplace(int enabled);
typedef void(VELMOR_CALL* PFN_CVELMOR_SetUnzipReplace)(int enabled);

/* @41 The namespace bindings of every later CVELMOR_XPathGetString and
 *     CVELMOR_XPathSetNode, in the form of MSXML's SelectionNamespaces:
 *     zero or more xmlns:prefix='uri' (or "uri"), separated by white space,
 *     in the host's code page. With bindings, names are tested as XPath 1.0
 *     says: p:x by the namespace p is bound to, x only against names in no
 *     namespace; a prefix of an expression that is not bound gives
 *     XPATH_UNBOUND_PREFIX, and a document that breaks Namespaces in XML 1.0
 *     XPATH_NOT_WELL_FORMED. Null or "" (the default): names are matched as
 *     written. Process-wide; each query reads them as it begins. 1 when the
 *     list was taken; 0 for a malformed one (XPATH_BAD_ARGUMENTS, and
 *     CVELMOR_XPathLastMessage names the fault), which changes nothing. */
int VELMOR_CALL CVELMOR_XPathSetNamespaces(const char* declarations);
typedef int(VELMOR_CALL* PFN_CVELMOR_XPathSetNamespaces)(const char* declarations);

/* @42 What every later CVELMOR_zipFile does with an archive already at its
 *     target. 0 (VELMOR_ZIP_NEW, the default): replaces it with a new
 *     archive of the set. 1 (VELMOR_ZIP_UPDATE): its entries stay in their
 *     order; an entry whose file in the set changed is replaced in its
 *     place, and files it lacks are added after them in the set's order.
 *     2 (VELMOR_ZIP_SYNC): it ends holding exactly the set, in the set's
 *     order; entries of no file of the set are dropped. A file is unchanged
 *     when its entry has its name, its size and its last-write time (to the
 *     100 ns when the entry holds an NTFS time, else to the DOS date's two
 *     seconds); an unchanged entry is copied as its bytes (local header,
 *     data, data descriptor, extra fields and method, also of other writers
 *     and encrypted ones), nothing inflated or deflated. A target that is no
 *     readable archive is not replaced (VELMOR_ZIP_NOT_AN_ARCHIVE, and the
 *     other statuses of a directory that cannot be read); one with damaged
 *     entries is refused whole (VELMOR_ZIP_DAMAGED_ARCHIVE, each named as
 *     CVELMOR_testZip names it). The new archive is written and put in place
 *     as any zip is, with progress (copied entries count their size as done),
 *     cancel and the read-back test; the sentence says how many entries were
 *     copied, replaced, added and dropped. Without an archive at the target,
 *     a new one is written. Other values are taken as 0. */
#define VELMOR_ZIP_NEW 0
#define VELMOR_ZIP_UPDATE 1
#define VELMOR_ZIP_SYNC 2
void VELMOR_CALL CVELMOR_SetZipUpdate(int mode);
typedef void(VELMOR_CALL* PFN_CVELMOR_SetZipUpdate)(int mode);

#ifdef __cplusplus
}
#endif

#endif /* VELMOR_H */
