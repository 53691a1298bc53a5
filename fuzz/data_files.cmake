tovra_fuzzer(data_files ${CMAKE_CURRENT_LIST_DIR}/data_files.cpp tovra_data tovra_app)
