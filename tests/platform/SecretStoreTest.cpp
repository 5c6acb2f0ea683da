/*
 * Checks how secrets are kept apart from plain settings. SessionFallbackSecretStore forwards to a
 * backend store. Once that backend fails, it keeps values in memory for the rest of the session
 * and calls its notice callback. UserStore writes ordinary values to an INI file at its path and
 * hands secret names to the SecretStore it was given.
 */
#include "platform/SecretStore.h"
#include "platform/UserStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

namespace {
// A keychain that is locked or absent: every call fails.
class RefusingStore : public SecretStore {
public:
    // Counts every call, so the test can show how often the backend was reached.
    int calls = 0;
    SecretStatus Read(const std::string&, std::string&) override { return ++calls, SecretStatus::Error; }
    SecretStatus Write(const std::string&, const std::string&) override { return ++calls, SecretStatus::Error; }
    SecretStatus Remove(const std::string&) override { return ++calls, SecretStatus::Error; }
};
} // namespace

TEST(SecretStore, RefusingKeychainFallsBackToTheSessionWithOneNotice) {
    int notices = 0;
    auto backend = std::make_unique<RefusingStore>();
    RefusingStore* raw = backend.get();
    SessionFallbackSecretStore store(std::move(backend), [&] { ++notices; });
    std::string v;
    // The backend's Error on this first read is reported as NotFound, and from this failure on the
    // store works from memory.
    EXPECT_EQ(store.Read("IPATCODE1", v), SecretStatus::NotFound);
    EXPECT_EQ(store.Write("IPATCODE1", "1,a,b,c,d,e"), SecretStatus::Ok);
    EXPECT_EQ(store.Read("IPATCODE1", v), SecretStatus::Ok);
    EXPECT_EQ(v, "1,a,b,c,d,e");
    EXPECT_EQ(notices, 1);
    // The backend is called once in total: the write and the second read are served from memory.
    EXPECT_EQ(raw->calls, 1); // the keychain is not asked again
    EXPECT_TRUE(store.FellBack());
}

TEST(UserStore, SecretsNeverReachTheFile) {
    TempDir dir;
    MemorySecretStore secrets;
    UserStore store(dir / "cfg/registry.ini", &secrets);
    EXPECT_FALSE(store.KeyExists());
    EXPECT_FALSE(store.ReadString("BrantisID"));
    ASSERT_TRUE(store.WriteString("BrantisID", "user1"));
    ASSERT_TRUE(store.WriteString("BrantisPass", "s3cret-pw"));
    ASSERT_TRUE(store.WriteString("IPATCODE2", "1,main,INET0001,KANYU001,1234,5678"));
    EXPECT_TRUE(store.KeyExists());
    EXPECT_EQ(store.ReadString("BrantisPass"), "s3cret-pw");
    EXPECT_EQ(store.ReadString("IPATCODE2"), "1,main,INET0001,KANYU001,1234,5678");
    // The identifier is in the file, while the password and the code string are found only through
    // the secret store.
    const std::string file = ReadFile(dir / "cfg/registry.ini");
    EXPECT_NE(file.find("user1"), std::string::npos);
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
    EXPECT_EQ(file.find("1234"), std::string::npos);
}

TEST(UserStore, UnreadableFileMeansNoKey) {
    TempDir dir;
    // A folder at the file's path makes reading and writing fail; KeyExists then reports no key
    // and the write reports an error.
    std::filesystem::create_directories(dir / "registry.ini"); // a folder where the file should be
    UserStore store(dir / "registry.ini", nullptr);
    EXPECT_FALSE(store.KeyExists());
    EXPECT_FALSE(store.ReadString("BrantisID"));
    std::string err;
    EXPECT_FALSE(store.WriteString("BrantisID", "x", &err));
}
