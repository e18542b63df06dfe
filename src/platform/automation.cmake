# melvara_platform_automation: the automation objects the program creates by
# name. On Linux "VBScript.RegExp" runs on PCRE2 (16-bit) and "Adodb.Stream" on
# iconv; on Windows "VBScript.RegExp" is the system's own, through COM, and
# "Adodb.Stream" (whose ReadText wine lacks) is ours, on MultiByteToWideChar.
add_library(melvara_platform_automation STATIC
  regex/reg_exp.cpp text/text_stream.cpp text/text_stream_creation.cpp text/text_stream_labels.cpp)
if(WIN32)
  target_sources(melvara_platform_automation PRIVATE
    regex/reg_exp_win32.cpp text/text_stream_win32.cpp text/latin_tables.cpp)
  target_link_libraries(melvara_platform_automation PRIVATE ole32 oleaut32 uuid)
else()
  pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
  target_sources(melvara_platform_automation PRIVATE
    regex/reg_exp_pcre2.cpp regex/reg_exp_creation_pcre2.cpp text/text_stream_iconv.cpp)
  target_link_libraries(melvara_platform_automation PRIVATE PkgConfig::PCRE2_16)
endif()
target_include_directories(melvara_platform_automation PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(melvara_platform_automation
  PUBLIC melvara_platform_core
  PRIVATE melvara_common)
