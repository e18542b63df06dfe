#pragma once

// Test creations of the automation objects, linked in place of the program's
// (platform/regex/reg_exp_creation_pcre2.cpp, platform/text/text_stream_creation.cpp):
// they create the same objects, except while a refusal below lives, when
// creation fails as if the object were not registered. Link the object library
// melvara_test_refusable_reg_exp or melvara_test_refusable_text_stream.

namespace melvara::doubles {

// While one lives, CreateRegExp gives null on every thread.
class RegExpCreationRefused {
  public:
    RegExpCreationRefused();
    ~RegExpCreationRefused();
    RegExpCreationRefused(const RegExpCreationRefused&) = delete;
    RegExpCreationRefused& operator=(const RegExpCreationRefused&) = delete;
};

// While one lives, CreateTextStream gives null on every thread.
class TextStreamCreationRefused {
  public:
    TextStreamCreationRefused();
    ~TextStreamCreationRefused();
    TextStreamCreationRefused(const TextStreamCreationRefused&) = delete;
    TextStreamCreationRefused& operator=(const TextStreamCreationRefused&) = delete;
};

}  // namespace melvara::doubles
