# Writes a C++ file holding every ${DIR}/*.json as a profile: its name (the
# file name without .json) and its text, in name order. ARRAY, COUNT and
# HEADER name the table and the header declaring it (the built-in adapters
# unless given; the fuzz targets also embed the test profiles this way).
if(NOT ARRAY)
  set(ARRAY builtin_adapters)
  set(COUNT builtin_adapter_count)
  set(HEADER sim/builtin_adapters.h)
endif()
file(GLOB files ${DIR}/*.json)
list(SORT files)
set(body "// Generated from ${DIR}/*.json; do not edit.\n#include \"${HEADER}\"\n")
string(APPEND body "namespace sim {\nconst BuiltinAdapter ${ARRAY}[] = {\n")
set(count 0)
foreach(f ${files})
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} text)
  string(APPEND body "{\"${name}\", R\"vcpjson(${text})vcpjson\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "};\nconst int ${COUNT} = ${count};\n}\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
