/*
 * Checks how the site host and the per-song size cap are chosen: the build's value by default,
 * replaced by an environment variable only when that variable holds something acceptable.
 * EnvironmentVariable wraps each case in a scope, so later cases and later tests see the
 * environment as it was before.
 */
#include "app/site_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace melvara::app {
namespace {

// Sets or clears an environment variable for one scope and puts the old value back.
class EnvironmentVariable {
  public:
    // getenv's pointer may not survive a later setenv, so the old value is copied into saved_
    // before Apply overwrites it.
    EnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name_)) {
            saved_ = old;
        }
        Apply(value);
    }
    // Puts the saved value back, or unsets the variable if it did not exist when this object was
    // built.
    ~EnvironmentVariable() { Apply(saved_); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    // These are POSIX calls; an overwrite flag of 1 replaces any value already present.
    void Apply(const std::optional<std::string>& value) const {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(SiteConfig, BuildSettingReachesTheProgram) {
    EXPECT_EQ(BuiltSiteHost(), MELVARA_EXPECTED_SITE_HOST);
}

// An empty variable counts as unset. The playlist address is built from whichever host wins, so
// both results are checked for every case.
TEST(SiteConfig, EnvironmentOverridesTheBuildSettingWhenNotEmpty) {
    const struct {
        std::optional<std::string> variable;
        std::string host;
    } cases[] = {
        {std::nullopt, MELVARA_EXPECTED_SITE_HOST},
        {"", MELVARA_EXPECTED_SITE_HOST},
        {"music.localhost:8443", "music.localhost:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        EnvironmentVariable variable("MELVARA_SITE_HOST", c.variable);
        EXPECT_EQ(SiteHost(), c.host);
        EXPECT_EQ(PlaylistPageAddress(), "https://" + c.host + "/laoge/500shou.htm");
    }
}

// The cap is taken only as plain unsigned decimal digits: no sign, blanks, suffix or exponent. It
// must be above zero and fit in 64 bits. The value 18446744073709551615 is the largest uint64 and
// is accepted. Anything else falls back to 2 << 30, which is 2 GiB.
TEST(SiteConfig, SongSizeCapFromTheEnvironmentOnlyWhenValid) {
    constexpr std::uint64_t kDefault = std::uint64_t{2} << 30;
    const struct {
        std::optional<std::string> variable;
        std::uint64_t cap;
    } cases[] = {
        {std::nullopt, kDefault},
        {"1048576", 1048576},
        {"18446744073709551615", 18446744073709551615u},
        {"", kDefault},
        {"0", kDefault},
        {"-5", kDefault},
        {"+5", kDefault},
        {" 5", kDefault},
        {"5 ", kDefault},
        {"5MB", kDefault},
        {"1e6", kDefault},
        {"18446744073709551616", kDefault},  // one more than fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        EnvironmentVariable variable("MELVARA_MAX_SONG_BYTES", c.variable);
        EXPECT_EQ(MaxSongBytes(), c.cap);
    }
}

}  // namespace
}  // namespace melvara::app
