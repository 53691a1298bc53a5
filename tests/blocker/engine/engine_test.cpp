#include "blocker/engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace tovra::blocker {
namespace {

EngineMatcher engine_of(std::string_view list, std::uint8_t permission = 0) {
  ListInput in{list, permission};
  return EngineMatcher(Engine::build(std::span<const ListInput>(&in, 1)));
}

struct MatchCase {
  const char* rules;  // one or more lines
  const char* url;
  const char* source;
  RequestType type;
  bool blocked;
};

// One table for anchors, wildcards, options and their interplay.
const MatchCase kMatchCases[] = {
    // Plain text and anchors.
    {"/banner/ad.", "https://x.com/banner/ad.png", "https://x.com/", RequestType::kImage, true},
    {"/banner/ad.", "https://x.com/banner/adx.png", "https://x.com/", RequestType::kImage, false},
    {"|https://ads.", "https://ads.example.com/a.js", "https://x.com/", RequestType::kScript, true},
    {"|https://ads.", "https://x.com/?u=https://ads.e.com", "https://x.com/", RequestType::kScript, false},
    {".gif|", "https://x.com/pixel.gif", "https://x.com/", RequestType::kImage, true},
    {".gif|", "https://x.com/pixel.gif?x=1", "https://x.com/", RequestType::kImage, false},
    {"||ads.com^", "https://ads.com/x", "https://site.org/", RequestType::kImage, true},
    {"||ads.com^", "https://cdn.ads.com:8080/x", "https://site.org/", RequestType::kImage, true},
    // The host is read as parse_url reads it, on the quick http(s) path and off it.
    {"||ads.com^", "HTTPS://Ads.Com/x", "https://site.org/", RequestType::kImage, true},
    {"||ads.com^", "https://user:pw@ads.com/x", "https://site.org/", RequestType::kImage, true},
    {"||ads.com^", "https://ads.com@other.net/x", "https://site.org/", RequestType::kImage, false},
    {"||ads.com^", "wss://ads.com:443/socket", "https://site.org/", RequestType::kWebsocket, true},
    {"||ads.com^", "https:///ads.com/x", "https://site.org/", RequestType::kImage, false},
    {"||ads.com^$domain=site.org", "https://ads.com/x", "https://me@Site.org:8443/", RequestType::kImage, true},
    {"||ads.com^", "https://badads.com/x", "https://site.org/", RequestType::kImage, false},
    {"||ads.com^", "https://ads.com.evil.net/x", "https://site.org/", RequestType::kImage, false},
    // Host names are split at their dots sixteen characters at a time, and
    // one longer than 64 characters the long way.
    {"||ads.com^", "https://aaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.ads.com/x", "https://site.org/", RequestType::kImage, true},
    {"||ads.com^", "https://aaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.ads.com/x", "https://site.org/", RequestType::kImage, true},
    {"||ads.com^", "https://aaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.xads.com/x", "https://site.org/", RequestType::kImage, false},
    {"||ads.com^", "https://site.org/?r=ads.com", "https://site.org/", RequestType::kImage, false},
    {"||ads.com/track", "https://ads.com/tracker.js", "https://site.org/", RequestType::kScript, true},
    // Separators and wildcards.
    {"||t.com^*/pixel^", "https://t.com/a/b/pixel?x", "https://s.org/", RequestType::kImage, true},
    // After a '*' the first place the next literal appears may not be the one that matches.
    {"||t.com/*ab^", "https://t.com/abc/xab?q", "https://s.org/", RequestType::kImage, true},
    {"||t.com/*ab^", "https://t.com/abc/xabc", "https://s.org/", RequestType::kImage, false},
    {"||t.com/*a*b|", "https://t.com/xaxbxb", "https://s.org/", RequestType::kImage, true},
    {"||t.com^*/pixel^", "https://t.com/a/b/pixel", "https://s.org/", RequestType::kImage, true},
    {"||t.com^*/pixel^", "https://t.com/a/b/pixels", "https://s.org/", RequestType::kImage, false},
    {"/ads/*/banner", "https://x.com/ads/300/250/banner.jpg", "https://x.com/", RequestType::kImage, true},
    {"/ads/*/banner", "https://x.com/ads/banner.jpg", "https://x.com/", RequestType::kImage, false},
    // Rules that end inside a word are found through the word's beginning.
    {"/popup", "https://x.com/popups.js", "https://x.com/", RequestType::kScript, true},
    {"/popup", "https://x.com/a-popup.js", "https://x.com/", RequestType::kScript, false},
    {"||track*.com^", "https://trackers.com/x", "https://s.org/", RequestType::kImage, true},
    {"||track*.com^", "https://mytrackers.com/x", "https://s.org/", RequestType::kImage, false},
    // The bytes beside the indexing word are compared before the rule is read:
    // before it, after it, at the very end of the address and past it.
    {"/a/b/track", "https://x.com/a/b/track", "https://x.com/", RequestType::kImage, true},
    {"/a/b/track", "https://x.com/c/b/track", "https://x.com/", RequestType::kImage, false},
    {"/track.gif?", "https://x.com/track.gif?", "https://x.com/", RequestType::kImage, true},
    {"/track.gif?", "https://x.com/track.gif", "https://x.com/", RequestType::kImage, false},
    {"/track^x|", "https://x.com/track/x", "https://x.com/", RequestType::kImage, true},
    {"/track^x|", "https://x.com/track/", "https://x.com/", RequestType::kImage, false},
    {"/Banner/X$match-case", "https://x.com/Banner/X", "https://x.com/", RequestType::kImage, true},
    {"/Banner/X$match-case", "https://x.com/banner/x", "https://x.com/", RequestType::kImage, false},
    {"/abcdefghijklmnopqrstuvwxyz0123/", "https://x.com/abcdefghijklmnopqrstuvwxyz0123/", "https://x.com/", RequestType::kImage, true},
    {"/abcdefghijklmnopqrstuvwxyz0124/", "https://x.com/abcdefghijklmnopqrstuvwxyz0123/", "https://x.com/", RequestType::kImage, false},
    // Words are keyed by their first and last eight characters: words that
    // share those, and words of nine to fifteen where the two overlap.
    {"/abcdefghijklmnopqrstu^", "https://x.com/abcdefghXXXXXnopqrstu/", "https://x.com/", RequestType::kImage, false},
    {"/abcdefghijkl^", "https://x.com/abcdefghijkl/", "https://x.com/", RequestType::kImage, true},
    {"/abcdefghijkl^", "https://x.com/abcdefghijk/", "https://x.com/", RequestType::kImage, false},
    {"/ads/", "https://x.com/\xc3\xa9/ads/", "https://x.com/", RequestType::kImage, true},
    // A word repeated in the address: every place is a possible start.
    {"|https://a.com/ad/", "https://a.com/x/ad/ad/", "https://s.org/", RequestType::kImage, false},
    {"/ad/banner", "https://a.com/ad/ad/banner", "https://s.org/", RequestType::kImage, true},
    // Regular expressions (case-insensitive unless match-case).
    {"/\\/[0-9a-f]{32}\\.js$/", "https://x.com/0123456789ABCDEF0123456789abcdef.js", "https://x.com/", RequestType::kScript, true},
    {"/\\/[0-9a-f]{32}\\.js$/", "https://x.com/0123456789abcdef.js", "https://x.com/", RequestType::kScript, false},
    {"/\\/[a-z0-9]{4}\\/$/", "https://x.com/abcd/", "https://x.com/", RequestType::kScript, true},
    {"/\\/[a-z0-9]{4}\\/$/", "https://x.com/abcd/x", "https://x.com/", RequestType::kScript, false},
    {"/\\/[A-F0-9]{8}\\.js/", "https://x.com/0a1b2c3d.js", "https://x.com/", RequestType::kScript, true},
    {"/\\/[A-F0-9]{8}\\.js/", "https://x.com/0a1b2c3.js", "https://x.com/", RequestType::kScript, false},
    {"/\\/[A-F0-9]{8}\\.js/$match-case", "https://x.com/0a1b2c3d.js", "https://x.com/", RequestType::kScript, false},
    // An expression's word is found through a group before it that always
    // ends with a separator, present or not, and not through one that may
    // end inside a word.
    {"/^https:\\/\\/(?:[0-9a-z]+\\.){1,2}cfd\\/[a-z]+$/", "https://ab.cd.cfd/xyz", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/(www\\.)?sythe\\.org\\//", "https://sythe.org/x", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/(www\\.)?sythe\\.org\\//", "https://www.sythe.org/x", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/[a-z]*(www\\.)?sythe\\.org\\//", "https://mysythe.org/x", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/(?:[0-9a-z]+)cfd\\//", "https://abcfd/", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/(?:[0-9a-z]+\\.|x)cfd\\//", "https://xcfd/", "https://s.org/", RequestType::kScript, true},
    // Words are read from marks kept 64 characters to a word: words across
    // and at the edges of those, with one-letter words all around, and a
    // word longer than a whole word of marks.
    {"/straddleword^", "https://x.com/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/straddleword/x", "https://x.com/", RequestType::kImage, true},
    {"/edgeword^", "https://x.com/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/edgeword/a/b", "https://x.com/", RequestType::kImage, true},
    // The address's last sixteen characters are read again, overlapping the
    // block before, here across a word of marks.
    {"/lastword^", "https://x.com/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/lastword", "https://x.com/", RequestType::kImage, true},
    {"/edgeword^", "https://x.com/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/edgewor/a/b", "https://x.com/", RequestType::kImage, false},
    {"/wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww^", "https://x.com/a/wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww/b", "https://x.com/", RequestType::kImage, true},
    {"/wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww^", "https://x.com/a/wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww/b", "https://x.com/", RequestType::kImage, false},
    // An expression's literal is looked for sixteen places at a time, then
    // one by one near the end of the address.
    {"/\\/adframe\\/[0-9]+/", "https://x.com/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/adframe/7", "https://x.com/", RequestType::kScript, true},
    {"/\\/adframe\\/[0-9]+/", "https://x.com/adframe/7/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "https://x.com/", RequestType::kScript, true},
    {"/\\/adframe\\/[0-9]+/", "https://x.com/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/adfrxme/7/adfram/7/aaaaaaaaaaaaaaaaaaaaaaa", "https://x.com/", RequestType::kScript, false},
    // Lookaround and back-references, which the fast matcher refuses, as the lists write them.
    {"/\\.cloudfront\\.net\\/(?=[a-z]{0,6}\\d)[a-f0-9]{7}\\.js$/$script,match-case", "https://d1.cloudfront.net/ab1cdef.js", "https://s.org/", RequestType::kScript, true},
    {"/\\.cloudfront\\.net\\/(?=[a-z]{0,6}\\d)[a-f0-9]{7}\\.js$/$script,match-case", "https://d1.cloudfront.net/abcdefa.js", "https://s.org/", RequestType::kScript, false},
    {"/^https?:\\/\\/[a-z]{8,15}\\.top\\/(?!api|team)[a-z]{4,}\\.json$/$xhr", "https://abcdefghi.top/feed.json", "https://s.org/", RequestType::kXmlHttpRequest, true},
    {"/^https?:\\/\\/[a-z]{8,15}\\.top\\/(?!api|team)[a-z]{4,}\\.json$/$xhr", "https://abcdefghi.top/apifeed.json", "https://s.org/", RequestType::kXmlHttpRequest, false},
    {"/^https:\\/\\/[0-9a-z]{7}\\.([0-9a-z]{7})\\.top\\/[0-9a-z]{7}\\?t=\\1&/", "https://abc1234.zzzzzzz.top/qqqqqqq?t=zzzzzzz&c=1", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/[0-9a-z]{7}\\.([0-9a-z]{7})\\.top\\/[0-9a-z]{7}\\?t=\\1&/", "https://abc1234.zzzzzzz.top/qqqqqqq?t=yyyyyyy&c=1", "https://s.org/", RequestType::kScript, false},
    // A backtracking blow-up costs a bounded budget and is no match, never a stall.
    {"/^https:\\/\\/x\\.com\\/(?=a)(a|aa)+$/", "https://x.com/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "https://s.org/", RequestType::kScript, false},
    // An expression that needs a long address is ruled out by length first:
    // a match as long as the whole address, and one character short.
    {"/^https:\\/\\/a\\.co\\/[0-9]{100}$/", "https://a.co/0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789", "https://s.org/", RequestType::kScript, true},
    {"/^https:\\/\\/a\\.co\\/[0-9]{100}$/", "https://a.co/012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678", "https://s.org/", RequestType::kScript, false},
    // A run of characters from a class, looked for at every eighth place:
    // runs that end the address, runs cut short, and a short run before a long one.
    {"/[0-9]{8}/", "https://x.com/a12345678", "https://x.com/", RequestType::kScript, true},
    {"/[0-9]{8}/", "https://x.com/1234-5678-9", "https://x.com/", RequestType::kScript, false},
    {"/[0-9]{8}/", "https://x.com/1234567-12345678x", "https://x.com/", RequestType::kScript, true},
    {"/[0-9]{8}/", "https://x.com/1234567-1234567x", "https://x.com/", RequestType::kScript, false},
    // Rules without a usable word are still found, and still exact; their
    // index entries name a literal the address must hold, looked for
    // thirty-two places at a time: wherever it stands (either half of a
    // turn, or the next turn), and three characters long.
    {"/o/o.gif", "https://x.com/o/o.gif", "https://x.com/", RequestType::kImage, true},
    {"/o/o.gif", "https://x.com/o/p.gif", "https://x.com/", RequestType::kImage, false},
    {"/o/o.gif", "https://x.com/aaaaaaaaaaaaaaa/o/o.gif", "https://x.com/", RequestType::kImage, true},
    {"/o/o.gif", "https://x.com/aaaaaaaaaaaaaaaa/o/o.gif?a", "https://x.com/", RequestType::kImage, true},
    {"/o/o.gif", "https://x.com/aaaaaaaaaaaaaaaa/o/o.gix?a", "https://x.com/", RequestType::kImage, false},
    {"a/b^", "https://x.com/aaaaaaaaaaaaaaaaaaaaaaaaaaa/b/", "https://x.com/", RequestType::kImage, true},
    {"a/b^", "https://x.com/aaaaaaaaaaaaaaaaaaaaaaaaaaa/c/", "https://x.com/", RequestType::kImage, false},
    {"/Track[A-Z]/$match-case", "https://x.com/TrackX", "https://x.com/", RequestType::kScript, true},
    {"/Track[A-Z]/$match-case", "https://x.com/trackx", "https://x.com/", RequestType::kScript, false},
    {"/Banner.$match-case", "https://x.com/banner.png", "https://x.com/", RequestType::kImage, false},
    // Exceptions and $important.
    {"||ads.com^\n@@||ads.com/ok^", "https://ads.com/ok/x", "https://s.org/", RequestType::kImage, false},
    {"||ads.com^$important\n@@||ads.com/ok^", "https://ads.com/ok/x", "https://s.org/", RequestType::kImage, true},
    {"@@||ads.com^", "https://ads.com/x", "https://s.org/", RequestType::kImage, false},
    // Blocking rules and exceptions share one index: an exception alone
    // blocks nothing, and undoes only the requests it names.
    {"@@/okpath/", "https://x.com/okpath/", "https://s.org/", RequestType::kImage, false},
    {"/okpath/\n@@/okpath/$image", "https://x.com/okpath/", "https://s.org/", RequestType::kImage, false},
    {"/okpath/\n@@/okpath/$image", "https://x.com/okpath/", "https://s.org/", RequestType::kScript, true},
    // Party: registrable domains decide.
    {"||cdn.net^$third-party", "https://cdn.net/a", "https://www.site.com/", RequestType::kScript, true},
    {"||cdn.net^$3p", "https://a.cdn.net/a", "https://b.cdn.net/", RequestType::kScript, false},
    {"||cdn.co.uk^$3p", "https://x.cdn.co.uk/a", "https://other.co.uk/", RequestType::kScript, true},
    {"||cdn.net^$first-party", "https://cdn.net/a", "https://www.cdn.net/", RequestType::kScript, true},
    {"||cdn.net^$1p", "https://cdn.net/a", "https://site.com/", RequestType::kScript, false},
    {"||cdn.net^$~third-party", "https://cdn.net/a", "https://site.com/", RequestType::kScript, false},
    {"||cdn.net^$strict3p", "https://cdn.net/a", "https://www.cdn.net/", RequestType::kScript, true},
    // An unknown origin counts as third party; an empty one uses nothing.
    {"||cdn.net^$3p", "https://cdn.net/a", "about:blank", RequestType::kScript, true},
    {"||cdn.net^$3p", "https://cdn.net/a", "", RequestType::kScript, true},
    // Types and their aliases.
    {"||x.com^$script", "https://x.com/a", "https://s.org/", RequestType::kImage, false},
    {"||x.com^$xhr", "https://x.com/a", "https://s.org/", RequestType::kXmlHttpRequest, true},
    {"||x.com^$css", "https://x.com/a", "https://s.org/", RequestType::kStylesheet, true},
    {"||x.com^$frame", "https://x.com/a", "https://s.org/", RequestType::kSubdocument, true},
    {"||x.com^$~image", "https://x.com/a", "https://s.org/", RequestType::kImage, false},
    {"||x.com^$~image", "https://x.com/a", "https://s.org/", RequestType::kFont, true},
    {"||x.com^", "https://x.com/", "https://s.org/", RequestType::kDocument, false},
    {"||x.com^$doc", "https://x.com/", "https://s.org/", RequestType::kDocument, true},
    {"||x.com^$all", "https://x.com/", "https://s.org/", RequestType::kDocument, true},
    {"||x.com^$popup", "https://x.com/a", "https://s.org/", RequestType::kOther, false},
    // A long list of rules for different types is kept one list per type:
    // each type sees its own rules and no other's, a page all of its own.
    {"/adunit/s$script\n/adunit/i$image\n/adunit/f$font\n/adunit/x$xhr\n/adunit/m$image,media", "https://x.com/adunit/i", "https://x.com/", RequestType::kImage, true},
    {"/adunit/s$script\n/adunit/i$image\n/adunit/f$font\n/adunit/x$xhr\n/adunit/m$image,media", "https://x.com/adunit/s", "https://x.com/", RequestType::kImage, false},
    {"/adunit/s$script\n/adunit/i$image\n/adunit/f$font\n/adunit/x$xhr\n/adunit/m$image,media", "https://x.com/adunit/f", "https://x.com/", RequestType::kFont, true},
    {"/adunit/s$script\n/adunit/i$image\n/adunit/f$font\n/adunit/x$xhr\n/adunit/m$image,media", "https://x.com/adunit/m", "https://x.com/", RequestType::kMedia, true},
    {"/adunit/s$script\n/adunit/i$image\n/adunit/f$font\n/adunit/x$xhr\n/adunit/m$image,media", "https://x.com/adunit/m", "https://x.com/", RequestType::kStylesheet, false},
    {"||ads.com^\n@@||good.org^$elemhide\n@@||good.org^$generichide\n@@||good.org^$specifichide\n@@||good.org^$document", "https://ads.com/a", "https://good.org/p", RequestType::kImage, false},
    // $domain / $from with negation, subdomains and entities.
    {"/ad.js$domain=site.com", "https://x.net/ad.js", "https://www.site.com/", RequestType::kScript, true},
    {"/ad.js$domain=site.com", "https://x.net/ad.js", "https://other.com/", RequestType::kScript, false},
    {"/ad.js$domain=site.com|~shop.site.com", "https://x.net/ad.js", "https://shop.site.com/", RequestType::kScript, false},
    {"/ad.js$domain=~site.com", "https://x.net/ad.js", "https://other.com/", RequestType::kScript, true},
    {"/ad.js$from=site.*", "https://x.net/ad.js", "https://www.site.co.uk/", RequestType::kScript, true},
    {"/ad.js$from=site.*", "https://x.net/ad.js", "https://mysite.co.uk/", RequestType::kScript, false},
    {"$script,3p,domain=site.com", "https://x.net/any.js", "https://site.com/", RequestType::kScript, true},
    // $to and $denyallow look at the request host.
    {"*$script,to=evil.com|~ok.evil.com", "https://a.evil.com/x", "https://s.org/", RequestType::kScript, true},
    {"*$script,to=evil.com|~ok.evil.com", "https://ok.evil.com/x", "https://s.org/", RequestType::kScript, false},
    {"*$script,denyallow=cdn.org,domain=s.org", "https://cdn.org/x", "https://s.org/", RequestType::kScript, false},
    {"*$script,denyallow=cdn.org,domain=s.org", "https://t.org/x", "https://s.org/", RequestType::kScript, true},
    // A rule with only common words is found through its request domains.
    {"/\\/[0-9a-f]{8}\\.js/$script,to=com", "https://x.com/0123abcd.js", "https://s.org/", RequestType::kScript, true},
    {"/\\/[0-9a-f]{8}\\.js/$script,to=com", "https://x.net/0123abcd.js", "https://s.org/", RequestType::kScript, false},
    {"/js/x.js$to=cdn.net|~a.cdn.net", "https://b.cdn.net/js/x.js", "https://s.org/", RequestType::kScript, true},
    {"/js/x.js$to=cdn.net|~a.cdn.net", "https://a.cdn.net/js/x.js", "https://s.org/", RequestType::kScript, false},
    // Modifiers that never decide a block, and one that still does.
    {"||x.com^$redirect=noop.js", "https://x.com/a.js", "https://s.org/", RequestType::kScript, true},
    {"||x.com^$redirect-rule=noop.js", "https://x.com/a.js", "https://s.org/", RequestType::kScript, false},
    {"||x.com^$removeparam=utm", "https://x.com/a?utm=1", "https://s.org/", RequestType::kScript, false},
    {"||x.com^$csp=script-src 'none'", "https://x.com/", "https://s.org/", RequestType::kSubdocument, false},
    {"||x.com^\n@@||x.com^$redirect-rule", "https://x.com/a.js", "https://s.org/", RequestType::kScript, true},
    {"||x.com^$unknownoption", "https://x.com/a.js", "https://s.org/", RequestType::kScript, false},
    // $badfilter cancels the rule it names.
    {"||x.com^$script\n||x.com^$script,badfilter", "https://x.com/a", "https://s.org/", RequestType::kScript, false},
    {"||x.com^\n||x.com^$badfilter", "https://x.com/a", "https://s.org/", RequestType::kScript, false},
    // ... however either spells its options: aliases, their order, ~3p as 1p.
    {"||x.com^$frame,3p\n||x.com^$third-party,subdocument,badfilter", "https://x.com/a", "https://s.org/", RequestType::kSubdocument, false},
    {"||x.com^$xhr,domain=s.org\n||x.com^$badfilter,from=s.org,xmlhttprequest", "https://x.com/a", "https://s.org/", RequestType::kXmlHttpRequest, false},
    {"||x.com^$~third-party\n||x.com^$1p,badfilter", "https://x.com/a", "https://x.com/", RequestType::kImage, false},
    // ... and nothing else: another type, or another domain, stays.
    {"||x.com^$frame\n||x.com^$script,badfilter", "https://x.com/a", "https://s.org/", RequestType::kSubdocument, true},
    {"||x.com^$domain=s.org\n||x.com^$domain=t.org,badfilter", "https://x.com/a", "https://s.org/", RequestType::kImage, true},
    // A whole page allowed by $document lets its requests through.
    {"||ads.com^\n@@||good.org^$document", "https://ads.com/a", "https://good.org/p", RequestType::kImage, false},
    {"||ads.com^\n@@||good.org^$document", "https://ads.com/a", "https://bad.org/p", RequestType::kImage, true},
    // Preprocessor blocks as a Chromium-based desktop browser sees them.
    {"!#if env_firefox\n||a.com^\n!#else\n||b.com^\n!#endif", "https://a.com/x", "https://s.org/", RequestType::kImage, false},
    {"!#if env_firefox\n||a.com^\n!#else\n||b.com^\n!#endif", "https://b.com/x", "https://s.org/", RequestType::kImage, true},
    {"!#if env_chromium && !cap_html_filtering\n||c.com^\n!#endif", "https://c.com/x", "https://s.org/", RequestType::kImage, true},
    // Comments, headers and cosmetic lines are not request rules.
    {"! ||a.com^\n[Adblock Plus 2.0]\na.com##.ad", "https://a.com/x", "https://s.org/", RequestType::kImage, false},
};

TEST(EngineMatch, RulesDecideRequestsAsTheSyntaxSays) {
  for (const MatchCase& c : kMatchCases) {
    auto e = engine_of(c.rules);
    Request r{c.url, c.source, c.type};
    EXPECT_EQ(e.matches(r), c.blocked) << c.rules << " | " << c.url << " from " << c.source;
  }
}

TEST(EngineMatch, FrameScriptletLinesAreNeverRequestRules) {
  BuildStats stats;
  ListInput in{"a.com>>##+js(trusted-click-element, button)\na.fi>>,b.com>>##+js(nowoif)\n"
               "a.com>>,b.com##+js(nowoif)\na.com>>,~b.com##+js(nowoif)\n~a.com>>##+js(nowoif)\n", 0};
  Engine::build(std::span<const ListInput>(&in, 1), &stats);
  EXPECT_EQ(stats.network, 0u);
  EXPECT_EQ(stats.scriptlets, 4u);
  EXPECT_EQ(stats.skipped, 1u);  // a site marked for its frames is never negated
}

TEST(EngineMatch, MethodRulesApplyToTheMethodsTheyName) {
  struct Case {
    const char* rules;
    const char* method;
    bool blocked;
  } cases[] = {
      {"||x.com^$method=post", "POST", true},
      {"||x.com^$method=post", "GET", false},
      {"||x.com^$method=post", "", false},  // not known: not the named method
      {"||x.com^$method=~get|~head", "PUT", true},
      {"||x.com^$method=~get|~head", "get", false},
      {"||x.com^\n@@||x.com^$method=get", "GET", false},
      {"||x.com^\n@@||x.com^$method=get", "POST", true},
      {"||x.com^$method=fetch", "POST", false},  // an unknown method: the rule is not read
  };
  for (const Case& c : cases) {
    auto e = engine_of(c.rules);
    EXPECT_EQ(e.matches({"https://x.com/api", "https://s.org/", RequestType::kXmlHttpRequest, c.method}), c.blocked)
        << c.rules << " with " << c.method;
  }
}

TEST(EngineMatch, VerdictsTellImportantAndExceptedApart) {
  auto e = engine_of("||a.com^\n@@||a.com/ok\n||b.com^$important\n@@||b.com^");
  EXPECT_EQ(e.check({"https://a.com/x", "https://s.org/", RequestType::kImage}), Verdict::kBlocked);
  EXPECT_EQ(e.check({"https://a.com/ok", "https://s.org/", RequestType::kImage}), Verdict::kExcepted);
  EXPECT_EQ(e.check({"https://b.com/x", "https://s.org/", RequestType::kImage}), Verdict::kImportant);
  EXPECT_EQ(e.check({"https://c.com/x", "https://s.org/", RequestType::kImage}), Verdict::kNoMatch);
  // Addresses without a host are never matched.
  EXPECT_EQ(e.check({"data:text/plain,a.com", "", RequestType::kImage}), Verdict::kNoMatch);
  EXPECT_EQ(e.check({"", "", RequestType::kImage}), Verdict::kNoMatch);
}

// An address already blocked (here by a host rule, or by a plain rule) must
// still find the $important rules that apply, indexed or not, and only those.
TEST(EngineMatch, ImportantRulesFoundWhateverBlockedTheAddress) {
  auto e = engine_of(
      "||a.com^\n/plain/\n@@||a.com^$image,font\n@@/plain/\n/track/*$important,script\n"
      "/a^$important,media");
  struct Case {
    const char* url;
    RequestType type;
    Verdict want;
  } cases[] = {
      {"https://a.com/track/x.js", RequestType::kScript, Verdict::kImportant},  // host-blocked, token rule
      {"https://a.com/a/", RequestType::kMedia, Verdict::kImportant},           // host-blocked, tokenless rule
      {"https://a.com/track/x.png", RequestType::kImage, Verdict::kExcepted},   // important rule is script-only
      {"https://a.com/x", RequestType::kFont, Verdict::kExcepted},
      {"https://a.com/x", RequestType::kScript, Verdict::kBlocked},
      {"https://b.com/plain/track/1", RequestType::kScript, Verdict::kImportant},  // blocked by a plain rule first
      {"https://b.com/plain/1", RequestType::kScript, Verdict::kExcepted},
      {"https://b.com/track/1", RequestType::kScript, Verdict::kImportant},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.check({c.url, "https://s.org/", c.type}), c.want) << c.url;
  }
}

// A page with a $genericblock exception keeps only the blocking rules
// written for some sites; the host set, token rules and tokenless rules
// for every site are all lifted, and exceptions still apply.
TEST(EngineMatch, GenericblockLiftsOnlyRulesForEverySite) {
  auto e = engine_of(
      "||ads.com^\n/banner/*\n*$ping\n/side/*$domain=~loud.org\n/promo/*$domain=quiet.org\n"
      "||tracker.net^$important\n||cdn.com/x^$domain=quiet.org\n@@||cdn.com/x^\n"
      "@@||quiet.org^$genericblock\n||loud.org^$genericblock");
  struct Case {
    const char* url;
    const char* source;
    RequestType type;
    bool blocked;
  } cases[] = {
      {"https://ads.com/a", "https://quiet.org/p", RequestType::kImage, false},      // host-only
      {"https://x.com/banner/1", "https://quiet.org/p", RequestType::kImage, false},  // token
      {"https://x.com/ping", "https://quiet.org/p", RequestType::kPing, false},       // tokenless
      {"https://x.com/side/1", "https://quiet.org/p", RequestType::kImage, false},    // only ~domain
      {"https://tracker.net/t", "https://sub.quiet.org/", RequestType::kScript, false},
      {"https://x.com/promo/1", "https://quiet.org/p", RequestType::kImage, true},    // for the site
      {"https://cdn.com/x", "https://quiet.org/p", RequestType::kImage, false},       // excepted still
      // Elsewhere everything holds; a blocking line with the option is no rule.
      {"https://ads.com/a", "https://loud.org/p", RequestType::kImage, true},
      {"https://x.com/banner/1", "https://other.org/", RequestType::kImage, true},
      {"https://x.com/side/1", "https://other.org/", RequestType::kImage, true},
      {"https://loud.org/a", "https://other.org/", RequestType::kImage, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.matches({c.url, c.source, c.type}), c.blocked) << c.url << " from " << c.source;
  }
  EXPECT_EQ(e.page_exceptions("https://quiet.org/p"), kExceptGenericblock);
  EXPECT_EQ(e.page_exceptions("https://loud.org/p"), 0);
}

// The documents around a frame lend it their exceptions.
TEST(EngineMatch, EnclosingExceptionsCountAsTheSourcesOwn) {
  auto e = engine_of("||ads.com^\n/promo/*$domain=frame.org\n||bad.com^$important\n@@||top.org^$document");
  struct Case {
    const char* url;
    std::uint8_t enclosing;
    bool blocked;
  } cases[] = {
      {"https://ads.com/a", 0, true},
      {"https://ads.com/a", kExceptDocument, false},
      {"https://ads.com/a", kExceptGenericblock, false},
      {"https://x.com/promo/1", kExceptGenericblock, true},
      {"https://bad.com/a", kExceptDocument, true},  // $important outranks a whole-page exception
      {"https://ads.com/a", kExceptElemhide | kExceptGenerichide, true},
  };
  for (const Case& c : cases) {
    Request r{c.url, "https://frame.org/f.html", RequestType::kImage};
    r.enclosing = c.enclosing;
    EXPECT_EQ(e.matches(r), c.blocked) << c.url << " enclosing " << int{c.enclosing};
  }
  EXPECT_EQ(e.page_exceptions("https://top.org/"), kExceptDocument);
  // Nor are its addresses cleaned.
  auto params = engine_of("$removeparam=a");
  Request r{"https://x.com/?a=1", "https://frame.org/f.html", RequestType::kImage};
  EXPECT_TRUE(params.strip_params(r));
  r.enclosing = kExceptDocument;
  EXPECT_FALSE(params.strip_params(r));
}

TEST(EngineMatch, EmptyEngineMatchesNothing) {
  auto built = Engine::build({});
  ASSERT_NE(built, nullptr);
  EngineMatcher e(std::move(built));
  EXPECT_FALSE(e.matches({"https://ads.com/x", "https://s.org/", RequestType::kImage}));
  EXPECT_TRUE(e.cosmetic_resources("https://s.org/").hide_selectors.empty());
}

// Groups are read inside out to learn what they match; a list cannot make
// that reading take long by nesting them deeply.
TEST(EngineMatch, DeeplyNestedGroupsAreReadQuickly) {
  std::string re;
  for (int i = 0; i < 60; ++i) re += "(?:";
  re += "deepword";
  for (int i = 0; i < 60; ++i) re += "|x)";
  auto e = engine_of("/\\/" + re + "\\//");
  EXPECT_TRUE(e.matches({"https://t.com/deepword/", "https://s.org/", RequestType::kImage}));
  EXPECT_FALSE(e.matches({"https://t.com/deepwork/", "https://s.org/", RequestType::kImage}));
}

TEST(EngineMatch, ALongAddressIsMatchedWhole) {
  auto e = engine_of("||t.com/*/end-marker^");
  std::string url = "https://t.com/" + std::string(20000, 'a') + "/end-marker?x";
  EXPECT_TRUE(e.matches({url, "https://s.org/", RequestType::kImage}));
}

// Every word of the address is looked up, however many there are.
TEST(EngineMatch, AWordAfterThousandsOfWordsIsFound) {
  auto e = engine_of("/end-marker^");
  std::string url = "https://t.com/?";
  for (int i = 0; i < 3000; ++i) url += "ab&";
  url += "/end-marker?x";
  EXPECT_TRUE(e.matches({url, "https://s.org/", RequestType::kImage}));
}

// What a matcher learnt from one engine (a page's $document exception, a
// compiled expression) must not carry over to the next.
TEST(EngineMatcherBinding, RebindingForgetsWhatTheOldEngineSaid) {
  auto e = engine_of("||ads.com^\n@@||page.org^$document\n/\\/x[0-9]+\\.js/$script");
  const Request from_page{"https://ads.com/a.png", "https://page.org/", RequestType::kImage};
  const Request script{"https://cdn.net/x12.js", "https://page.org/", RequestType::kScript};
  EXPECT_EQ(e.check(from_page), Verdict::kExcepted);
  EXPECT_EQ(e.check(script), Verdict::kExcepted);
  ListInput in{"||ads.com^\n/\\/y[0-9]+\\.js/$script", 0};
  e.bind(Engine::build(std::span<const ListInput>(&in, 1)));
  EXPECT_EQ(e.check(from_page), Verdict::kBlocked);
  EXPECT_EQ(e.check(script), Verdict::kNoMatch);
  EXPECT_EQ(e.check({"https://cdn.net/y12.js", "https://page.org/", RequestType::kScript}), Verdict::kBlocked);
}

// One engine, a matcher per thread: every thread sees the decisions a lone
// matcher gives (regular expressions compiled and sources cached in each).
TEST(EngineMatcherBinding, ThreadsShareOneEngineThroughTheirOwnMatchers) {
  ListInput in{"||ads.com^\n@@||ads.com/ok^\n/\\/t[0-9]+\\.js/\n@@||page.org^$document\n/banner/*$domain=a.org", 0};
  std::shared_ptr<const Engine> engine = Engine::build(std::span<const ListInput>(&in, 1));
  std::vector<Request> requests;
  std::vector<std::string> texts;
  texts.reserve(400);
  const char* urls[] = {"https://ads.com/x", "https://ads.com/ok/x", "https://cdn.net/t42.js", "https://c.net/banner/1"};
  const char* pages[] = {"https://a.org/", "https://page.org/", "https://b.org/", ""};
  for (int i = 0; i < 200; ++i) {
    texts.push_back(std::string(urls[i % 4]) + "?" + std::to_string(i));
    texts.emplace_back(pages[(i / 4) % 4]);
  }
  for (std::size_t i = 0; i < texts.size(); i += 2) requests.push_back({texts[i], texts[i + 1], RequestType::kScript});
  std::vector<Verdict> want;
  EngineMatcher lone(engine);
  for (const Request& r : requests) want.push_back(lone.check(r));
  ASSERT_NE(std::count(want.begin(), want.end(), Verdict::kBlocked), 0);
  ASSERT_NE(std::count(want.begin(), want.end(), Verdict::kExcepted), 0);

  std::vector<std::vector<Verdict>> got(4);
  std::vector<std::thread> threads;
  for (auto& out : got) {
    threads.emplace_back([&engine, &requests, &out] {
      EngineMatcher m(engine);
      for (int round = 0; round < 20; ++round) {
        for (const Request& r : requests) {
          Verdict v = m.check(r);
          if (round == 19) out.push_back(v);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& out : got) EXPECT_EQ(out, want);
}

TEST(RequestTypeNames, BrowserAndFilterNamesMap) {
  EXPECT_EQ(request_type_from_name("sub_frame"), RequestType::kSubdocument);
  EXPECT_EQ(request_type_from_name("xmlhttprequest"), RequestType::kXmlHttpRequest);
  EXPECT_EQ(request_type_from_name("main_frame"), RequestType::kDocument);
  EXPECT_EQ(request_type_from_name("media"), RequestType::kMedia);
  EXPECT_FALSE(request_type_from_name("bogus").has_value());
}

}  // namespace
}  // namespace tovra::blocker
