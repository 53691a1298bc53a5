tovra_fuzzer(messages ${CMAKE_CURRENT_LIST_DIR}/messages.cpp tovra_app GTest::gtest)
target_sources(fuzz_messages PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/app_fixture.cpp)
