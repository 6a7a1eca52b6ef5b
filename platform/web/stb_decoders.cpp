// stb's picture and Ogg Vorbis decoders (libstb-dev), compiled once here.
// Pictures reach the decoder only after the shared header check, so only
// PNG and BMP are built in.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>  // Debian ships the whole decoder under this name
