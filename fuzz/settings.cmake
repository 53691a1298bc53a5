tovra_fuzzer(settings ${CMAKE_CURRENT_LIST_DIR}/settings.cpp tovra_settings)
