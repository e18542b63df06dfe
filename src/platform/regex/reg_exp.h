#pragma once

// Stand-in for the "VBScript.RegExp" automation object: a regular expression in
// that object's dialect, run over UTF-16 text. Offsets are in UTF-16 units.
// Dialect: lazy repetition, \w as [A-Za-z0-9_], bracket expressions, capturing
// groups; a line ends at "\r", "\n" or "\r\n": the dot matches neither "\r" nor
// "\n", and with Multiline the anchors match at every line end ("$" before
// the "\r" of "\r\n"); without it "$" matches only at the very end. The
// Windows backend is the system's object itself; the caller initialises COM.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace melvara::platform {

// The groups of one match ("SubMatches"), seen in the collection that holds
// them. A group that did not take part in the match has the empty text, as the
// automation object reports it.
class SubMatches {
  public:
    int Count() const { return count_; }
    // 0-based; nullopt when there is no such group.
    std::optional<std::u16string_view> Item(int index) const;

  private:
    friend class Match;
    SubMatches(std::u16string_view groups, const std::size_t* bounds, int count)
        : groups_(groups), bounds_(bounds), count_(count) {}

    std::u16string_view groups_;
    const std::size_t* bounds_;
    int count_;
};

// One match: its text, its 0-based offset in the subject and its groups. Its
// texts are views into the collection, valid while the collection lives.
class Match {
  public:
    std::u16string_view Value() const;
    int FirstIndex() const { return static_cast<int>(bounds_[0]); }
    SubMatches GetSubMatches() const { return {groups_, bounds_ + 2, groupCount_}; }

  private:
    friend class MatchCollection;
    Match(std::u16string_view subject, std::u16string_view groups, const std::size_t* bounds,
          int groupCount)
        : subject_(subject), groups_(groups), bounds_(bounds), groupCount_(groupCount) {}

    std::u16string_view subject_;
    std::u16string_view groups_;
    const std::size_t* bounds_;
    int groupCount_;
};

// What "Execute" returns: every match, in order. It keeps the searched text and
// only the bounds of each match and group, so that a page of many matches
// costs little beyond the page itself. Where the engine gives a group's text
// but not its place, the groups' texts are kept one after the other and the
// group bounds are in them.
class MatchCollection {
  public:
    static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

    // bounds: start and end of the whole match, then of each group (kUnset for
    // a group that did not take part), for one match after the other.
    MatchCollection(std::u16string subject, int groupCount, std::vector<std::size_t> bounds);
    // The same, with the bounds of each group in groupTexts instead of subject.
    MatchCollection(std::u16string subject, std::u16string groupTexts, int groupCount,
                    std::vector<std::size_t> bounds);

    int Count() const;
    // 0-based; nullopt when there is no such match.
    std::optional<Match> Item(int index) const;
    // The text that was searched.
    const std::u16string& Subject() const { return subject_; }

  private:
    std::u16string subject_;
    std::u16string groupTexts_;
    bool groupsInSubject_ = true;
    int groupCount_;
    std::vector<std::size_t> bounds_;
};

class RegExp;
std::unique_ptr<RegExp> CreateRegExp();

class RegExp {
  public:
    RegExp();
    ~RegExp();
    RegExp(const RegExp&) = delete;
    RegExp& operator=(const RegExp&) = delete;

    // Properties; a new object has every flag off and an empty pattern.
    bool IgnoreCase() const;
    void SetIgnoreCase(bool value);
    bool Multiline() const;
    void SetMultiline(bool value);
    bool Global() const;
    void SetGlobal(bool value);
    const std::u16string& Pattern() const;
    void SetPattern(std::u16string_view value);

    // Runs the pattern over subject: every match when Global, else the first.
    // The collection keeps subject (a lone surrogate in it becomes U+FFFD).
    // Null when the pattern does not compile or the engine gives up (a match,
    // memory or other limit): a search that did not run to its end has no
    // result, not a part of one.
    std::shared_ptr<const MatchCollection> Execute(std::u16string subject);

    // subject with its matches (all when Global, else the first) replaced by
    // replacement, in which "$1".."$99" stand for a group's text, "$&" for the
    // match, "$`" / "$'" for the text before / after it and "$$" for "$"; any
    // other "$" is literal. nullopt when the pattern does not compile or the
    // engine gives up.
    std::optional<std::u16string> Replace(std::u16string_view subject,
                                          std::u16string_view replacement);

  private:
    friend std::unique_ptr<RegExp> CreateRegExp();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates a "VBScript.RegExp" object; null when creation fails, as it does on a
// thread where COM is not initialised.
std::unique_ptr<RegExp> CreateRegExp();

}  // namespace melvara::platform
