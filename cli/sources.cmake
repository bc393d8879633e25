# The sources of dorvi-convert, for its native build (cli/CMakeLists.txt) and
# its build for node by emscripten (web/CMakeLists.txt), relative to cli/.
set(DORVI_CLI_SOURCES main.cpp batch.cpp convert.cpp read_file.cpp)
