// Known answers for MD5 and SHA-1 at lengths around the 64-byte block and the
// padding edges, on both SHA-1 routines (the CPU's SHA extensions where the
// processor has them, and the portable one, forced), from aligned and
// misaligned buffers and in pieces that straddle the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/md5.h"
#include "core/sha1.h"
#include "core/sha1_code_path.h"
#include "win32/code_page.h"

namespace {

struct KnownAnswer {
  std::size_t length;
  const char* md5;
  const char* sha1;
};

// The input of length n is byte i = ((31 i + 7) ^ (i >> 8)) mod 256.
const KnownAnswer kAnswers[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {1, "89e74e640b8c46257a29de0616794d5d", "5D1BE7E9DDA1EE8896BE5B7E34A85EE16452A7B4"},
    {3, "3b704fb2660febf62921a0caaa8de56b", "D2DF16B976A43628C63EA246436FCCF6D7635D09"},
    {55, "c9e512626618c9980ef21a96597af94c", "749BBEFB28EDC4638B28B2B9A9E03AB9A4032B90"},
    {56, "ecde7caa08e9f5657c863df107cac60a", "A5B6E9C29D201C774753FF8E7FB64931656F5E63"},
    {57, "b17b1a018dd6a4d1edda8aca15f17846", "EB0737BED5451790722B2DF351829CE117E3D9DD"},
    {63, "2f0301069e1c40af7f6c8f843b1b13f2", "D1A454409359FC372B4D22B3CEA6488D6BA1BE00"},
    {64, "b6bf87c24b1bc334e2541387a92b981b", "39A0D8B645AD85F1F976731ED112AC9455E28B78"},
    {65, "f168246f08b6134d66bd2a10343fa9f1", "D0C96E18890114A14716E9686528D2E3FDBA8D9E"},
    {119, "d5dc3d8264de3aa24dee105910ee27fe", "562ECF8A430F8E1056E3619BAE33628E9A1D0A4E"},
    {120, "bcc139b3848923904860d1eefd6e5923", "353F6D2BF0E91AA91B74A2E0B3F297510F7D825F"},
    {121, "10aac7fe9e1def45870b0aa1c3a2faf0", "851880FF7ADEA68AF146CD4FB9214F491B4FF8D7"},
    {127, "27670172396247fa5f68637f13f8933d", "BEBC42D2D3D1E5FB8AD8895C2DCEF2D68A6C279A"},
    {128, "3e85b70ffc8df5c735ecf2a8f14f1bee", "0060F2A7E34B6E4D459F560197EF93243732A400"},
    {129, "e45ecac9930fe93de302f98ba673ba36", "3A16082D1BF09B604907EC6908B9893CA3E937C0"},
    {191, "f54fee284efd89eecc6136b0d931d172", "90D881E31A36AF55E527CEB7F011B051A6DD4AC2"},
    {192, "97ff8c2c469166fdfef87c190eccba0e", "9D9112152625F518FAE155F757471E6564167AC8"},
    {193, "183158f8a08682162a3462117eb65629", "D665859CE51ED06764F8BE49466CD7BBFD9BDF06"},
    {1000, "7386155f693e5c24851ffd2fa2c48dc0", "43A08C98059034D5B2334B9C3B2FEEEC53F2561F"},
    {65536, "ae500ec506a19eb2e44de7653a52a939", "8798961C0B52EF6A05FCF466F930F5209110C8B2"},
    {100003, "3637f1663796598381fb9c6aedff86a4", "08BD67C995209E295164B8BA86D94633357FB942"},
};

// The input at an offset into a larger buffer, so that the same bytes are
// hashed from an aligned and a misaligned address.
std::vector<unsigned char> InputAt(std::size_t offset, std::size_t length) {
  std::vector<unsigned char> buffer(offset + length + 1, 0xEE);
  for (std::size_t i = 0; i < length; ++i) {
    buffer[offset + i] = static_cast<unsigned char>(((i * 31 + 7) ^ (i >> 8)) & 0xFF);
  }
  return buffer;
}

// Piece sizes that put a piece's end before, on and after each block edge.
const std::size_t kPieces[] = {1, 62, 2, 64, 63, 65, 127, 129, 3, 200};

std::string Sha1Of(const unsigned char* data, std::size_t length, bool inPieces) {
  Sha1Context context;
  Sha1Init(context);
  if (!inPieces) {
    Sha1Update(context, data, length);
  } else {
    for (std::size_t pos = 0, k = 0; pos < length; ++k) {
      const std::size_t n = std::min(length - pos, kPieces[k % std::size(kPieces)]);
      Sha1Update(context, data + pos, n);
      pos += n;
    }
  }
  Sha1Final(context);
  return win32::WideToUtf8(Sha1HexText(context));
}

std::string Md5Of(const unsigned char* data, std::size_t length, bool inPieces) {
  Md5Context context;
  if (!inPieces) {
    Md5Update(context, data, length);
  } else {
    for (std::size_t pos = 0, k = 0; pos < length; ++k) {
      const std::size_t n = std::min(length - pos, kPieces[k % std::size(kPieces)]);
      Md5Update(context, data + pos, n);
      pos += n;
    }
  }
  return Md5HexDigest(context);
}

class Sha1KnownAnswerTest : public testing::TestWithParam<Sha1CodePath> {
 protected:
  void SetUp() override {
    if (!Sha1UseCodePath(GetParam())) GTEST_SKIP() << "this CPU has no SHA extensions";
  }
  void TearDown() override {
    Sha1UseCodePath(Sha1CpuHasShaExtensions() ? Sha1CodePath::kShaExtensions : Sha1CodePath::kPortable);
  }
};

TEST_P(Sha1KnownAnswerTest, DigestsAroundBlockEdges) {
  ASSERT_EQ(Sha1CurrentCodePath(), GetParam());
  for (const KnownAnswer& answer : kAnswers) {
    for (std::size_t offset : {0u, 1u, 3u}) {
      const auto buffer = InputAt(offset, answer.length);
      for (bool inPieces : {false, true}) {
        EXPECT_EQ(Sha1Of(buffer.data() + offset, answer.length, inPieces), answer.sha1)
            << answer.length << " bytes at offset " << offset << (inPieces ? " in pieces" : "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePaths, Sha1KnownAnswerTest,
                         testing::Values(Sha1CodePath::kPortable, Sha1CodePath::kShaExtensions),
                         [](const testing::TestParamInfo<Sha1CodePath>& info) {
                           return info.param == Sha1CodePath::kPortable ? std::string("Portable")
                                                                        : std::string("ShaExtensions");
                         });

TEST(Sha1CodePathTest, ExtensionsAreChosenByDefaultWhereTheCpuHasThem) {
  // The choice a fresh process makes is the one the rest of this program sees
  // until a test forces another; the fixture above restores it.
  EXPECT_EQ(Sha1CurrentCodePath(), Sha1CpuHasShaExtensions() ? Sha1CodePath::kShaExtensions : Sha1CodePath::kPortable);
  EXPECT_TRUE(Sha1UseCodePath(Sha1CodePath::kPortable));
  EXPECT_EQ(Sha1CurrentCodePath(), Sha1CodePath::kPortable);
  EXPECT_EQ(Sha1UseCodePath(Sha1CodePath::kShaExtensions), Sha1CpuHasShaExtensions());
  Sha1UseCodePath(Sha1CpuHasShaExtensions() ? Sha1CodePath::kShaExtensions : Sha1CodePath::kPortable);
}

TEST(Md5KnownAnswerTest, DigestsAroundBlockEdges) {
  for (const KnownAnswer& answer : kAnswers) {
    for (std::size_t offset : {0u, 1u, 3u}) {
      const auto buffer = InputAt(offset, answer.length);
      for (bool inPieces : {false, true}) {
        EXPECT_EQ(Md5Of(buffer.data() + offset, answer.length, inPieces), answer.md5)
            << answer.length << " bytes at offset " << offset << (inPieces ? " in pieces" : "");
      }
    }
  }
}

}  // namespace
