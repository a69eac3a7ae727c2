/* The ten routines every application links in. The library obtains, copies,
 * clears, compares and releases all memory and strings through them only. */
#ifndef VESKA_T_ROUTINES_H
#define VESKA_T_ROUTINES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Length 0 never touches the pointers, which may then be null. */
void T_memset(void *p, int value, unsigned int len);
void T_memcpy(void *dst, const void *src, unsigned int len);
void T_memmove(void *dst, const void *src, unsigned int len);
int T_memcmp(const void *a, const void *b, unsigned int len);

/* T_malloc(0) yields a valid block. T_realloc(NULL, n) is T_malloc(n); a
 * failing T_realloc releases the old block itself and returns NULL. */
void *T_malloc(unsigned int size);
void *T_realloc(void *p, unsigned int size);
void T_free(void *p);

unsigned int T_strlen(const char *s);
void T_strcpy(char *dst, const char *src);
int T_strcmp(const char *a, const char *b);

#ifdef __cplusplus
}
#endif

#endif
