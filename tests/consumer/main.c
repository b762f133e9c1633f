/* Calls the installed library from C, as a host would. Usage: consumer FOLDER_PREFIX */
#include <quorvane.h>
#include <stdio.h>

int main(int argc, char** argv) {
    char name[] = "Head:Detail?2";
    if (argc != 2) return 2;
    if (Version() != 1.0f || cleanLayerName(name) != 4.0f || processUvTiles(argv[1], 1.0) != 1.0f) return 1;
    printf("\ncleaned: %s\n", name);
    return 0;
}
