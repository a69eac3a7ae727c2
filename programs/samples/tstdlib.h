/* What the sample programs share: hex dumps, files read in chunks with a
 * look-ahead byte, the samples' surrender function, and random objects
 * seeded from a typed line. The routines print to standard output. */
#ifndef VESKA_PROGRAMS_SAMPLES_TSTDLIB_H
#define VESKA_PROGRAMS_SAMPLES_TSTDLIB_H

#include <stdio.h>

#include "veska.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each byte as "  %02x", a line end after every 8th byte and after the
 * last, then an empty line (length 0 prints the empty line alone). */
void PrintBuf(const unsigned char *buf, unsigned int len);

/* Reads up to maxLen bytes into buf and stores the count. When the count
 * reaches maxLen one more byte is read ahead and pushed back, so a file of
 * whole chunks ends on its last chunk, never on an empty one. At the end
 * of the file *endFlag is 1 and the file has been closed; otherwise it is
 * 0. A read error also closes the file (end flag 1) and answers 1;
 * otherwise 0. */
int GetDataFromFile(FILE *file, unsigned int maxLen, unsigned char *buf, unsigned int *len,
                    int *endFlag);

/* Writes the bytes and flushes them: 0, or 1 when they could not all be
 * written. */
int AppendDataToFile(FILE *file, const unsigned char *data, unsigned int len);

/* The samples' surrender function; never cancels. handle is the address
 * of an int first-call flag: while it is 0 the call prints the local time
 * and "Surrender function ...", then sets it to 1; later calls print " ."
 * at most once a second (one remembered second for the whole program). */
int GeneralSurrenderFunction(void *handle);

/* Prints "Enter a random seed", then reads one line into seed: the buffer
 * is zeroed, takes at most size - 1 typed characters without the line end
 * (the rest of a longer line is read and dropped), and the zero bytes stay
 * after them. 0, or 1 at the end of input. */
int ReadSeedLine(unsigned char *seed, unsigned int size);

/* Creates *random as AI_SHA1Random with the chooser {AM_SHA_RANDOM}, reads
 * a seed line into a buffer of seedSize bytes, prints it as "The random
 * seed in hex" and feeds the whole buffer to the object. On failure prints
 * "Failed to initialize random algorithm.  Status = %i" and answers the
 * status (1 for the end of input or a failed allocation); the caller
 * destroys *random either way. */
int InitializeSeededRandom(VK_ALGORITHM_OBJ *random, unsigned int seedSize);

/* InitializeSeededRandom with the 88-byte seed buffer. */
int InitializeRandomAlgorithm(VK_ALGORITHM_OBJ *random);

/* A sample's exit status: its final status modulo 256 (536 shows as 24),
 * except that a failure whose remainder is 0 (512) exits with 1 rather
 * than pass for success. */
int SampleExitStatus(int status);

#ifdef __cplusplus
}
#endif

#endif
