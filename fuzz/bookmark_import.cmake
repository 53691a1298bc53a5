tovra_fuzzer(bookmark_import ${CMAKE_CURRENT_LIST_DIR}/bookmark_import.cpp tovra_system tovra_data)
