tovra_fuzzer(update_manifest ${CMAKE_CURRENT_LIST_DIR}/update_manifest.cpp tovra_update)
