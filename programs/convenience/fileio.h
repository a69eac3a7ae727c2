/* Whole-file reads and writes for the demos and their convenience file
 * operations. Files are raw bytes; the name "-" writes to standard output.
 * Every failure to open, read or write answers 520, and a line on standard
 * error names the file and the reason. */
#ifndef VESKA_PROGRAMS_FILEIO_H
#define VESKA_PROGRAMS_FILEIO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the whole file into buffer (room maxLen) and stores its length. A
 * file longer than maxLen is refused; one of exactly maxLen is accepted. */
int ReadFile(const char *name, unsigned char *buffer, unsigned int *len, unsigned int maxLen);

/* Writes len bytes as the whole file, or to standard output followed by a
 * newline when name is "-". The file is written beside its target and
 * renamed over it once whole: a failure leaves an existing file as it was. */
int WriteFile(const char *name, const unsigned char *data, unsigned int len);

#ifdef __cplusplus
}
#endif

#endif
