tovra_fuzzer(update_pending ${CMAKE_CURRENT_LIST_DIR}/update_pending.cpp tovra_update)
