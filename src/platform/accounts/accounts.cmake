# Operating-system accounts: the password check goes through PAM (libpam0g-dev).
find_library(PELORIN_PAM_LIBRARY pam REQUIRED)
find_path(PELORIN_PAM_INCLUDE_DIR security/pam_appl.h REQUIRED)
target_include_directories(pelorin_platform PRIVATE ${PELORIN_PAM_INCLUDE_DIR})
target_link_libraries(pelorin_platform PUBLIC ${PELORIN_PAM_LIBRARY})

# Under the sanitizers the sanitizer runtime intercepts crypt_r, and it finds the real one only
# when libcrypt is loaded when the program starts. PAM's pam_unix loads libcrypt later, and its
# first password check would jump through a null pointer. Linking libcrypt loads it at start
# (the sanitizer builds link without --as-needed, so the library stays).
if(PELORIN_SANITIZE OR PELORIN_TSAN)
  target_link_libraries(pelorin_platform PUBLIC crypt)
endif()
