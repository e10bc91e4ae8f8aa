# Plain Faust output of one DSP source, for the benchmark's floor: the
# compiler's C++ as it comes, in namespace plain_<name>, plus a factory function.
# cmake -DFAUST=... -DDSP=... -DNAME=... -DLIBDIR=... -DOUT=... -P plain_gen.cmake
execute_process(
  COMMAND "${FAUST}" -lang cpp -cn Plain -ns "plain_${NAME}" -I "${LIBDIR}" "${DSP}" -o "${OUT}.faust"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "faust failed on ${DSP}:\n${err}")
endif()
file(READ "${OUT}.faust" code)
file(REMOVE "${OUT}.faust")
file(WRITE "${OUT}" "#include <faust/gui/meta.h>\n#include <faust/gui/UI.h>\n#include <faust/dsp/dsp.h>\n${code}\n::dsp* plain_create_${NAME}() { return new plain_${NAME}::Plain(); }\n")
