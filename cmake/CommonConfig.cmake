# Compile flags, warnings and Qt defines shared by every target of the project.
add_library(brindle_common INTERFACE)
target_compile_options(brindle_common INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 at -O2 reports std::optional<QString> copies as maybe-uninitialized (a known false positive;
# still seen in tests/common/dialog_answerer.cpp). clang-tidy reads this GCC-only flag from
# compile_commands.json, so `./build.sh tidy` passes -Wno-unknown-warning-option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(brindle_common INTERFACE -Wno-maybe-uninitialized)
endif()
target_compile_definitions(brindle_common INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_DISABLE_DEPRECATED_BEFORE=0x060000
    BRINDLE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    BRINDLE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    BRINDLE_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    BRINDLE_VERSION_STRING="${PROJECT_VERSION}"
    BRINDLE_APP_ID="${BRINDLE_APP_ID}")
if(BRINDLE_WERROR)
    target_compile_options(brindle_common INTERFACE -Werror)
endif()
if(BRINDLE_SANITIZE)
    target_compile_options(brindle_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
    target_link_options(brindle_common INTERFACE -fsanitize=address,undefined)
endif()
# The engine's second thread (write-ahead, decode-ahead) is checked for data races under
# ThreadSanitizer; it cannot be combined with AddressSanitizer, so it is a build of its own.
if(BRINDLE_TSAN)
    target_compile_options(brindle_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(brindle_common INTERFACE -fsanitize=thread)
endif()
# The fuzz build instruments every library for libFuzzer's coverage feedback; only the harnesses
# link libFuzzer itself (-fsanitize=fuzzer, tests/fuzz/CMakeLists.txt).
if(BRINDLE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "BRINDLE_FUZZ needs clang (libFuzzer ships with it): use the \"fuzz\" preset")
    endif()
    target_compile_options(brindle_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                   -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(brindle_common INTERFACE -fsanitize=address,undefined)
endif()
