/*
 * Takes one secret through its whole life in the key ring service on the session bus: store, look
 * up, clear, look up again. The same schema and account attribute are used in each step, since
 * these are what libsecret matches on.
 */
#include <libsecret/secret.h>

#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// Static, so the returned pointer stays valid after the call. The entry with a null name ends the
// attribute list.
const SecretSchema* testSchema()
{
    static const SecretSchema schema = {
        "org.ovik.test.Fixture",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

} // namespace

// A secret stored in the private key ring reads back, and is gone after clear.
TEST(KeyringService, StoresReadsAndClearsASecret)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    GError* error = nullptr;
    // The attributes are a variable argument list of name and value pairs, which must end with a
    // null pointer.
    const gboolean stored = secret_password_store_sync(testSchema(), SECRET_COLLECTION_DEFAULT, "fixture",
                                                       "s3cret-value", nullptr, &error, "account",
                                                       "fixture-account", nullptr);
    ASSERT_TRUE(stored) << (error ? error->message : "");

    gchar* read = secret_password_lookup_sync(testSchema(), nullptr, &error, "account", "fixture-account",
                                              nullptr);
    ASSERT_NE(read, nullptr) << (error ? error->message : "");
    EXPECT_STREQ(read, "s3cret-value");
    // The looked-up string belongs to the caller and is released with libsecret's own function.
    secret_password_free(read);

    // True means that a stored secret was really removed.
    EXPECT_TRUE(secret_password_clear_sync(testSchema(), nullptr, &error, "account", "fixture-account",
                                           nullptr));
    gchar* gone = secret_password_lookup_sync(testSchema(), nullptr, &error, "account", "fixture-account",
                                              nullptr);
    EXPECT_EQ(gone, nullptr);
}
