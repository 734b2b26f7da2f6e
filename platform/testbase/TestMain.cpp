// Each test process gets a runtime folder of its own, so that sockets named after signatures
// never meet those of another test running at the same time or of a real session.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ondara-test-XXXXXX").string();
    char* folder = mkdtemp(pattern.data());
    if (folder == nullptr)
        return 2;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
