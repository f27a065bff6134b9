# DOVRIK_SANITIZER=address builds everything with AddressSanitizer and UBSan,
# DOVRIK_SANITIZER=thread with ThreadSanitizer.
if(DOVRIK_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(DOVRIK_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT DOVRIK_SANITIZER STREQUAL "")
    message(FATAL_ERROR "DOVRIK_SANITIZER must be empty, 'address' or 'thread'")
endif()
