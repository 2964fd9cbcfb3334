# The PAM module that the password-check tests name in their PAM services (see
# accounts_test_support.h). Needs PELORIN_PAM_LIBRARY from src/platform/accounts/accounts.cmake.
add_library(accounts_test_pam_module MODULE
            ${CMAKE_CURRENT_LIST_DIR}/pam_module/accounts_test_pam_module.cpp)
set_target_properties(accounts_test_pam_module PROPERTIES PREFIX "")
target_compile_options(accounts_test_pam_module PRIVATE -Wall -Wextra)
target_link_libraries(accounts_test_pam_module PRIVATE ${PELORIN_PAM_LIBRARY})
add_dependencies(test_platform accounts_test_pam_module)
target_compile_definitions(test_platform PRIVATE
  PELORIN_TEST_PAM_MODULE="$<TARGET_FILE:accounts_test_pam_module>")
