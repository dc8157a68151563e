# Writes the file INPUT as the C header OUTPUT that defines the string NAME holding its bytes, for a
# program to carry the file within it:
#   cmake -DINPUT=FILE -DNAME=NAME -DOUTPUT=HEADER -P embed.cmake
# Every byte is a \x escape, so that no text of the file can end the string or the line early, and
# the string is cut in lines of 64 bytes.
file(READ ${INPUT} bytes HEX)
string(REPEAT "[0-9a-f]" 128 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n" bytes "${bytes}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${bytes}")
string(REGEX REPLACE "\n$" "" bytes "${bytes}")
string(REPLACE "\n" "\"\n    \"" bytes "${bytes}")
file(WRITE ${OUTPUT} "// ${INPUT}, embedded by cmake/embed.cmake.\n#pragma once\n\nconst char ${NAME}[] =\n    \"${bytes}\";\n")
