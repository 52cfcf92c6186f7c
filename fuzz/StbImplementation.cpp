// The image and font decoders, compiled from their headers into the fuzz build only: there they
// carry the fuzzers' coverage and the sanitizers' checks, so a fault inside a decoder is found
// like a fault of ours. Every other build links Debian's library instead.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_truetype.h>
