/* Quorvane: the plug-in's exported functions, the host application's contract.
 *
 * A host loads the library (Quorvane.dll on 32-bit Windows, libQuorvane.so elsewhere) and finds
 * these four functions by their plain names. They use the C calling convention (__cdecl on
 * Windows) and return a float. What each returns is a constant that only says the call ran:
 * progress and failures are reported as text on standard output, and by which files are left.
 *
 * Texts are NUL-terminated bytes owned by the host, used as they are: no code page is converted
 * and no encoding checked (on Windows a path is read in the process's ANSI code page). A NULL
 * text makes a call do nothing and return its constant. No exception and no signal leaves a call:
 * whatever fails inside, the host's process goes on.
 *
 * C++ programs may use the richer API of <quorvane/split.h>, which these functions stand on. */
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

/* Returns the library's version, 1.0. Reads no argument and does nothing else. */
QUORVANE_API float QUORVANE_CALL Version(void);

/* Makes a layer name safe to use as a file name, in the host's own buffer: each of the nine
 * characters \ / * ? : < > " | becomes '_'; every other byte, and the length, stays. The buffer
 * must be writable up to its NUL; nothing beyond it is read or written, and no memory is taken.
 * Returns 4.0. */
QUORVANE_API float QUORVANE_CALL cleanLayerName(char* name);

/* Creates the file at path, or empties it if it exists (the C library's "w+"), and closes it.
 * Nothing is written or logged. When the file cannot be made (no such folder, no rights, a
 * folder of that name), nothing happens. Returns 0.0. */
QUORVANE_API float QUORVANE_CALL createDatFile(const char* path);

/* Splits the mesh folder + "output.obj" into one OBJ file per occupied UV tile, in the same
 * folder. folder is a prefix: it ends in a path separator ("" is the current folder), and file
 * paths are folder followed directly by a file name. Returns 1.0, whether the split succeeded
 * or not.
 *
 * Tiles. A texture coordinate ("vt" line) (u, v) lies in tile (floor(u), floor(v)): one on a
 * tile line belongs to the tile above it. Tiles 0 to 511 on each axis are handled; a coordinate
 * outside them (negative, 512 and above, infinite, not a number) is in no tile file.
 *
 * Tile files. mode 1.0 names them by UDIM number, "tile_<1001 + u + 10 v>.obj" (a tile with u of
 * 10 or more keeps "tile_u<u>_v<v>.obj", as its number is another tile's); any other mode, NaN
 * included, "tile_u<u>_v<v>.obj". Each is a full copy of the source in which every coordinate
 * line is written anew as "vt U V" with six decimals (halfway cases away from zero, the same in
 * every locale), with (0, 0) for a coordinate outside the file's tile; every other line is
 * copied byte for byte. On Windows every line feed gets a carriage return before it.
 *
 * Messages, on standard output, each flushed as it is written, in this order:
 *   "Opening file:<source path>\n"                        when the source is open;
 *   "texture coordinates outside tiles 0 to 511, in no tile file: <count>\n"
 *                                                         when there are any;
 *   "writing: <tile path>\n"                              for each tile file, by u then v,
 *                                                         before it is written;
 * and at the end, for each failure in the order it happened, with no line feed after it:
 *   "\nCannot open the file: <path>"   the source cannot be opened, or a tile file created;
 *   "\nCannot read the file: <path>"   the source cannot be read, is no regular file (a pipe, a
 *                                      device, a folder: refused at once), or changed (size or
 *                                      modification time) while it was read;
 *   "\nCannot write the file: <path>"  a tile file cannot be written to the end.
 * A failure stops the split: the tile files completed before it stay (they are whole, and
 * match the source as it was read); none after it is written. A host without a console shows no
 * message; a standard output that is closed or a pipe without a reader loses them harmlessly.
 *
 * Complete or absent. Each tile file is written in full under a temporary name in the folder
 * and then renamed over any older file of its name, in one step: a tile file is the older one
 * or the new one, whole, never a mix; a process killed meanwhile leaves no temporary file (see
 * the README for file systems without unnamed files). No tile file replaces the source.
 *
 * Threads. A call may read the source and write the tile files on threads of its own, all ended
 * before it returns; files, messages and failures are the same for any number. By default it
 * takes the machine's cores, at most 8, and one only for every 4 MiB of work (a small mesh
 * stays on the calling thread). The environment variable QUORVANE_THREADS, read at each call,
 * sets the number: a whole number from 1 to 256, where 1 keeps all the work on the calling
 * thread; any other value is ignored. A mesh of 4 MiB or more whose coordinates, sampled at 32
 * places, all lie in one tile is read once, its tile file written as it is scanned.
 *
 * Calls at once. A call keeps nothing between calls, and each call's state is its own: calls
 * on different folders may run at once on different threads. On one folder at once, each tile
 * file ends as one call's whole file.
 *
 * Memory: 1 MiB of source buffer for each thread and 64 KiB for each tile file open, at most 64
 * tile files at once (more tiles take more passes over the source); never the mesh itself.
 * Running out of memory fails the call as a source that cannot be read. */
QUORVANE_API float QUORVANE_CALL processUvTiles(const char* folder, double mode);

#ifdef __cplusplus
}
#endif

#endif
