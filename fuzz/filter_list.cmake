tovra_fuzzer(filter_list ${CMAKE_CURRENT_LIST_DIR}/filter_list.cpp tovra_filter_engine)
