tovra_fuzzer(resources ${CMAKE_CURRENT_LIST_DIR}/resources.cpp tovra_filter_engine)
