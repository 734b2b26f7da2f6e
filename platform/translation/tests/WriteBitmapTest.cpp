// Writing pictures: the format from the name, the file whole or not at all, and each failure
// of the file system told apart.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "translation/TranslationUtils.h"

namespace {

namespace fs = std::filesystem;

class WriteBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/ondara-write-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
        mBitmap = std::make_unique<BBitmap>(BRect(0, 0, 6, 4), B_RGB32);
        auto* words = static_cast<uint32_t*>(mBitmap->Bits());
        for (int32_t i = 0; i < 35; ++i)
            words[i] = 0xff000000u | static_cast<uint32_t>(i * 0x070503);
    }
    void TearDown() override {
        chmod(mFolder.c_str(), 0700);
        fs::remove_all(mFolder);
    }
    std::string Path(const std::string& leaf) const { return mFolder + "/" + leaf; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Head(const std::string& path, size_t bytes) {
        std::ifstream file(path, std::ios::binary);
        std::string head(bytes, '\0');
        file.read(head.data(), static_cast<std::streamsize>(bytes));
        head.resize(static_cast<size_t>(file.gcount()));
        return head;
    }

    std::string mFolder;
    std::unique_ptr<BBitmap> mBitmap;
};

// The extension names the format, in any case; none means PNG. Lossless ones read back the
// very pixels.
TEST_F(WriteBitmapTest, TheExtensionPicksTheFormat) {
    struct Case {
        const char* leaf;
        const char* magic;
        bool lossless;
    };
    const Case cases[] = {
        {"a.png", "\x89PNG", true},       {"b.PNG", "\x89PNG", true},
        {"c", "\x89PNG", true},           {"d.bmp", "BM", true},
        {"e.jpg", "\xff\xd8\xff", false}, {"f.jpeg", "\xff\xd8\xff", false},
        {"g.tiff", "II*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        ASSERT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, Path(c.leaf).c_str()), B_OK);
        EXPECT_EQ(Head(Path(c.leaf), std::strlen(c.magic)), c.magic);
        std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmap(Path(c.leaf).c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Bounds(), mBitmap->Bounds());
        if (c.lossless) {
            EXPECT_EQ(std::memcmp(back->Bits(), mBitmap->Bits(), mBitmap->BitsLength()), 0);
        }
    }
    EXPECT_EQ(Entries().size(), std::size(cases)); // nothing else left beside them
}

// Replacing a file keeps its permissions; through a link, the file the link points to is
// replaced and the link stays.
TEST_F(WriteBitmapTest, ReplacingKeepsPermissionsAndLinks) {
    const std::string target = Path("target.png");
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), Path("link.png").c_str()), 0);
    ASSERT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, Path("link.png").c_str()), B_OK);
    EXPECT_TRUE(fs::is_symlink(Path("link.png")));
    EXPECT_EQ(Head(target, 4), "\x89PNG");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.png", "target.png"}));
}

// Every failure has its own answer, and none leaves a file behind.
TEST_F(WriteBitmapTest, FailuresAreToldApartAndLeaveNothing) {
    // The superuser writes any folder whatever its mode; the kernel's own refuse it a file.
    const bool superuser = geteuid() == 0;
    const std::string locked = superuser ? "/sys/ondara.png" : Path("locked/ondara.png");
    if (!superuser) {
        ASSERT_TRUE(fs::create_directory(Path("locked")));
        ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
    }
    ASSERT_TRUE(fs::create_directory(Path("folder.png")));
    struct Case {
        std::string path;
        status_t status;
    };
    const Case cases[] = {
        {Path("missing/ondara.png"), B_ENTRY_NOT_FOUND},
        {locked, B_PERMISSION_DENIED},
        {"/dev/full", B_DEVICE_FULL},
        {Path("folder.png"), B_IS_A_DIRECTORY},
        {Path("ondara.xyz"), B_NOT_SUPPORTED},
        {"", B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, c.path.c_str()), c.status);
    }
    EXPECT_EQ(BTranslationUtils::WriteBitmap(*mBitmap, nullptr), B_BAD_VALUE);
    BBitmap invalid(BRect(0, 0, -1, -1), B_RGB32);
    EXPECT_EQ(BTranslationUtils::WriteBitmap(invalid, Path("invalid.png").c_str()), B_BAD_VALUE);

    std::vector<std::string> expected = {"folder.png"};
    if (!superuser)
        expected.push_back("locked");
    EXPECT_EQ(Entries(), expected);
    if (!superuser) {
        EXPECT_TRUE(fs::is_empty(Path("locked")));
    }
    EXPECT_FALSE(fs::exists(locked));
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    for (const auto& entry : fs::directory_iterator("/dev"))
        EXPECT_EQ(entry.path().filename().string().find("full."), std::string::npos);
}

// In memory, as in a file: the PNG bytes decode to the very pixels; a format no writer knows
// is refused without bytes.
TEST_F(WriteBitmapTest, EncodedInMemoryDecodesToThePixels) {
    std::string bytes;
    ASSERT_EQ(BTranslationUtils::EncodePicture(*mBitmap, "PNG", &bytes), B_OK);
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    PictureRead read = BTranslationUtils::DecodePicture(bytes.data(), bytes.size());
    ASSERT_EQ(read.status, PictureStatus::Read);
    ASSERT_EQ(read.bitmap->BitsLength(), mBitmap->BitsLength());
    EXPECT_EQ(std::memcmp(read.bitmap->Bits(), mBitmap->Bits(), mBitmap->BitsLength()), 0);

    std::string none;
    EXPECT_EQ(BTranslationUtils::EncodePicture(*mBitmap, "no-such-format", &none), B_BAD_VALUE);
    EXPECT_EQ(BTranslationUtils::EncodePicture(*mBitmap, nullptr, &none), B_BAD_VALUE);
    EXPECT_TRUE(none.empty());
}

} // namespace
