# byte_array(FILE NAME RESULT SIZE): RESULT is the C++ definition of `const unsigned char
# NAME[]` holding FILE's bytes, 24 to a line, and SIZE their count. Included by the scripts
# that compile images into the program.
function(byte_array file name result size)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes_count "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  set(${result} "const unsigned char ${name}[${bytes_count}] = {\n${bytes}\n};\n" PARENT_SCOPE)
  set(${size} ${bytes_count} PARENT_SCOPE)
endfunction()
