# Generates the C++ class of one built-in DSP from its Faust source.
# Called at build time: cmake -DFAUST=... -DDSP=<file.dsp> -DNAME=<dsp name>
#   -DCLASS=<UpperCamel> -DLIBDIR=<folder> -DOUT=<file.cpp> -P faust_gen.cmake
#
# Besides running the compiler this makes two changes to its output:
# - class tables (sine tables and the like) do not depend on the sample rate,
#   so classInit fills them once, under C++'s thread-safe static initialisation,
#   instead of rewriting them on every init while other instances may read them;
# - a factory function for the registry is appended.
foreach(v FAUST DSP NAME CLASS LIBDIR OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "faust_gen.cmake: ${v} not set")
  endif()
endforeach()

set(tmp "${OUT}.faust")
execute_process(
  COMMAND "${FAUST}" -lang cpp -single -ct 1 -ftz 0 -cn "${CLASS}" -ns "fg_${NAME}"
          -I "${LIBDIR}" "${DSP}" -o "${tmp}"
  RESULT_VARIABLE rc
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "faust failed on ${DSP}:\n${err}")
endif()
file(READ "${tmp}" code)
file(REMOVE "${tmp}")

set(marker "\tstatic void classInit(int sample_rate) {")
string(FIND "${code}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "faust_gen.cmake: no classInit in the output for ${DSP}")
endif()
string(REPLACE "${marker}"
"\t// Times the class tables were filled (1 once any instance was initialised).
\tinline static std::atomic<int> tableFills{0};
\tstatic void classInit(int sample_rate) {
\t\tstatic const bool filled = (fillClassTables(sample_rate), true);
\t\t(void)filled;
\t}
\tstatic void fillClassTables(int sample_rate) {
\t\ttableFills.fetch_add(1);"
  code "${code}")

set(prologue "// Generated from ${NAME}.dsp by the Faust compiler. Do not edit.
#include <faust/gui/meta.h>
#include <faust/gui/UI.h>
#include <faust/dsp/dsp.h>
#include <atomic>

")
set(epilogue "
namespace veskdaw::dspgen {
::dsp* create_${NAME}() { return new fg_${NAME}::${CLASS}(); }
int tableFills_${NAME}() { return fg_${NAME}::${CLASS}::tableFills.load(); }
}
")
set(result "${prologue}${code}${epilogue}")
file(WRITE "${OUT}" "${result}")
