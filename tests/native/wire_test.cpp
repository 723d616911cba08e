/*
 * Tests the wire codec byte by byte: numbers are little-endian, strings are a four-byte length
 * plus UTF-8, optionals carry one presence byte, enums a four-byte index and variants a four-byte
 * tag followed by their fields. encode and decode must match exact byte lists. Malformed input
 * must raise RangeError for short data or out-of-range indexes, FormatError for bad UTF-8 and
 * NotImplementedError for unknown variant tags. Also checks how WireSerializer grows its buffer
 * and the toString text forms.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include <gmock/gmock.h>

#include "native/generated/core_types_wire.h"
#include "support/wire_bytes.h"

namespace {

using cf::test::Bytes;
using cf::test::concat;
using cf::test::decode;
using cf::test::encode;
using cfwire::Codec;
using cfwire::WireDeserializer;
using cfwire::WireSerializer;

TEST(WireEncoding, StringsAndOptionsHaveExactBytes)
{
    EXPECT_EQ(encode(QString()), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(encode(std::optional<QString>()), (Bytes{0}));
    // A present but empty string is the flag 1 followed by a zero length, which keeps it distinct
    // from the lone 0 of an absent one.
    EXPECT_EQ(encode(std::optional<QString>(QString())), (Bytes{1, 0, 0, 0, 0}));
    // The length counts UTF-8 bytes, not characters: "会" takes three bytes, so the prefix is 3.
    EXPECT_EQ(encode(QStringLiteral("会")), (Bytes{3, 0, 0, 0, 0xE4, 0xBC, 0x9A}));
}

TEST(WireEncoding, NumbersAreLittleEndian)
{
    EXPECT_EQ(encode(std::int64_t{200}), (Bytes{200, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encode(std::int32_t{-1}), (Bytes{255, 255, 255, 255}));
    // 0x1F90 is written low byte first: 0x90, then 0x1F.
    EXPECT_EQ(encode(std::uint16_t{0x1F90}), (Bytes{0x90, 0x1F}));
}

TEST(WireDecoding, Uint64AboveTwoToTheSixtyThirdStaysPositive)
{
    // The read is unsigned, so eight 0xFF bytes give the maximum instead of -1.
    EXPECT_EQ(decode<std::uint64_t>(Bytes(8, 255)), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(decode<std::uint64_t>(Bytes{0, 0, 0, 0, 0, 0, 0, 0x80}), std::uint64_t{1} << 63);
}

TEST(WireDecoding, AnyNonZeroByteIsTrue)
{
    // A byte of 2 still decodes as true; only 0 decodes as false.
    EXPECT_TRUE(decode<bool>(Bytes{2}));
    EXPECT_FALSE(decode<bool>(Bytes{0}));
}

TEST(WireDecoding, NegativeListCountIsAnEmptyListAndReadsNothingMore)
{
    // A count of -1 followed by one spare byte.
    const Bytes bytes{0xFF, 0xFF, 0xFF, 0xFF, 7};
    WireDeserializer r(bytes.data(), bytes.size());
    EXPECT_TRUE(Codec<QList<QString>>::read(r).isEmpty());
    // Only the four count bytes are consumed; the trailing 7 is left unread.
    EXPECT_EQ(r.remaining(), 1u);
}

TEST(WireDecoding, TruncatedAndNegativeLengthStringsAreRangeErrors)
{
    // The length says 5 but one byte follows. The next case has a length of -1, and the last gives
    // two bytes where an int32 needs four.
    EXPECT_THROW(decode<QString>(Bytes{5, 0, 0, 0, 'a'}), cfwire::RangeError);
    EXPECT_THROW(decode<QString>(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), cfwire::RangeError);
    EXPECT_THROW(decode<std::int32_t>(Bytes{1, 2}), cfwire::RangeError);
}

// name becomes the suffix of each generated test name.
struct Utf8Case {
    const char* name;
    Bytes payload;
    bool valid;
};

class StrictUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf8, OnlyWellFormedUtf8Decodes)
{
    const Utf8Case& c = GetParam();
    // The length prefix sets only its low byte from the payload size.
    Bytes bytes{static_cast<std::uint8_t>(c.payload.size()), 0, 0, 0};
    bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
    if (c.valid)
        EXPECT_NO_THROW(decode<QString>(bytes));
    else
        EXPECT_THROW(decode<QString>(bytes), cfwire::FormatError);
}

// Accepts one-, three- and four-byte sequences. Rejects the six malformed kinds named in the
// cases: a lone continuation byte, a cut sequence, an overlong form, a surrogate, a code point
// above the maximum and a byte that cannot lead.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictUtf8,
    testing::Values(Utf8Case{"ascii", {'o', 'k'}, true}, Utf8Case{"cjk", {0xE4, 0xBC, 0x9A}, true},
                    Utf8Case{"astral", {0xF0, 0x9F, 0x98, 0x80}, true},
                    Utf8Case{"loneContinuation", {0x80}, false}, Utf8Case{"truncated", {0xE4, 0xBC}, false},
                    Utf8Case{"overlongSlash", {0xC0, 0xAF}, false},
                    Utf8Case{"surrogate", {0xED, 0xA0, 0x80}, false},
                    Utf8Case{"aboveMax", {0xF4, 0x90, 0x80, 0x80}, false}, Utf8Case{"invalidLead", {0xFF}, false}),
    [](const testing::TestParamInfo<Utf8Case>& param) { return param.param.name; });

TEST(WireEncoding, SerializerGrowsByDoublingOrToTheNeededLength)
{
    WireSerializer w;
    // A fresh serializer starts with capacity 8.
    EXPECT_EQ(w.capacity(), 8);
    w.writeI32(1);
    w.writeI32(2);  // reaches 8: doubles
    EXPECT_EQ(w.capacity(), 16);
    const std::vector<std::uint8_t> big(100, 1);
    // The list writes a four-byte count plus 100 bytes, so it needs 8 + 4 + 100 = 112. Doubling 16
    // to 32 would be too small, so capacity jumps straight to the needed 112.
    w.writeByteList(big.data(), big.size());
    EXPECT_EQ(w.capacity(), 112);
    EXPECT_EQ(w.size(), 112);
}

TEST(WireEncoding, BothTwoStringRecordsShareOneLayout)
{
    // Both records hold two strings in the same order, so their bytes cannot be told apart.
    EXPECT_EQ(encode(cf::StatDim{QStringLiteral("k"), QStringLiteral("v")}),
              encode(cf::SegmentTextOriginal{QStringLiteral("k"), QStringLiteral("v")}));
    EXPECT_EQ(encode(cf::StatDim{QStringLiteral("k"), QStringLiteral("v")}),
              (Bytes{1, 0, 0, 0, 'k', 1, 0, 0, 0, 'v'}));
}

TEST(WireRecords, MeetingWithAbsentOptionalsHasFiveZeroFlags)
{
    const cf::Meeting meeting{QStringLiteral("m"), QString(), 5, std::nullopt, std::nullopt,
                              cf::MeetingStatus::ended, QStringLiteral("live"), 0, std::nullopt,
                              std::nullopt, std::nullopt, 1, 0, 1};
    // In order: "m"; an empty string; 5 as eight bytes; two absent flags; ended as index 3;
    // "live"; 0 as eight bytes; three more absent flags; then 1, 0, 1 as four-byte numbers.
    const Bytes expected = concat({
        {1, 0, 0, 0, 'm'}, {0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0}, {0}, {0}, {3, 0, 0, 0},
        {4, 0, 0, 0, 'l', 'i', 'v', 'e'}, Bytes(8, 0), {0}, {0}, {0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0},
    });
    EXPECT_EQ(encode(meeting), expected);
    EXPECT_EQ(decode<cf::Meeting>(expected), meeting);
}

TEST(WireRecords, UnidentifiedSpeakerDecodesAsMinusOne)
{
    // The speaker field is the all-ones int32 after the "s" string; it must come back as -1.
    const Bytes bytes = concat({{0, 0, 0, 0}, {1, 0, 0, 0, 's'}, {255, 255, 255, 255}, {0, 0, 0, 0},
                                Bytes(8, 0), Bytes(8, 0)});
    EXPECT_EQ(decode<cf::TranscriptUpdate>(bytes).speakerId, -1);
}

TEST(WireRecords, EnumIndexOutsideItsValuesIsARangeError)
{
    EXPECT_THROW(decode<cf::MeetingStatus>(Bytes{7, 0, 0, 0}), cfwire::RangeError);
    EXPECT_THROW(decode<cf::MeetingStatus>(Bytes{255, 255, 255, 255}), cfwire::RangeError);
    // Index 6 decodes to paused, while index 7 and -1 (all ones) are rejected.
    EXPECT_EQ(decode<cf::MeetingStatus>(Bytes{6, 0, 0, 0}), cf::MeetingStatus::paused);
}

TEST(WireRecords, ImportProgressVariants)
{
    using P = cf::ImportProgress;
    // A variant without fields encodes as its tag alone.
    EXPECT_EQ(encode(P{P::Transcribing{}}), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(encode(P{P::Uploading{1, 2}}), concat({{0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(encode(P{P::Failed{QStringLiteral("m"), QStringLiteral("e")}}),
              (Bytes{4, 0, 0, 0, 1, 0, 0, 0, 'm', 1, 0, 0, 0, 'e'}));
    // Decoding tag 5 reads one four-byte count, 9 here, into materialsDedupSkipped.
    EXPECT_EQ(decode<P>(Bytes{5, 0, 0, 0, 9, 0, 0, 0}), (P{P::MaterialsDedupSkipped{9}}));
    EXPECT_EQ(P{P::Transcribing{}}, P{P::Transcribing{}});

    // Tag 6 matches no variant. Decoding it raises NotImplementedError with an empty what().
    try {
        decode<P>(Bytes{6, 0, 0, 0});
        FAIL() << "tag 6 decoded";
    } catch (const cfwire::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(WireRecords, TextForms)
{
    using P = cf::ImportProgress;
    // The enum value's trailing underscore appears as it is in the text form.
    EXPECT_EQ(cf::toString(cf::TranscriptKind::final_), QStringLiteral("TranscriptKind.final_"));
    EXPECT_EQ(cf::toString(P{P::Uploading{3, 10}}), QStringLiteral("ImportProgress.uploading(uploaded: 3, total: 10)"));
    EXPECT_EQ(cf::toString(P{P::Transcribing{}}), QStringLiteral("ImportProgress.transcribing()"));
    // A value that looks like a placeholder is not substituted again.
    EXPECT_EQ(cf::toString(P{P::Failed{QStringLiteral("%2"), QStringLiteral("x")}}),
              QStringLiteral("ImportProgress.failed(meetingId: %2, error: x)"));
}

} // namespace
