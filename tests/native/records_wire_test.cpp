// Golden bytes of records, enums and ImportProgress variants: the layouts
// the core writes, checked byte by byte in both directions.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gmock/gmock.h>

#include "native/generated/core_types_wire.h"
#include "support/wire_bytes.h"

namespace cf {
namespace {

using test::Bytes;
using test::concat;
using test::encode;
using cfwire::Codec;
using cfwire::WireDeserializer;
using cfwire::WireSerializer;

// Decodes a whole message: bytes left over mean the layout is wrong.
template <typename T>
T decode(const Bytes& bytes)
{
    // Passing &leftover reports how many bytes the read did not consume. Any nonzero count means
    // the bytes held more than the layout describes.
    std::size_t leftover = 0;
    T value = test::decode<T>(bytes, &leftover);
    EXPECT_EQ(leftover, 0u);
    return value;
}

// Builds the string layout: a four-byte little-endian length followed by the UTF-8 bytes. Only the
// low length byte is set, so payloads must stay under 256 bytes. For example, str({'h'}) gives
// {1,0,0,0,'h'}.
Bytes str(std::initializer_list<std::uint8_t> utf8)
{
    return concat({{static_cast<std::uint8_t>(utf8.size()), 0, 0, 0}, Bytes(utf8)});
}

// Checks both directions against one byte list: encoding must produce exactly these bytes, and
// decoding them must give back an equal value with nothing left over.
template <typename T>
void expectGolden(const T& value, const Bytes& bytes)
{
    EXPECT_EQ(encode(value), bytes);
    EXPECT_EQ(decode<T>(bytes), value);
}

// All-ones bytes, read as -1 for signed fields or as the maximum for unsigned ones of the same
// width.
const Bytes kMinusOne32{0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kMinusOne64(8, 0xFF);

TEST(RecordBytes, ProxyProbeResultWithAndWithoutItsOptionalFields)
{
    // Failed, with no reason: what the panel shows as a gateway failure.
    expectGolden(ProxyProbeResult{false, std::nullopt, std::nullopt, std::nullopt}, Bytes{0, 0, 0, 0});
    // Byte by byte: ok is 0; the first optional is absent (0); the reason is present (1) with
    // index 1 as four bytes; the last optional is present (1) with 407 = 0x0197, written low byte
    // first as 0x97, 0x01.
    expectGolden(ProxyProbeResult{false, std::nullopt, ProbeFailReason::proxyRefused, std::uint16_t{407}},
                 Bytes{0, 0, 1, 1, 0, 0, 0, 1, 0x97, 0x01});
    // Byte by byte: ok is 1; the first optional is present (1) with 42 as eight little-endian
    // bytes; the two absent optionals add a 0 each, twelve bytes in all.
    expectGolden(ProxyProbeResult{true, std::uint64_t{42}, std::nullopt, std::nullopt},
                 Bytes{1, 1, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(RecordBytes, ProxyConfigIsModeIndexHostAndSixteenBitPort)
{
    // socks5 is written as index 1 in four bytes, then the host string, then 1080 = 0x0438 as two
    // bytes, low first.
    expectGolden(ProxyConfig{ProxyMode::socks5, QStringLiteral("h"), 1080},
                 concat({{1, 0, 0, 0}, str({'h'}), {0x38, 0x04}}));
}

TEST(RecordBytes, UnidentifiedSpeakerIsASignedMinusOneInSegmentsAndKeySegments)
{
    const TranscriptSegment segment{QStringLiteral("s"), QStringLiteral("m"), -1, QString(), 0, 1500,
                                    SegmentSource::final_, -1};
    // In field order: two strings; -1 as four all-ones bytes; an empty string (length 0); 0 as
    // eight bytes; 1500 = 0x05DC as eight little-endian bytes; final_ as index 1; then -1 as eight
    // all-ones bytes.
    expectGolden(segment, concat({str({'s'}), str({'m'}), kMinusOne32, str({}), Bytes(8, 0),
                                  {0xDC, 0x05, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0}, kMinusOne64}));

    const KeySegment key{QStringLiteral("m"), QStringLiteral("s"), 2, -1, QStringLiteral("会")};
    // Here the 2 takes eight bytes while the -1 takes four, so the two number fields differ in
    // width. "会" is three UTF-8 bytes, so its length prefix is 3.
    expectGolden(key, concat({str({'m'}), str({'s'}), {2, 0, 0, 0, 0, 0, 0, 0}, kMinusOne32, str({0xE4, 0xBC, 0x9A})}));
}

TEST(RecordBytes, SpeakerLabelIsOptional)
{
    // An absent optional is a single 0 byte. When present, a 1 byte comes first and the string
    // follows.
    expectGolden(Speaker{7, QStringLiteral("m"), std::nullopt}, concat({{7, 0, 0, 0}, str({'m'}), {0}}));
    expectGolden(Speaker{0, QStringLiteral("m"), QStringLiteral("会")},
                 concat({{0, 0, 0, 0}, str({'m'}), {1}, str({0xE4, 0xBC, 0x9A})}));
}

TEST(RecordBytes, BackupPreviewInfoAndATruncatedOne)
{
    // 0xFFFFFFFF in a 32-bit unsigned field has the same bytes as kMinusOne32. 1 << 63 sets only
    // the top byte, which comes last in little-endian order, hence 0x80 at the end.
    const BackupPreviewInfo info{QStringLiteral("u"), QString(), 1, 0xFFFFFFFFu, std::uint64_t{1} << 63, 3,
                                 QStringLiteral("1.0.3")};
    const Bytes bytes = concat({str({'u'}), str({}), {1, 0, 0, 0, 0, 0, 0, 0}, kMinusOne32,
                                {0, 0, 0, 0, 0, 0, 0, 0x80}, {3, 0, 0, 0, 0, 0, 0, 0}, str({'1', '.', '0', '.', '3'})});
    expectGolden(info, bytes);

    // A reply that ends inside the last field yields no record at all.
    const Bytes cut(bytes.begin(), bytes.end() - 1);
    // Dropping the last byte leaves the final string one byte short of its stated length. Read
    // therefore throws RangeError instead of returning a partial record.
    WireDeserializer r(cut.data(), cut.size());
    EXPECT_THROW(Codec<BackupPreviewInfo>::read(r), cfwire::RangeError);
}

TEST(RecordBytes, RecordsCarryingEnumsWriteTheirIndexes)
{
    const MeetingState state{std::nullopt, MeetingStateStatus::durationLimitApproaching, true, QStringLiteral("x"),
                             false};
    // Field by field: an absent optional (0); the status as index 7; true (1); a present optional
    // (1) holding "x"; false (0).
    expectGolden(state, concat({{0}, {7, 0, 0, 0}, {1}, {1}, str({'x'}), {0}}));
    // md is written as index 8 and ready as index 2, each in four bytes. The empty string is a
    // zero length, and the final 0 takes eight bytes.
    expectGolden(PreMeetingMaterial{QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("f"), FileType::md,
                                    QString(), PreMeetingMaterialStatus::ready, 0},
                 concat({str({'a'}), str({'m'}), str({'f'}), {8, 0, 0, 0}, str({}), {2, 0, 0, 0}, Bytes(8, 0)}));
}

TEST(RecordBytes, AnEnumIndexOutOfRangeInsideAnOptionalFieldFailsTheRecord)
{
    // ok is false and the first optional is absent. The reason is flagged present but holds index
    // 4, which the test name says is out of range, so the error from the enum aborts the whole
    // record.
    const Bytes bytes{0, 0, 1, 4, 0, 0, 0, 0};
    WireDeserializer r(bytes.data(), bytes.size());
    EXPECT_THROW(Codec<ProxyProbeResult>::read(r), cfwire::RangeError);
}

TEST(ImportProgressBytes, TheVariantsNotCoveredElsewhere)
{
    using P = ImportProgress;
    // Each variant starts with a four-byte tag followed by its fields: uploadCompleted has tag 1,
    // completed 3, uploading 0 and materialsDedupSkipped 5.
    expectGolden(P{P::UploadCompleted{QStringLiteral("k")}}, concat({{1, 0, 0, 0}, str({'k'})}));
    expectGolden(P{P::Completed{QStringLiteral("m")}}, concat({{3, 0, 0, 0}, str({'m'})}));
    // Both uploading counters take eight bytes. The maximum value is written as eight 0xFF bytes,
    // with no sign involved.
    expectGolden(P{P::Uploading{0xFFFFFFFFFFFFFFFFu, 0}}, concat({{0, 0, 0, 0}, kMinusOne64, Bytes(8, 0)}));
    expectGolden(P{P::MaterialsDedupSkipped{0xFFFFFFFFu}}, concat({{5, 0, 0, 0}, kMinusOne32}));
    // The tag alone: decoding it consumes exactly four bytes.
    expectGolden(P{P::Transcribing{}}, Bytes{2, 0, 0, 0});
}

TEST(ImportProgressBytes, ANegativeTagIsUnknownToo)
{
    // The tag is read as signed, so all-ones is -1. Like the out-of-range tag 6 in wire_test, it
    // raises NotImplementedError with an empty message rather than RangeError.
    const Bytes bytes = kMinusOne32;
    WireDeserializer r(bytes.data(), bytes.size());
    try {
        Codec<ImportProgress>::read(r);
        // FAIL returns from the test at once, so nothing runs after a tag that wrongly decoded.
        FAIL() << "tag -1 decoded";
    } catch (const cfwire::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

// The text form is the type name, a dot, the variant name, then its fields as "name: value" in
// parentheses.
TEST(ImportProgressText, TheRemainingVariants)
{
    using P = ImportProgress;
    EXPECT_EQ(toString(P{P::UploadCompleted{QStringLiteral("obj/1")}}),
              QStringLiteral("ImportProgress.uploadCompleted(objectKey: obj/1)"));
    EXPECT_EQ(toString(P{P::Completed{QStringLiteral("会议")}}), QStringLiteral("ImportProgress.completed(meetingId: 会议)"));
    // 4294967295 is printed as an unsigned number rather than as -1.
    EXPECT_EQ(toString(P{P::MaterialsDedupSkipped{4294967295u}}),
              QStringLiteral("ImportProgress.materialsDedupSkipped(count: 4294967295)"));
    // A plain enum prints as "Type.value", with no parentheses.
    EXPECT_EQ(toString(MeetingStateStatus::durationLimitReached),
              QStringLiteral("MeetingStateStatus.durationLimitReached"));
}

} // namespace
} // namespace cf
