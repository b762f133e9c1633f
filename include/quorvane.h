/* Quorvane: the plug-in's exported functions.
 *
 * A host loads the library and finds these four functions by their plain names. Each returns a
 * constant that only says the call ran; progress and failures are reported as text on standard
 * output. Texts are NUL-terminated bytes owned by the host and are used without conversion. */
#ifndef QUORVANE_H
#define QUORVANE_H

#if defined(_WIN32)
#  define QUORVANE_CALL __cdecl
#  if defined(QUORVANE_BUILDING_LIBRARY)
#    define QUORVANE_API __declspec(dllexport)
#  elif defined(QUORVANE_STATIC)
#    define QUORVANE_API
#  else
#    define QUORVANE_API __declspec(dllimport)
#  endif
#else
#  define QUORVANE_CALL
#  define QUORVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 1.0. */
QUORVANE_API float QUORVANE_CALL Version(void);

/* Replaces each of \ / * ? : < > " | in the host's buffer by '_'. Returns 4.0. */
QUORVANE_API float QUORVANE_CALL cleanLayerName(char* name);

/* Creates the file at path, or empties it if it exists. Returns 0.0. */
QUORVANE_API float QUORVANE_CALL createDatFile(const char* path);

/* Splits folder + "output.obj" into one OBJ file per occupied UV tile, in the same folder.
 * folder is a prefix that ends in a path separator. mode 1.0 names the files by UDIM number
 * ("tile_1001.obj"); any other mode names them by tile index ("tile_u0_v0.obj"). Returns 1.0. */
QUORVANE_API float QUORVANE_CALL processUvTiles(const char* folder, double mode);

#ifdef __cplusplus
}
#endif

#endif
