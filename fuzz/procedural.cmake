tovra_fuzzer(procedural ${CMAKE_CURRENT_LIST_DIR}/procedural.cpp tovra_filter_engine)
