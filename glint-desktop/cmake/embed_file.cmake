# Turns a binary file into a C++ source defining a byte array and its size.
# Run at build time: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_file.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {${body}};\n"
  "extern const std::size_t ${NAME}_size = sizeof(${NAME});\n")
